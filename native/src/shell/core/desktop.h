#pragma once

#include <optional>
#include <string>
#include <vector>

namespace mv {

struct FileFilter {
  std::string name;
  // Without the dot, matched without regard to case; "*" matches every file.
  std::vector<std::string> extensions;
};

struct SaveDialogRequest {
  std::string title;  // empty: the desktop's usual title
  std::string default_name;
  std::vector<FileFilter> filters;
};

struct OpenDialogRequest {
  std::string title;  // empty: the desktop's usual title
  std::vector<FileFilter> filters;
};

// How a file dialog ended.
struct DialogOutcome {
  enum class Kind {
    Chosen,       // `text` is the chosen local path
    Cancelled,    // the user closed the dialog without choosing
    Closed,       // the dialog went away without an answer (the shell is shutting down)
    InvalidPath,  // the choice is not a local path; `text` says why
  };
  Kind kind = Kind::Cancelled;
  std::string text;

  static DialogOutcome chosen(std::string path) { return {Kind::Chosen, std::move(path)}; }
  static DialogOutcome cancelled() { return {Kind::Cancelled, {}}; }
  static DialogOutcome closed() { return {Kind::Closed, {}}; }
  static DialogOutcome invalid_path(std::string reason) { return {Kind::InvalidPath, std::move(reason)}; }
};

// The desktop facilities commands may use. Implemented over GTK in the shell and by
// fakes in tests; every call is made from a worker thread.
class Desktop {
 public:
  virtual ~Desktop() = default;
  // Show a native dialog on the main thread and wait for its answer. Save dialogs ask
  // before replacing an existing file; open dialogs pick one existing file.
  virtual DialogOutcome save_file_dialog(const SaveDialogRequest& request) = 0;
  virtual DialogOutcome open_file_dialog(const OpenDialogRequest& request) = 0;
  // Hand a URI to the desktop's default handler; answers an error text on failure.
  virtual std::optional<std::string> open_uri(const std::string& uri) = 0;
  // Show a file selected in the file manager; answers an error text on failure.
  virtual std::optional<std::string> show_in_file_manager(const std::string& path) = 0;
  // Version of the web view run time, for the app-info record.
  virtual std::string webview_version() const = 0;
};

}  // namespace mv
