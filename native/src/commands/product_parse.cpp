// Parsing of the product document. Kept free of the rest of the program so that the
// build can run the same parser over src/product.json before compiling it in.
#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "commands/product.h"

namespace mv {
namespace {

using json = nlohmann::json;

// Thrown by the field readers inside decode and caught only in parse_product, which returns its
// message as the error alternative; it never leaves this file.
struct DecodeError {
  std::string message;
};

// Duplicate keys matter only in the two records; nlohmann keeps the last one silently,
// so the parser callback watches the root object and the root's "site" object.
class DuplicateWatch {
 public:
  // Called by nlohmann for every parse event and always returns true, so parsing never stops
  // early. The frame stack follows the nesting, with one frame pushed per open object or array and
  // popped at its end. Only the first duplicate is kept, so the error names the earliest one.
  bool operator()(int /*depth*/, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
        // An object counts as a record only when it is the root or the value directly under the
        // root's "site" key. Deeper objects such as "paths" are not watched.
        frames_.push_back({is_record_start(), {}, {}});
        break;
      case json::parse_event_t::array_start:
        frames_.push_back({false, {}, {}});
        break;
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        // The guard keeps a stray end event from popping an empty stack.
        if (!frames_.empty()) frames_.pop_back();
        break;
      case json::parse_event_t::key: {
        auto& frame = frames_.back();
        // The last key is stored in every frame because is_record_start reads the root frame's
        // last key when the next object opens. For {"site": {…}}, the key event sets
        // frames_[0].last_key to "site", and the object that follows becomes a record.
        frame.last_key = parsed.get<std::string>();
        // set::insert reports false for a second occurrence. For {"vendor":"a","vendor":"b"},
        // "vendor" becomes the duplicate.
        if (frame.record && !frame.keys.insert(frame.last_key).second && duplicate_.empty()) {
          duplicate_ = frame.last_key;
        }
        break;
      }
      case json::parse_event_t::value:
        break;
    }
    return true;
  }
  const std::string& duplicate() const { return duplicate_; }

 private:
  struct Frame {
    bool record;
    std::set<std::string> keys;
    std::string last_key;
  };
  bool is_record_start() const {
    if (frames_.empty()) return true;  // the root
    return frames_.size() == 1 && frames_[0].record && frames_[0].last_key == "site";
  }
  std::vector<Frame> frames_;
  std::string duplicate_;
};

const json& field(const json& record, const char* name) {
  auto it = record.find(name);
  if (it == record.end()) throw DecodeError{std::string("missing field `") + name + "`"};
  return *it;
}

std::string text_field(const json& record, const char* name) {
  const json& v = field(record, name);
  if (!v.is_string()) throw DecodeError{std::string("invalid type for `") + name + "`: expected a string"};
  return v.get<std::string>();
}

uint32_t u32_field(const json& record, const char* name) {
  const json& v = field(record, name);
  if (v.is_number_unsigned() && v.get<uint64_t>() <= UINT32_MAX) return static_cast<uint32_t>(v.get<uint64_t>());
  if (v.is_number_integer() && v.get<int64_t>() >= 0 && v.get<int64_t>() <= UINT32_MAX) {
    return static_cast<uint32_t>(v.get<int64_t>());
  }
  throw DecodeError{std::string("invalid value for `") + name + "`: expected an integer from 0 to 4294967295"};
}

// Fields are read in a fixed order, so the first missing or mistyped one in that order is
// reported. Keys that are never looked up are ignored.
Product decode(const json& root) {
  if (!root.is_object()) throw DecodeError{"invalid type: expected struct Product"};
  Product p;
  p.productName = text_field(root, "productName");
  p.appId = text_field(root, "appId");
  p.vendor = text_field(root, "vendor");
  p.vendorUrl = text_field(root, "vendorUrl");
  p.copyrightHolder = text_field(root, "copyrightHolder");
  p.copyrightYear = u32_field(root, "copyrightYear");
  p.termsVersion = text_field(root, "termsVersion");
  p.supportEmail = text_field(root, "supportEmail");
  const json& site = field(root, "site");
  if (!site.is_object()) throw DecodeError{"invalid type for `site`: expected struct Site"};
  p.site.url = text_field(site, "url");
  const json& paths = field(site, "paths");
  if (!paths.is_object()) throw DecodeError{"invalid type for `paths`: expected a map"};
  for (const auto& [name, path] : paths.items()) {
    if (!path.is_string()) throw DecodeError{"invalid type for `paths." + name + "`: expected a string"};
    p.site.paths[name] = path.get<std::string>();
  }
  return p;
}

}  // namespace

// Errors come in three stages. Syntax errors carry nlohmann's own text. A duplicate is reported
// before decoding, so it wins even when a field is also missing. Decode errors come last.
std::variant<Product, std::string> parse_product(std::string_view json_text) {
  DuplicateWatch watch;
  json root;
  try {
    root = json::parse(json_text, std::ref(watch));
  } catch (const json::exception& e) {
    return std::string(e.what());
  }
  if (!watch.duplicate().empty()) return "duplicate field `" + watch.duplicate() + "`";
  try {
    return decode(root);
  } catch (const DecodeError& e) {
    return e.message;
  }
}

// A path of "/" stands for the base itself, and any other path is appended. With base "B" and
// paths {home:"/", docs:"/docs"}, the list is "B" and "B/docs" plus vendorUrl. Sorting and
// removing duplicates are needed for the binary search in is_allowed_page_url_in, and vendorUrl
// may repeat a page.
std::vector<std::string> build_allowed_page_urls(const Product& product) {
  std::vector<std::string> urls;
  for (const auto& [name, path] : product.site.paths) {
    urls.push_back(path == "/" ? product.site.url : product.site.url + path);
  }
  urls.push_back(product.vendorUrl);
  std::sort(urls.begin(), urls.end());
  urls.erase(std::unique(urls.begin(), urls.end()), urls.end());
  return urls;
}

bool is_allowed_page_url_in(const std::vector<std::string>& allowed, std::string_view url) {
  // find returns npos when there is no "#", and substr(0, npos) keeps the whole string, so
  // "B/docs#intro" becomes "B/docs". A query string is not removed.
  std::string_view kept = url.substr(0, url.find('#'));
  // Comparing string_views orders bytes the same way std::sort ordered the std::strings, so the
  // search agrees with the list's order without copying `kept`.
  return std::binary_search(allowed.begin(), allowed.end(), kept,
                            [](std::string_view a, std::string_view b) { return a < b; });
}

}  // namespace mv
