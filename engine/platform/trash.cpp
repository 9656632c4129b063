#include "engine/platform/trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <string>
#include <system_error>

#include "engine/platform/folders.h"
#include "engine/util/errno_text.h"
#include "engine/util/percent_encode.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// The Trash's "files" and "info" folders, created owner-only when missing.
struct TrashPlace {
  fs::path files;
  fs::path info;
};

// mkdir -p with mode 0700 for the folders it creates.
int make_dirs(const fs::path& dir) {
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  if (dir.has_relative_path() && dir.parent_path() != dir) {
    if (int err = make_dirs(dir.parent_path())) return err;
  }
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  return 0;
}

util::Result<TrashPlace> open_trash(const fs::path& root) {
  TrashPlace place{root / "files", root / "info"};
  for (const fs::path& dir : {place.files, place.info}) {
    if (int err = make_dirs(dir)) return util::fail(util::errno_text(err));
  }
  return place;
}

// The Trash of the file system that holds an item outside the home folder's file system:
// <top>/.Trash/<uid> when the administrator made a shared ".Trash" (a real folder with the
// sticky bit), else <top>/.Trash-<uid>.
util::Result<TrashPlace> top_trash(const fs::path& item_parent, dev_t device) {
  fs::path top = item_parent;
  struct stat st;
  while (top.has_relative_path()) {
    fs::path up = top.parent_path();
    if (stat(up.c_str(), &st) != 0 || st.st_dev != device) break;
    top = up;
  }
  std::string uid = std::to_string(getuid());
  fs::path shared = top / ".Trash";
  if (lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0) {
    if (auto place = open_trash(shared / uid)) return place;
  }
  fs::path own = top / (".Trash-" + uid);
  if (mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) return util::fail(util::errno_text(errno));
  // Someone else's folder or a link planted under our name must not receive our files.
  if (lstat(own.c_str(), &st) != 0) return util::fail(util::errno_text(errno));
  if (!S_ISDIR(st.st_mode) || st.st_uid != getuid()) return util::fail(util::errno_text(EACCES));
  return open_trash(own);
}

std::string deletion_date() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

// The n-th name for an item: "take.wav", then "take 2.wav", "take 3.wav", ...
std::string numbered(const fs::path& name, int n) {
  if (n == 1) return name.string();
  return name.stem().string() + " " + std::to_string(n) + name.extension().string();
}

bool write_all(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

util::Result<std::optional<fs::path>> move_to_system_trash(const fs::path& path) {
  auto failure = [&](const std::string& reason) {
    return util::fail("cannot move " + path.string() + " to the Trash: " + reason);
  };
  if (path.empty()) return failure(util::errno_text(ENOENT));
  struct stat item_stat;
  if (lstat(path.c_str(), &item_stat) != 0) return failure(util::errno_text(errno));

  // The item's own absolute name: its folder resolved, the item itself (perhaps a link) not.
  std::error_code ec;
  fs::path abs = fs::absolute(path, ec);
  if (ec) return failure(ec.message());
  while (abs.has_relative_path() && !abs.has_filename()) abs = abs.parent_path();
  if (abs.filename() == "." || abs.filename() == "..") abs = fs::canonical(abs, ec);
  if (ec) return failure(ec.message());
  if (!abs.has_relative_path()) return failure(util::errno_text(EBUSY));  // the root folder
  fs::path parent = fs::canonical(abs.parent_path(), ec);
  if (ec) return failure(ec.message());
  fs::path item = parent / abs.filename();

  // A rename cannot cross file systems, and copying could take long and fail half way; so an
  // item elsewhere goes to the Trash of its own file system, as the desktop's own tools do.
  fs::path home_trash = system_trash_dir();
  auto place = open_trash(home_trash);
  if (!place) return failure(place.error());
  struct stat trash_stat;
  if (stat(place->files.c_str(), &trash_stat) != 0) return failure(util::errno_text(errno));
  if (trash_stat.st_dev != item_stat.st_dev) {
    place = top_trash(parent, item_stat.st_dev);
    if (!place) return failure(place.error());
  }

  // The path percent-encoded but for its slashes.
  const std::string info_text = "[Trash Info]\nPath=" + util::percent_encode(item.string(), "/") +
                                "\nDeletionDate=" + deletion_date() + "\n";
  const fs::path name = item.filename();
  for (int n = 1; n < 100000; ++n) {
    std::string candidate = numbered(name, n);
    fs::path info_path = place->info / (candidate + ".trashinfo");
    fs::path target = place->files / candidate;
    // Creating the info file exclusively claims the name against other programs trashing at
    // the same moment.
    int fd = open(info_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return failure(util::errno_text(errno));
    }
    struct stat existing;
    if (lstat(target.c_str(), &existing) == 0) {  // left behind without its info file
      close(fd);
      unlink(info_path.c_str());
      continue;
    }
    bool written = write_all(fd, info_text);
    int write_err = errno;
    if (close(fd) != 0 && written) {
      written = false;
      write_err = errno;
    }
    if (!written) {
      unlink(info_path.c_str());
      return failure(util::errno_text(write_err));
    }
    if (rename(item.c_str(), target.c_str()) != 0) {
      int err = errno;
      unlink(info_path.c_str());
      return failure(util::errno_text(err));
    }
    return std::optional<fs::path>(target);
  }
  return failure(util::errno_text(EEXIST));
}

util::Result<std::optional<fs::path>> move_to_trash(const fs::path& path,
                                                    const std::optional<fs::path>& folder) {
  // Symbolic links are followed: a dangling link counts as missing.
  const auto exists = [](const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::status(p, ec));
  };
  if (!exists(path)) return util::fail(path.string() + " does not exist");
  const std::optional<fs::path> trash = folder ? folder : trash_override_dir();
  if (!trash) return move_to_system_trash(path);
  std::error_code ec;
  fs::create_directories(*trash, ec);
  if (ec) return util::fail(ec.message());
  // The last component, also of a folder given with a trailing slash ("Song/" goes as Song).
  fs::path named = path;
  while (named.has_relative_path() && !named.has_filename()) named = named.parent_path();
  std::string item = named.has_relative_path() ? named.filename().string() : std::string();
  if (item.empty()) item = "item";
  fs::path target = *trash / item;
  for (std::uint64_t n = 2; exists(target); ++n) target = *trash / (item + " " + std::to_string(n));
  fs::rename(path, target, ec);
  if (ec) return util::fail("cannot move " + path.string() + " to the Trash: " + ec.message());
  return std::optional<fs::path>(target);
}

}  // namespace platform
