#pragma once
// A folder on a disk of its own with room for `bytes` (a tmpfs mounted there), for tests of
// what a full disk does: writes past the room fail with "No space left on device". Mounting
// needs root; elsewhere mounted() is false and the test skips. Unmounted when it goes.

#include <sys/mount.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace test_support {

class SmallDisk {
 public:
  explicit SmallDisk(std::size_t bytes = 64 * 1024) {
    const std::string size = "size=" + std::to_string(bytes);
    mounted_ = !dir_.path().empty() && ::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, size.c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::filesystem::path& path() const { return dir_.path(); }

 private:
  TempDir dir_{"tembrix-small-disk"};
  bool mounted_ = false;
};

}  // namespace test_support
