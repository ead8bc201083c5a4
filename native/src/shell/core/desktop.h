#pragma once

#include <optional>
#include <string>
#include <vector>

namespace mv {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot; "*" matches every file
};

struct SaveDialogRequest {
  std::string title;
  std::string default_name;
  std::vector<FileFilter> filters;
};

struct OpenDialogRequest {
  std::string title;
  std::vector<FileFilter> filters;
};

// The desktop facilities commands may use. Implemented over GTK in the shell and by
// fakes in tests; every call is made from a worker thread.
class Desktop {
 public:
  virtual ~Desktop() = default;
  // Show a native dialog on the main thread and wait for it; nullopt when cancelled.
  virtual std::optional<std::string> save_file_dialog(const SaveDialogRequest& request) = 0;
  virtual std::optional<std::string> open_file_dialog(const OpenDialogRequest& request) = 0;
  // Hand a URI to the desktop's default handler; answers an error text on failure.
  virtual std::optional<std::string> open_uri(const std::string& uri) = 0;
  // Show a file selected in the file manager; answers an error text on failure.
  virtual std::optional<std::string> show_in_file_manager(const std::string& path) = 0;
  // Version of the web view run time, for the app-info record.
  virtual std::string webview_version() const = 0;
};

}  // namespace mv
