#pragma once
// The test tone: "audio_test_tone" plays a short three-note chime through the preview voice,
// after the master, so a user can check that sound reaches the speakers. The project is not
// touched.

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string_view>
#include <vector>

#include "engine/engine/command_table.h"
#include "engine/util/cmd_result.h"

namespace commands {
struct CmdSpec;
}
namespace engine {
class Engine;
}
namespace sounds::preview {
struct Buf;
}

namespace commands::test_tone {

// audio_test_tone: plays the chime on the open output. Any thread, no lock.
commands::CmdResult audio_test_tone(engine::Engine& engine, const nlohmann::json& args);

// The chime at `rate` Hz with peak gain `gain`: 1.4 s of C5, E5 and G5 entering 0.22 s apart.
std::shared_ptr<::sounds::preview::Buf> chime(float rate, float gain);

// audio_test_tone's record.
commands::CommandList command_list();

}  // namespace commands::test_tone
