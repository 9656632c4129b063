// Factory programs of the track plugins, in the application and in their helpers, and the
// preset lab as the engine's plugin host hands it out.

#include "engine/host_seam/programs.h"

#include <gtest/gtest.h>

#include "plugins/presets/lab.h"
#include "tests/host/fixture.h"

namespace hosttest {
namespace {

TEST_F(HostTest, TrackPluginsListTheirProgramsAndTheHostHandsOutItsLab) {
  const std::string uid = uid_of("gain");
  build({{hosted("fx_in", uid, false), hosted("fx_iso", uid, true)}}, enginetest::constant(4800, 0.5f, 0.5f));
  for (const char* id : {"fx_in", "fx_iso"}) {
    SCOPED_TRACE(id);
    auto list = engine::programs_of(ext(id));
    ASSERT_NE(list, nullptr);
    auto programs = list->programs();
    ASSERT_TRUE(programs.ok()) << programs.error();
    EXPECT_LE(programs->names.size(), 1u);  // the test plugin keeps no program list of its own
    EXPECT_FALSE(list->set_program(99999).ok());
  }
  auto* host = dynamic_cast<plugins::Host*>(plugin_host().get());
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(engine::preset_host_of(host), host->presets());
}

}  // namespace
}  // namespace hosttest
