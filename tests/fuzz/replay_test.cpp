// Every input the fuzzers once broke the program with, replayed through the same entry point;
// an entry point aborts on the faults it checks for, so a returning call is a pass.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "fuzz/entries.h"

namespace {

namespace fs = std::filesystem;

using Entry = void (*)(const std::uint8_t*, std::size_t);

struct Target {
  const char* name;
  Entry entry;
};

// Printed by its name, so the discovered case names stay the same from run to run.
void PrintTo(const Target& target, std::ostream* out) { *out << target.name; }

const Target k_targets[] = {
    {"project_reader", &fuzz::project_reader},   {"commands", &fuzz::commands},
    {"control_request", &fuzz::control_request}, {"audio_import", &fuzz::audio_import},
    {"request_nesting", &fuzz::request_nesting}, {"preset_readers", &fuzz::preset_readers},
    {"nam_reader", &fuzz::nam_reader},           {"wasm_manifest", &fuzz::wasm_manifest},
};

std::vector<fs::path> inputs_of(const char* name) {
  std::vector<fs::path> files;
  for (const char* root : {TEMBRIX_FUZZ_CASES, TEMBRIX_FUZZ_SEEDS}) {
    const fs::path dir = fs::path(root) / name;
    if (!fs::is_directory(dir)) continue;
    for (const auto& item : fs::directory_iterator(dir)) {
      if (item.is_regular_file()) files.push_back(item.path());
    }
  }
  return files;
}

class Replay : public testing::TestWithParam<Target> {};

TEST_P(Replay, SavedInputsPass) {
  const Target& target = GetParam();
  const std::vector<fs::path> files = inputs_of(target.name);
  EXPECT_FALSE(files.empty()) << "no inputs for " << target.name;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    target.entry(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
}

INSTANTIATE_TEST_SUITE_P(Entries, Replay, testing::ValuesIn(k_targets),
                         [](const testing::TestParamInfo<Target>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
