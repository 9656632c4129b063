// The check every file a command reads goes through: what passes, and the words for the rest.
#include "engine/platform/regular_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Each path goes through all three entry points, which must agree on the outcome and on the exact
// error text.
TEST(RegularFile, PassesRegularFilesAndNamesTheRest) {
  test_support::TempDir dir("tembrix-regular");
  std::ofstream(dir / "song.wav") << "RIFF";
  fs::create_symlink(dir / "song.wav", dir / "link.wav");
  fs::create_directory(dir / "folder");
  // Nothing has the pipe open for writing, so a plain blocking open for reading would hang the
  // test instead of giving an error.
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  struct Case {
    fs::path path;
    const char* error;  // empty: passes
  };
  // Links are followed, so link.wav passes as its target does. The last name is built with its
  // length, 8, to keep the NUL at index 3; as a C string it would end at "bad".
  const Case cases[] = {
      {dir / "song.wav", ""},
      {dir / "link.wav", ""},
      {dir / "missing.wav", "No such file or directory"},
      {dir / "folder", "it is a folder"},
      {dir / "pipe", "it is not a regular file (a FIFO, a device or a socket)"},
      {"/dev/null", "it is not a regular file (a FIFO, a device or a socket)"},
      {std::string("bad\0name", 8), "Invalid argument"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    const util::Status checked = platform::regular_file(c.path);
    EXPECT_EQ(checked.ok() ? "" : checked.error(), c.error);
    const util::Result<std::string> read = platform::read_regular_file(c.path);
    EXPECT_EQ(read.ok() ? "" : read.error(), c.error);
    const util::Result<platform::OpenFile> opened = platform::open_regular_file(c.path);
    EXPECT_EQ(opened.ok() ? "" : opened.error(), c.error);
  }
  EXPECT_EQ(platform::read_regular_file(dir / "link.wav").value(), "RIFF");
  // The limit is inclusive: 4 bytes pass under a limit of 4 and fail under 3.
  EXPECT_EQ(platform::read_regular_file(dir / "song.wav", 4).value(), "RIFF");
  EXPECT_EQ(platform::read_regular_file(dir / "song.wav", 3).error(), "it is larger than 3 bytes");
}

// A FIFO put in the file's place after the open is never what the descriptor reads.
TEST(RegularFile, TheOpenedFileStaysTheOneThatWasChecked) {
  test_support::TempDir dir("tembrix-regular");
  std::ofstream(dir / "song.wav") << "RIFF";
  util::Result<platform::OpenFile> opened = platform::open_regular_file(dir / "song.wav");
  ASSERT_TRUE(opened.ok()) << opened.error();
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  // The rename replaces the directory entry alone: a check by name now meets the FIFO, while the
  // open descriptor still refers to the old file.
  fs::rename(dir / "pipe", dir / "song.wav");
  EXPECT_EQ(platform::regular_file(dir / "song.wav").error(),
            "it is not a regular file (a FIFO, a device or a socket)");
  // The fifth byte stays zero and ends the text for EXPECT_STREQ.
  char head[5] = {};
  // pread takes its own offset and leaves the file position alone, so the same bytes can be read
  // again after the move below.
  EXPECT_EQ(::pread(opened->fd(), head, 4, 0), 4);
  EXPECT_STREQ(head, "RIFF");
  platform::OpenFile moved = std::move(*opened);
  EXPECT_EQ(opened->fd(), -1);
  EXPECT_EQ(::pread(moved.fd(), head, 4, 0), 4);
}

}  // namespace
