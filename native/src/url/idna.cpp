#include <unicode/uidna.h>

#include <climits>
#include <memory>

#include "url/url.h"

namespace mv::url {
namespace {

struct IdnaCloser {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};
using IdnaPtr = std::unique_ptr<UIDNA, IdnaCloser>;

// UTS #46 processors are immutable after opening and safe to share between threads.
const UIDNA* processor(bool be_strict) {
  static const IdnaPtr lenient = [] {
    UErrorCode status = U_ZERO_ERROR;
    return IdnaPtr(uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                                       UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                   &status));
  }();
  static const IdnaPtr strict = [] {
    UErrorCode status = U_ZERO_ERROR;
    return IdnaPtr(uidna_openUTS46(UIDNA_USE_STD3_RULES | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                       UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                   &status));
  }();
  return be_strict ? strict.get() : lenient.get();
}

// ICU reports the hyphen rules whatever its options; with CheckHyphens off they do
// not count. The length rules count only with VerifyDnsLength, which is beStrict.
constexpr std::uint32_t kHyphenErrors = UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
constexpr std::uint32_t kLengthErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;

bool is_forbidden_domain_byte(unsigned char c) {
  switch (c) {
    case '#': case '/': case ':': case '<': case '>': case '?': case '@': case '[': case '\\': case ']':
    case '^': case '|': case '%': case ' ': case 0x7F:
      return true;
    default:
      return c <= 0x1F;
  }
}

// An ASCII domain without "xn--" labels maps to its lower-case form under UTS #46
// (non-strict), so ICU is skipped for it.
bool is_plain_ascii(std::string_view domain) {
  bool label_start = true;
  for (std::size_t i = 0; i < domain.size(); ++i) {
    const auto c = static_cast<unsigned char>(domain[i]);
    if (c >= 0x80) return false;
    if (label_start && domain.size() - i >= 4 && (c | 0x20) == 'x' && (domain[i + 1] | 0x20) == 'n' &&
        domain[i + 2] == '-' && domain[i + 3] == '-') {
      return false;
    }
    label_start = c == '.';
  }
  return true;
}

// ICU holds every label of a domain with a right-to-left label to the Bidi rule, so
// "1.\u064A" fails there, while the URL standard's expected results accept it: a label
// of ASCII digits alone does not count against the rule. (A trailing one makes the
// host an IPv4 candidate, which fails anyway.) The domain is checked again without
// such labels; ICU's output is ASCII and maps to itself, "xn--" labels are decoded and
// validated again.
bool passes_without_digit_labels(const UIDNA* idna, std::string_view ascii, std::uint32_t ignored) {
  std::string kept;
  std::size_t start = 0;
  bool dropped = false;
  while (start <= ascii.size()) {
    auto end = ascii.find('.', start);
    if (end == std::string_view::npos) end = ascii.size();
    const std::string_view label = ascii.substr(start, end - start);
    const bool digits = !label.empty() && label.find_first_not_of("0123456789") == std::string_view::npos;
    if (digits) {
      dropped = true;
    } else {
      if (!kept.empty()) kept += '.';
      kept += label;
    }
    start = end + 1;
  }
  if (!dropped || kept.empty()) return false;
  std::string scratch(kept.size() + 16, '\0');
  UErrorCode status = U_ZERO_ERROR;
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  uidna_nameToASCII_UTF8(idna, kept.data(), static_cast<int32_t>(kept.size()), scratch.data(),
                         static_cast<int32_t>(scratch.size()), &info, &status);
  return U_SUCCESS(status) && (info.errors & ~ignored) == 0;
}

std::optional<std::string> fail(std::string* error, std::string_view message) {
  if (error) *error = message;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain, bool be_strict, std::string* error) {
  std::string result;
  if (!be_strict && is_plain_ascii(domain)) {
    result.assign(domain);
    for (char& c : result) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
  } else {
    const UIDNA* idna = processor(be_strict);
    if (!idna || domain.size() > INT32_MAX / 4) return fail(error, kInvalidDomain);
    result.resize(domain.size() + 16);
    for (int attempt = 0; attempt < 2; ++attempt) {
      UErrorCode status = U_ZERO_ERROR;
      UIDNAInfo info = UIDNA_INFO_INITIALIZER;
      const int32_t length =
          uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), result.data(),
                                 static_cast<int32_t>(result.size()), &info, &status);
      if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
        result.resize(static_cast<std::size_t>(length));
        continue;
      }
      if (U_FAILURE(status)) return fail(error, kInvalidDomain);
      const std::uint32_t ignored = kHyphenErrors | (be_strict ? 0u : kLengthErrors);
      const std::uint32_t errors = info.errors & ~ignored;
      result.resize(static_cast<std::size_t>(length));
      if (errors == UIDNA_ERROR_BIDI && passes_without_digit_labels(idna, result, ignored)) break;
      if (errors != 0) return fail(error, kInvalidDomain);
      break;
    }
  }
  if (result.empty()) return fail(error, kInvalidDomain);
  if (!be_strict) {
    for (char c : result) {
      if (is_forbidden_domain_byte(static_cast<unsigned char>(c))) return fail(error, kInvalidDomainCharacter);
    }
  }
  return result;
}

}  // namespace mv::url
