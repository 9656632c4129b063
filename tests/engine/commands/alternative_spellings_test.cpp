// The engine answers the spellings the normaliser accepts as the canonical calls they stand for.

#include "tests/engine/commands/edits_fixture.h"

namespace edits_test {
namespace {

struct Spellings : Edits {
  std::string vox;
  void SetUp() override {
    vox = add_track("audio", "Vox");
    ok("fx_add", {{"target", "Vox"}, {"type", "compressor"}});
  }
};

TEST_F(Spellings, AlternativeNamesAndKeysRunAsTheCanonicalCall) {
  EXPECT_EQ(ok("fx_get", {{"target", "Vox"}, {"plugin", "compressor"}}),
            ok("fx_params", {{"target", "Vox"}, {"plugin", "compressor"}}));
  EXPECT_EQ(ok("fx_params", {{"track", "Vox"}, {"id", "compressor"}}),
            ok("fx_params", {{"target", "Vox"}, {"plugin", "compressor"}}));
  changes("fx_set", {{"track", "Vox"}, {"id", "compressor"}, {"params", {{"ratio", 5}}}});
  changes("track_set", {{"target", "Vox"}, {"volume_db", -3}});
}

}  // namespace
}  // namespace edits_test
