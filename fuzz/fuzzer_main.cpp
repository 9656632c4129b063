// One libFuzzer program; the build names its entry point.
#include <cstddef>
#include <cstdint>

#include "fuzz/entries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::TEMBRIX_FUZZ_ENTRY(data, size);
  return 0;
}
