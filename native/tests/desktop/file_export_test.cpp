/*
 * Exercises the desktop file commands through `run_command` against a fake desktop that records
 * each dialog request and answers with a path chosen in advance, or with a scripted failure. Every
 * test gets its own temporary directory and fake desktop, and the fixture builds a fresh command
 * state on each run. Dialog paths and recorded requests persist across runs within one test. The
 * tests check what the commands answer, which filters the dialogs receive, and what ends up on
 * disk.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/harness.h"

namespace mv {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::FakeDesktop;
using test::run_command;
using test::TempDir;

// Reads the whole file as raw bytes; a path that cannot be opened yields an empty string rather
// than an error.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Truncates and writes the bytes unchanged; taking a string_view keeps embedded NUL bytes, which
// the UTF-16 case relies on.
void put(const fs::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Sorted so comparisons do not depend on directory iteration order.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The desktop is shared by every run in a test, so `save_requests`, `open_requests` and `opened`
// accumulate until a test clears them; the state passed to each command is new.
struct Fixture : ::testing::Test {
  TempDir dir;
  std::shared_ptr<FakeDesktop> desktop = std::make_shared<FakeDesktop>();
  Answer run(const std::string& name, const json& args) {
    return run_command(name, args, test::make_state(), desktop);
  }
  // The chosen path stays in place for later runs in the same test; with none chosen, the fake
  // answers as a cancelled dialog.
  void choose(const fs::path& p) { desktop->next_dialog_path = p.string(); }
};

// ---- save_json_export

using SaveJsonExport = Fixture;

TEST_F(SaveJsonExport, WritesReplacesAndAnswersThePath) {
  const fs::path target = dir.path() / "out.json";
  choose(target);
  // Arguments in object form, keyed by camelCase field names under the `args` key.
  Answer a = run("save_json_export", {{"args", {{"defaultFilename", "ws.json"}, {"contents", "{\"a\":\"é\"}"}}}});
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(test::answer_json(a), target.string());
  EXPECT_EQ(slurp(target), "{\"a\":\"é\"}");
  ASSERT_EQ(desktop->save_requests.size(), 1u);
  EXPECT_EQ(desktop->save_requests[0].default_name, "ws.json");
  // A JSON export offers no file-type filters at all.
  EXPECT_TRUE(desktop->save_requests[0].filters.empty());

  // Replacing a longer file leaves nothing of it; an empty text gives an empty file.
  put(target, std::string(10000, 'x'));
  // The positional form: element 0 is the default filename, element 1 the contents; the path
  // chosen earlier is reused.
  ASSERT_TRUE(run("save_json_export", {{"args", json::array({"ws.json", ""})}}).ok);
  EXPECT_EQ(slurp(target), "");
  // Only the target exists afterwards, so no side file is left in the directory.
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.json"});
}

TEST_F(SaveJsonExport, APathThatIsNotUtf8IsAnsweredWithReplacementCharacters) {
  choose(dir.path() / "caf\xE9.json");
  Answer a = run("save_json_export", {{"args", {{"defaultFilename", "a.json"}, {"contents", "x"}}}});
  ASSERT_TRUE(a.ok) << a.text;
  // The answered path replaces the invalid byte with a replacement character, while the file
  // itself is written under the raw name.
  EXPECT_EQ(test::answer_json(a), (dir.path() / "caf\xEF\xBF\xBD.json").string());
  EXPECT_EQ(slurp(dir.path() / "caf\xE9.json"), "x");
}

TEST_F(SaveJsonExport, CancelAnswersNullAndWritesNothing) {
  Answer a = run("save_json_export", {{"args", {{"defaultFilename", "a.json"}, {"contents", "x"}}}});
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.text, "null");
  // A cancelled dialog still counts as success, answering the JSON literal null.
  EXPECT_TRUE(names_in(dir.path()).empty());
}

TEST_F(SaveJsonExport, DialogFailuresAndArgumentErrors) {
  const json args = {{"args", {{"defaultFilename", "a.json"}, {"contents", "x"}}}};
  // A scripted outcome takes precedence over any chosen path; each dialog failure has its own
  // fixed message.
  desktop->next_outcome = DialogOutcome::closed();
  EXPECT_EQ(run("save_json_export", args).text, "Save dialog channel closed");
  desktop->next_outcome = DialogOutcome::invalid_path("not a local file");
  EXPECT_EQ(run("save_json_export", args).text, "Invalid save path: not a local file");

  // Argument errors are wrapped with the key name and the command name; the reasons below follow
  // that prefix.
  const std::string prefix = "invalid args `args` for command `save_json_export`: ";
  struct Case {
    json args;
    std::string reason;
  } cases[] = {
      {json::object(), "command save_json_export missing required key args"},
      {{{"args", {{"defaultFilename", "a"}}}}, "missing field `contents`"},
      {{{"args", {{"defaultFilename", 5}, {"contents", "x"}}}}, "invalid type: integer `5`, expected a string"},
      {{{"args", json::array({"a"})}}, "invalid length 1, expected struct SaveJsonExportArgs with 2 elements"},
      {{{"args", json::array({"a", "b", "c"})}}, "invalid length 3, expected fewer elements in array"},
      {{{"args", "a"}}, "invalid type: string \"a\", expected struct SaveJsonExportArgs"},
  };
  for (const auto& c : cases) {
    Answer a = run("save_json_export", c.args);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.text, prefix + c.reason);
  }
}

// ---- open_json_import

using OpenJsonImport = Fixture;

// Cleaning drops leading dots, lowercases (including non-ASCII letters), discards entries that end
// up empty, and keeps the input order. For example, ".JSON", "..yml", "", "...", "Yaml" becomes
// json, yml, yaml. When nothing survives, or the key is absent, the list falls back to json.
TEST_F(OpenJsonImport, CleansTheExtensionList) {
  struct Case {
    json extensions;
    std::vector<std::string> expected;
  } cases[] = {
      {nullptr, {"json"}},
      {json::array(), {"json"}},
      {{".JSON", "..yml", "", "...", "Yaml"}, {"json", "yml", "yaml"}},
      {{".ÉTÉ", "CURL"}, {"été", "curl"}},
      {{"", "."}, {"json"}},
  };
  for (const auto& c : cases) {
    desktop->open_requests.clear();
    json args = json::object();
    // The null case leaves the key out entirely, so absence and an empty array are both covered.
    if (!c.extensions.is_null()) args["extensions"] = c.extensions;
    // No path is chosen, so the dialog cancels and the command answers null after recording the
    // request.
    EXPECT_EQ(run("open_json_import", args).text, "null");
    ASSERT_EQ(desktop->open_requests.size(), 1u);
    const auto& filters = desktop->open_requests[0].filters;
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_EQ(filters[0].name, "Importable files");
    EXPECT_EQ(filters[0].extensions, c.expected) << c.extensions.dump();
    EXPECT_EQ(filters[1].name, "All files");
    EXPECT_EQ(filters[1].extensions, std::vector<std::string>{"*"});
  }
}

TEST_F(OpenJsonImport, AnswersTheWholeText) {
  const fs::path file = dir.path() / "c.json";
  // The expected answer is the file's exact bytes, so nothing at the start or the trailing newline
  // is stripped.
  const std::string text = "\xEF\xBB\xBF{\"name\":\"caf\xC3\xA9 \xF0\x9F\x98\x80\"}\n";
  put(file, text);
  choose(file);
  Answer a = run("open_json_import", {{"extensions", {"json"}}});
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(test::answer_json(a), text);
}

TEST_F(OpenJsonImport, ExplainsFilesThatAreNotUtf8) {
  const fs::path file = dir.path() / "c.json";
  choose(file);
  // The explicit length of 14 keeps the embedded NUL bytes, which a plain C string would cut off.
  put(file, std::string("\xFF\xFE{\0\"\0a\0\"\0:\0}\0", 14));
  Answer utf16 = run("open_json_import", json::object());
  EXPECT_FALSE(utf16.ok);
  EXPECT_EQ(utf16.text,
            "That file is saved as UTF-16 text; only UTF-8 files can be imported. "
            "Save it with UTF-8 encoding and try again.");
  // Each of these byte sequences fails UTF-8 validation and gets the same general message, unlike
  // the UTF-16 case above.
  for (std::string bytes : {"{\"a\":\"caf\xE9\"}", "\xED\xA0\x80", "\xC0\xAF", "abc\xF0\x9F\x98"}) {
    put(file, bytes);
    Answer a = run("open_json_import", json::object());
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.text, "That file is not UTF-8 text, so it cannot be imported. Save it with UTF-8 encoding and try again.");
  }
}

TEST_F(OpenJsonImport, RefusesFilesOverTheImportLimit) {
  const std::string message = "That file is too large to import (limit 64 MB).";
  const fs::path file = dir.path() / "big.json";
  choose(file);
  // Too large on its size alone: refused without being read (the file is sparse).
  put(file, "");
  // 3 × 64 MiB + 1 = 201,326,593 bytes. No valid UTF-8 yields fewer than one UTF-16 unit per three
  // bytes, so a file this size must exceed the limit, and its size alone decides the refusal.
  fs::resize_file(file, 3ull * 64 * 1024 * 1024 + 1);
  EXPECT_EQ(run("open_json_import", json::object()).text, message);
  // One UTF-16 unit over the limit.
  fs::resize_file(file, 0);
  // 67,108,865 ASCII bytes, one UTF-16 unit each, so this is exactly one unit past 64 MiB.
  put(file, std::string(64u * 1024 * 1024 + 1, 'a'));
  EXPECT_EQ(run("open_json_import", json::object()).text, message);
}

TEST_F(OpenJsonImport, ReportsReadErrorsUnprefixed) {
  choose(dir.path() / "missing.json");
  // Read errors are the bare OS error text, while dialog failures below carry their own wording.
  EXPECT_EQ(run("open_json_import", json::object()).text, "No such file or directory (os error 2)");
  // The temporary directory itself is chosen, so the read fails on a directory.
  choose(dir.path());
  EXPECT_EQ(run("open_json_import", json::object()).text, "Is a directory (os error 21)");
  desktop->next_outcome = DialogOutcome::closed();
  EXPECT_EQ(run("open_json_import", json::object()).text, "Open dialog channel closed");
  desktop->next_outcome = DialogOutcome::invalid_path("not local");
  EXPECT_EQ(run("open_json_import", json::object()).text, "Invalid path: not local");
}

// ---- save_response_file

using SaveResponseFile = Fixture;

// The filter comes from the text after the last dot of the last path component. Its name is that
// extension uppercased with full case mapping ("straße" gives "STRASSE"), while the extension
// keeps the case as typed. A leading-dot-only name, an empty name, a trailing dot, no dot, a dot
// only in the directory part, and ".." all add no filter.
TEST_F(SaveResponseFile, FiltersComeFromTheSuggestedName) {
  struct Case {
    std::string name;
    std::vector<FileFilter> first;  // before "All files"
  } cases[] = {
      {"body.json", {{"JSON", {"json"}}}},
      {"image.Bin", {{"BIN", {"Bin"}}}},
      {"..yml", {{"YML", {"yml"}}}},
      {"archive.tar.gz", {{"GZ", {"gz"}}}},
      {"dir/a.b.csv", {{"CSV", {"csv"}}}},
      {"x.straße", {{"STRASSE", {"straße"}}}},
      {".JSON", {}},
      {"", {}},
      {"name.", {}},
      {"name", {}},
      {"dir.x/file", {}},
      {"dir/..", {}},
  };
  for (const auto& c : cases) {
    desktop->save_requests.clear();
    // `contents` is empty and no path is chosen, so each case only records the dialog request and
    // answers null.
    EXPECT_EQ(run("save_response_file", {{"args", {{"defaultFilename", c.name}, {"contents", ""}}}}).text, "null");
    ASSERT_EQ(desktop->save_requests.size(), 1u);
    const auto& req = desktop->save_requests[0];
    EXPECT_EQ(req.default_name, c.name);
    // "All files" with "*" is always appended, so the count is one more than the expected leading
    // filters.
    ASSERT_EQ(req.filters.size(), c.first.size() + 1) << c.name;
    for (size_t i = 0; i < c.first.size(); ++i) {
      EXPECT_EQ(req.filters[i].name, c.first[i].name) << c.name;
      EXPECT_EQ(req.filters[i].extensions, c.first[i].extensions) << c.name;
    }
    EXPECT_EQ(req.filters.back().name, "All files");
    EXPECT_EQ(req.filters.back().extensions, std::vector<std::string>{"*"});
  }
}

// Base64 is decoded only when `isBase64` is true. Null, false or an absent flag write the contents
// as text. In the positional form the flag is the third element.
TEST_F(SaveResponseFile, WritesTextOrDecodedBytes) {
  const fs::path target = dir.path() / "body.bin";
  choose(target);
  struct Case {
    json args;
    std::string written;
  } cases[] = {
      {{{"defaultFilename", "b"}, {"contents", "héllo"}}, "héllo"},
      {{{"defaultFilename", "b"}, {"contents", "aGk="}, {"isBase64", nullptr}}, "aGk="},
      {{{"defaultFilename", "b"}, {"contents", "aGk="}, {"isBase64", false}}, "aGk="},
      {{{"defaultFilename", "b"}, {"contents", "AP8Q"}, {"isBase64", true}}, std::string("\x00\xFF\x10", 3)},
      {{{"defaultFilename", "b"}, {"contents", ""}, {"isBase64", true}}, ""},
      {json::array({"b", "aGk=", true}), "hi"},
      {json::array({"b", "aGk="}), "aGk="},
  };
  for (const auto& c : cases) {
    Answer a = run("save_response_file", {{"args", c.args}});
    ASSERT_TRUE(a.ok) << a.text;
    EXPECT_EQ(test::answer_json(a), target.string());
    EXPECT_EQ(slurp(target), c.written) << c.args.dump();
  }
  // A non-boolean flag is refused during argument decoding, with the command prefix.
  EXPECT_EQ(run("save_response_file", {{"args", {{"defaultFilename", "b"}, {"contents", ""}, {"isBase64", "yes"}}}}).text,
            "invalid args `args` for command `save_response_file`: invalid type: string \"yes\", expected a boolean");
}

TEST_F(SaveResponseFile, RefusesLooseBase64AfterTheDialogAndWritesNothing) {
  const fs::path target = dir.path() / "body.bin";
  choose(target);
  // Decoding is strict: whitespace, missing or misplaced padding, concatenated padded blocks, and
  // characters outside the standard alphabet are all refused.
  for (const char* payload : {"aGk=\n", "aG k=", "aGk", "aG==", "aGk=aGk=", "aGk-", "aGk*"}) {
    Answer a = run("save_response_file", {{"args", {{"defaultFilename", "b"}, {"contents", payload}, {"isBase64", true}}}});
    EXPECT_FALSE(a.ok) << payload;
    EXPECT_EQ(a.text.rfind("Invalid base64 payload: ", 0), 0u) << a.text;
    // A refused payload never creates the target file.
    EXPECT_FALSE(fs::exists(target)) << payload;
  }
  // All seven refusals recorded a save request, so the dialog is shown before the payload is
  // decoded.
  EXPECT_EQ(desktop->save_requests.size(), 7u);
  // A line break is refused as a symbol, wherever it stands.
  for (const char* payload : {"aGk=\n", "aG\nk="}) {
    Answer a = run("save_response_file", {{"args", {{"defaultFilename", "b"}, {"contents", payload}, {"isBase64", true}}}});
    // `rfind` with a start position of 0 matches only at the start, which makes this a prefix
    // check.
    EXPECT_EQ(a.text.rfind("Invalid base64 payload: Invalid symbol ", 0), 0u) << a.text;
  }
}

// ---- replacing files

using ReplaceFile = Fixture;

TEST_F(ReplaceFile, AFailedWriteLeavesTheOldFileIntact) {
  const fs::path target = dir.path() / "keep.json";
  put(target, "old content");
  choose(target);

  // The file-size limit makes the write fail part-way, as a full disk would.
  struct rlimit old_limit {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  Answer json_export = run("save_json_export", {{"args", {{"defaultFilename", "a"}, {"contents", std::string(100000, 'n')}}}});
  Answer response = run("save_response_file", {{"args", {{"defaultFilename", "a"}, {"contents", std::string(100000, 'n')}}}});
  // Both limits are restored before any assertion runs, so a failing expectation cannot leave the
  // process limited.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);

  // The JSON export answers the bare OS error, while the response file prefixes it with "Failed to
  // write file: ".
  EXPECT_EQ(json_export.text, "File too large (os error 27)");
  EXPECT_EQ(response.text, "Failed to write file: File too large (os error 27)");
  // The old content surviving shows the target is not truncated before the new bytes are fully
  // written.
  EXPECT_EQ(slurp(target), "old content");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"keep.json"});  // no temporary file left
}

TEST_F(ReplaceFile, ADirectoryIsNotReplaced) {
  const fs::path target = dir.path() / "folder";
  fs::create_directory(target);
  put(target / "inside", "x");
  choose(target);
  EXPECT_EQ(run("save_json_export", {{"args", {{"defaultFilename", "a"}, {"contents", "x"}}}}).text,
            "Is a directory (os error 21)");
  EXPECT_EQ(run("save_response_file", {{"args", {{"defaultFilename", "a"}, {"contents", "x"}}}}).text,
            "Failed to write file: Is a directory (os error 21)");
  // The directory's contents are untouched after both refusals.
  EXPECT_EQ(slurp(target / "inside"), "x");
  // A missing parent directory is not created; the write fails with the OS error.
  choose(dir.path() / "no-such-folder" / "a.json");
  EXPECT_EQ(run("save_json_export", {{"args", {{"defaultFilename", "a"}, {"contents", "x"}}}}).text,
            "No such file or directory (os error 2)");
}

TEST_F(ReplaceFile, KeepsTheModeAndWritesThroughLinks) {
  const fs::path real = dir.path() / "real.json";
  const fs::path link = dir.path() / "link.json";
  put(real, "old");
  ASSERT_EQ(chmod(real.c_str(), 0640), 0);
  fs::create_symlink(real, link);
  choose(link);
  ASSERT_TRUE(run("save_json_export", {{"args", {{"defaultFilename", "a"}, {"contents", "new"}}}}).ok);
  // The link stays a link, and the new bytes land in the file it points to.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(slurp(real), "new");
  struct stat st {};
  ASSERT_EQ(stat(real.c_str(), &st), 0);
  // The target keeps its own permission bits rather than getting the default for a new file.
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // A new file gets the usual mode for new files.
  const mode_t mask = umask(022);
  umask(mask);
  const fs::path fresh = dir.path() / "fresh.json";
  choose(fresh);
  ASSERT_TRUE(run("save_json_export", {{"args", {{"defaultFilename", "a"}, {"contents", "x"}}}}).ok);
  ASSERT_EQ(stat(fresh.c_str(), &st), 0);
  // With a mask of 022, for example, 0666 & ~022 gives 0644.
  EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);
}

// ---- reveal_path

using RevealPath = Fixture;

TEST_F(RevealPath, ShowsExistingPathsAndRefusesMissingOnes) {
  const fs::path file = dir.path() / "db.sqlite";
  put(file, "");
  // A relative path such as "." is accepted as long as it exists.
  for (const std::string& p : {file.string(), dir.path().string(), std::string(".")}) {
    Answer a = run("reveal_path", {{"path", p}});
    EXPECT_EQ(a.text, "null");
  }
  EXPECT_EQ(desktop->opened, (std::vector<std::string>{file.string(), dir.path().string(), "."}));

  // Refused paths include a missing entry, an empty string, a path with an embedded NUL followed
  // by 'x', and a child of a regular file. The message echoes each path as given.
  for (const std::string& p : {(dir.path() / "gone").string(), std::string(""), file.string() + std::string("\0x", 2),
                               (file / "child").string()}) {
    Answer a = run("reveal_path", {{"path", p}});
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.text, "Nothing at " + p);
  }
  // None of the refused paths reached the desktop: the count is still the three from above.
  EXPECT_EQ(desktop->opened.size(), 3u);

  desktop->open_error = "The file manager could not be started";
  // An error from opening the file manager is answered verbatim.
  EXPECT_EQ(run("reveal_path", {{"path", file.string()}}).text, "The file manager could not be started");
}

}  // namespace
}  // namespace mv
