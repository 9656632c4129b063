/*
 * Builds zenity command lines for picking files or a folder, runs them through run_tool and turns
 * the printed text into paths. Both public calls end in run_chooser, which tells three outcomes
 * apart: a failed start is an error, a nonzero exit is an empty list, and exit status 0 gives one
 * path per printed line. The folder call keeps just the first entry.
 */
#include "engine/platform/file_dialog.h"

#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <system_error>
#include <utility>

#include "engine/platform/process.h"

namespace platform {

namespace {

// Runs zenity with `args` (no shell) and returns the lines it printed; none when cancelled.
util::Result<std::vector<std::string>> run_chooser(std::vector<std::string> args) {
  // The pointers lead into the strings of args, so args must stay alive and unchanged until
  // run_tool returns.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  const ToolRun run = run_tool(argv.data(), true);
  if (run.error == ENOENT)
    return util::fail("No file chooser is installed; install zenity, or drop the files on the track");
  if (run.error != 0) return util::fail(std::system_category().message(run.error));
  const int status = run.status;
  const std::string& text = run.printed;
  std::vector<std::string> paths;
  // Exit status 1 is a cancelled dialog: nothing chosen.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return paths;
  // "/a\n/b\n" gives "/a" and "/b": start goes 0, 3, 6 and stops at the size. Empty lines are
  // skipped, and a last line without a newline still counts.
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) paths.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return paths;
}

}  // namespace

util::Result<std::vector<std::string>> choose_files(std::string_view title, std::string_view filter_name,
                                                    const std::vector<std::string>& extensions,
                                                    std::string_view start) {
  // "Audio" with "wav" and "flac" becomes "Audio | *.wav *.flac".
  std::string filter = std::string(filter_name) + " |";
  for (const std::string& ext : extensions) {
    bool plain = !ext.empty();
    // The cast matters: isalnum is undefined for a negative char.
    for (char c : ext) plain = plain && std::isalnum(static_cast<unsigned char>(c));
    if (plain) filter += " *." + ext;
  }
  std::vector<std::string> args = {"zenity",
                                   "--file-selection",
                                   "--multiple",
                                   "--separator=\n",
                                   "--title=" + std::string(title),
                                   "--file-filter=" + filter};
  if (!start.empty()) args.push_back("--filename=" + std::string(start) + (start.back() == '/' ? "" : "/"));
  return run_chooser(std::move(args));
}

util::Result<std::optional<std::string>> choose_folder(std::string_view title, std::string_view start) {
  std::vector<std::string> args = {"zenity", "--file-selection", "--directory",
                                   "--title=" + std::string(title)};
  // A trailing slash makes zenity open inside the folder rather than select it.
  if (!start.empty()) args.push_back("--filename=" + std::string(start) + (start.back() == '/' ? "" : "/"));
  util::Result<std::vector<std::string>> paths = run_chooser(std::move(args));
  if (!paths) return util::fail(paths.error());
  // Cancelling is a success without a value, so callers can tell it from a failure.
  if (paths->empty()) return std::optional<std::string>();
  return std::optional<std::string>(paths->front());
}

}  // namespace platform
