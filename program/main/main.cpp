// The tembrix executable.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "program/main/program.h"

namespace {

// The C library reads its tunables only when a process starts, so the program starts itself
// once more with the mask that keeps the baseline forms of its maths (cmake/Tembrix.cmake says
// why). A mask of the processor's features set by the user is left as it is; without
// /proc/self/exe the program runs on as it is, and the processes it starts get the mask.
void start_with_baseline_math(char** argv) {
  const char* set = std::getenv("GLIBC_TUNABLES");
  if (set && std::strstr(set, "glibc.cpu.hwcaps") != nullptr) return;
  const std::string value = set && *set ? std::string(set) + ":" + TEMBRIX_BASELINE_TUNABLES
                                        : std::string(TEMBRIX_BASELINE_TUNABLES);
  if (::setenv("GLIBC_TUNABLES", value.c_str(), 1) != 0) return;
  ::execv("/proc/self/exe", argv);
}

}  // namespace

int main(int argc, char** argv) {
  start_with_baseline_math(argv);
  return app::program::run(argc, argv);
}
