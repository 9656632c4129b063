// Doder against a recording of its own output (see null_render.h). Run with
// TEMBRIX_WRITE_DODER_REFERENCE=<file> to write a new recording (only after a deliberate
// change of sound).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "tests/engine/dsp/vocoder/null_render.h"

namespace {

using doder_null::k_reference;

void write_reference(const char* path) {
  std::FILE* f = std::fopen(path, "w");
  ASSERT_TRUE(f);
  std::fprintf(f, "// Written by vocoder_null_test with TEMBRIX_WRITE_DODER_REFERENCE set.\n");
  std::fprintf(f, "const Reference k_reference[] = {\n");
  for (const doder_null::Case& c : doder_null::cases()) {
    std::vector<float> left, right;
    doder_null::render(c, left, right);
    std::fprintf(f, "    {\"%s\",\n", c.label);
    for (const auto* channel : {&left, &right}) {
      std::fprintf(f, "     {");
      const std::vector<float> part = doder_null::stretches(*channel);
      for (std::size_t i = 0; i < part.size(); ++i) std::fprintf(f, "%s%.7g", i ? ", " : "", part[i]);
      std::fprintf(f, "},\n");
    }
    std::fprintf(f, "    },\n");
  }
  std::fprintf(f, "};\n");
  std::fclose(f);
}

// Every case's output within -60 dB of the recording.
TEST(DoderNull, OutputNullsAgainstTheRecording) {
  if (const char* path = std::getenv("TEMBRIX_WRITE_DODER_REFERENCE")) {
    write_reference(path);
    return;
  }
  const auto& all = doder_null::cases();
  ASSERT_EQ(std::size(k_reference), all.size());
  for (std::size_t k = 0; k < all.size(); ++k) {
    SCOPED_TRACE(all[k].label);
    ASSERT_STREQ(k_reference[k].label, all[k].label);
    std::vector<float> left, right;
    doder_null::render(all[k], left, right);
    EXPECT_LT(doder_null::null_db(k_reference[k], left, right), -60.0);
  }
}

}  // namespace
