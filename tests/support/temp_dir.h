#pragma once
// A fresh folder under the system's temporary folder for one test, removed with everything
// in it when the test is done. Every test that needs a scratch folder takes one of these.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace test_support {

class TempDir {
 public:
  // `prefix` names the folder ("<prefix>-XXXXXX") so a folder left by a killed test run
  // shows which test made it.
  explicit TempDir(std::string_view prefix = "tembrix-test") {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace test_support
