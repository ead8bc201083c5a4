#include <sys/stat.h>

#include "commands/commands.h"
#include "http/utf8_chunks.h"
#include "shell/core/args.h"
#include "util/base64.h"
#include "util/file_io.h"
#include "util/case_mapping.h"

namespace mv {
namespace {

using json = nlohmann::json;

// The page refuses import texts longer than this many UTF-16 code units; a file that
// cannot fit is refused here before it is read whole or sent to the page.
constexpr size_t kMaxImportUnits = 64u * 1024 * 1024;
// A UTF-8 character takes at most three bytes per UTF-16 code unit.
constexpr size_t kMaxImportBytes = 3 * kMaxImportUnits;
constexpr const char* kImportTooLarge = "That file is too large to import (limit 64 MB).";

// Reads the record under `key` from an object by field name or from an array by
// position, with the decoder's texts.
class RecordReader {
 public:
  RecordReader(const Args& args, std::string_view key, std::string_view struct_name, size_t field_count)
      : args_(args), key_(key), record_(args.record(key)), struct_name_(struct_name), field_count_(field_count) {
    if (!record_.is_object() && !record_.is_array()) {
      args_.fail(key_, invalid_type(record_, "struct " + std::string(struct_name_)));
    }
  }

  std::string text(size_t index, const char* name) const {
    const json* v = find(index, name);
    if (!v) missing(index, name);
    if (!v->is_string()) args_.fail(key_, invalid_type(*v, "a string"));
    return v->get<std::string>();
  }

  bool optional_bool(size_t index, const char* name) const {
    const json* v = find(index, name);
    if (!v || v->is_null()) return false;
    if (!v->is_boolean()) args_.fail(key_, invalid_type(*v, "a boolean"));
    return v->get<bool>();
  }

  // An array with more values than the record has fields is refused after decoding.
  void finish() const {
    if (record_.is_array() && record_.size() > field_count_) {
      args_.fail(key_, "invalid length " + std::to_string(record_.size()) + ", expected fewer elements in array");
    }
  }

 private:
  const json* find(size_t index, const char* name) const {
    if (record_.is_array()) return index < record_.size() ? &record_[index] : nullptr;
    auto it = record_.find(name);
    return it == record_.end() ? nullptr : &*it;
  }

  [[noreturn]] void missing(size_t index, const char* name) const {
    if (record_.is_array()) {
      args_.fail(key_, "invalid length " + std::to_string(index) + ", expected struct " + std::string(struct_name_) +
                           " with " + std::to_string(field_count_) + " elements");
    }
    args_.fail(key_, "missing field `" + std::string(name) + "`");
  }

  const Args& args_;
  std::string_view key_;
  const json& record_;
  std::string_view struct_name_;
  size_t field_count_;
};

// Length of well-formed UTF-8 text in UTF-16 code units, the length the page measures.
size_t utf16_length(std::string_view text) {
  size_t units = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++units;  // one per character...
    if (c >= 0xF0) ++units;           // ...and a second outside the basic plane
  }
  return units;
}

std::string path_text(const std::string& path) {
  std::string out;
  http::append_utf8_lossy(path, out);
  return out;
}

// The extension of a suggested file name's last component: the text after its last
// ".", unless that dot starts the name; an empty extension counts as none.
std::optional<std::string> extension_of(std::string_view name) {
  std::string_view last;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(start, end - start);
    if (!part.empty() && part != ".") last = part;
    start = end + 1;
  }
  if (last.empty() || last == "..") return std::nullopt;
  size_t dot = last.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == last.size()) return std::nullopt;
  return std::string(last.substr(dot + 1));
}

// What a dialog outcome means for a command: a path to go on with, or the answer to
// give now (null on cancel, or the failure text).
std::optional<std::string> take_path(Call& call, const DialogOutcome& outcome, bool save) {
  switch (outcome.kind) {
    case DialogOutcome::Kind::Chosen:
      return outcome.text;
    case DialogOutcome::Kind::Cancelled:
      call.answer(Answer::null());
      break;
    case DialogOutcome::Kind::Closed:
      call.answer(Answer::error(save ? "Save dialog channel closed" : "Open dialog channel closed"));
      break;
    case DialogOutcome::Kind::InvalidPath:
      call.answer(Answer::error((save ? "Invalid save path: " : "Invalid path: ") + outcome.text));
      break;
  }
  return std::nullopt;
}

std::string not_utf8_message(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
    return "That file is saved as UTF-16 text; only UTF-8 files can be imported. "
           "Save it with UTF-8 encoding and try again.";
  }
  return "That file is not UTF-8 text, so it cannot be imported. Save it with UTF-8 encoding and try again.";
}

}  // namespace

void cmd_save_json_export(Call& call) {
  Args args(call);
  RecordReader record(args, "args", "SaveJsonExportArgs", 2);
  const std::string default_filename = record.text(0, "defaultFilename");
  const std::string contents = record.text(1, "contents");
  record.finish();

  SaveDialogRequest request;
  request.default_name = default_filename;
  auto path = take_path(call, call.desktop().save_file_dialog(request), true);
  if (!path) return;
  if (auto error = write_file_replacing(*path, contents)) {
    call.answer(Answer::error(*error));
    return;
  }
  call.answer(Answer::value(path_text(*path)));
}

void cmd_open_json_import(Call& call) {
  const auto given = Args(call).optional_texts("extensions");
  std::vector<std::string> extensions;
  for (const auto& ext : given.value_or(std::vector<std::string>{})) {
    std::string cleaned = to_lower_unicode(std::string_view(ext).substr(std::min(ext.find_first_not_of('.'), ext.size())));
    if (!cleaned.empty()) extensions.push_back(std::move(cleaned));
  }
  if (extensions.empty()) extensions.push_back("json");

  OpenDialogRequest request;
  request.filters = {{"Importable files", std::move(extensions)}, {"All files", {"*"}}};
  auto path = take_path(call, call.desktop().open_file_dialog(request), false);
  if (!path) return;

  auto read = read_file_limited(*path, kMaxImportBytes);
  if (auto* error = std::get_if<FileError>(&read)) {
    call.answer(Answer::error(error->text));
    return;
  }
  if (std::holds_alternative<FileTooLarge>(read)) {
    call.answer(Answer::error(kImportTooLarge));
    return;
  }
  const std::string& text = std::get<std::string>(read);
  if (http::utf8_valid_prefix(text) != text.size()) {
    call.answer(Answer::error(not_utf8_message(text)));
    return;
  }
  if (utf16_length(text) > kMaxImportUnits) {
    call.answer(Answer::error(kImportTooLarge));
    return;
  }
  call.answer(Answer::value(text));
}

void cmd_save_response_file(Call& call) {
  Args args(call);
  RecordReader record(args, "args", "SaveResponseFileArgs", 3);
  const std::string default_filename = record.text(0, "defaultFilename");
  const std::string contents = record.text(1, "contents");
  const bool is_base64 = record.optional_bool(2, "isBase64");
  record.finish();

  SaveDialogRequest request;
  request.default_name = default_filename;
  if (auto ext = extension_of(default_filename)) request.filters.push_back({to_upper_unicode(*ext), {*ext}});
  request.filters.push_back({"All files", {"*"}});
  auto path = take_path(call, call.desktop().save_file_dialog(request), true);
  if (!path) return;

  std::string decoded;
  if (is_base64) {
    if (auto reason = base64_decode(contents, decoded)) {
      call.answer(Answer::error("Invalid base64 payload: " + *reason));
      return;
    }
  }
  if (auto error = write_file_replacing(*path, is_base64 ? decoded : contents)) {
    call.answer(Answer::error("Failed to write file: " + *error));
    return;
  }
  call.answer(Answer::value(path_text(*path)));
}

void cmd_reveal_path(Call& call) {
  const std::string path = Args(call).text("path");
  struct stat st {};
  // A NUL would cut the path short and examine another file.
  if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &st) != 0) {
    call.answer(Answer::error("Nothing at " + path));
    return;
  }
  if (auto error = call.desktop().show_in_file_manager(path)) {
    call.answer(Answer::error(*error));
    return;
  }
  call.answer(Answer::null());
}

}  // namespace mv
