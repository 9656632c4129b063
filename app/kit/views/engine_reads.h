#pragma once
// What views read from the engine beside the project snapshot: answers that are not commands
// and change nothing. Each answers at once (a busy engine says so rather than making the frame
// wait). The application gives one each frame (app/app/view_sink.h). Main thread.

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/util/cmd_result.h"

namespace dsp::tap {
class FxTap;
}
namespace pdc {
struct LatencyInfo;
}
namespace engine {
struct ExtStatus;
}
namespace app::app {
struct MeterState;
}
namespace automation {
struct ParamDesc;
}
namespace engine {
struct LiveCopy;
}

namespace app::views {

class EngineReads {
 public:
  struct Tap {
    bool busy = false;  // the engine could not answer now: ask again next frame
    std::shared_ptr<dsp::tap::FxTap> tap;
  };
  virtual ~EngineReads() = default;
  // The metering tap of a device of the live plan, or none.
  virtual Tap fx_tap(std::string_view device_id) const = 0;
  // The delay compensation of the live plan, or none yet.
  virtual std::shared_ptr<const pdc::LatencyInfo> latency() const = 0;
  // The status of every hosted plugin by device id (none while running well), or none when
  // the host is busy.
  using ExtStatuses = std::vector<std::pair<std::string, std::optional<engine::ExtStatus>>>;
  virtual std::optional<ExtStatuses> ext_statuses() const = 0;
  // The newest meter reading of a channel (a track id or "master"), or null before the first.
  virtual const app::MeterState* meter(std::string_view channel) const {
    (void)channel;
    return nullptr;
  }
  // The whole mix's short-term loudness (LUFS) as the reference monitor measures it, or none.
  virtual std::optional<double> mix_short_term_lufs() const { return std::nullopt; }
  // The automatable parameters of a target (a track id or "master") with those of its loaded
  // hosted plugins (empty when the engine could not list them), or none without an engine.
  using ParamList = std::vector<automation::ParamDesc>;
  virtual std::optional<ParamList> automation_targets(std::string_view target) const;
  // The MIDI input ports connected at the engine's last report of its MIDI devices.
  virtual std::vector<std::string> midi_inputs() const { return {}; }
  // Brings `copy` up to the engine's live picture of the take being recorded (afresh when a new
  // take began); false without one.
  virtual bool sync_live_take(engine::LiveCopy& copy) const {
    (void)copy;
    return false;
  }
  // The reference panel (panels): the reference monitor's state (which side is heard, the
  // reference's place, how far the switch has faded), null without an engine.
  virtual nlohmann::json reference_monitor() const;
  // The export dialog's: the engine's export status (as "export_status" answers), read from the
  // export slot itself so that polling it each frame wakes no project listener; null without one.
  virtual nlohmann::json export_status() const;
  // MIDI learn's: the engine's learn state (as "midi_learn_state" answers), asked at once.
  virtual commands::CmdResult midi_learn_state() const;
  // The presets panel's: the preset check's status (as "preset_index_status" answers) and the
  // in-window browse of a plugin's own preset browser ({"plugin", "doing", "names", "page",
  // "seconds"}); none without an engine, or while no browse runs.
  virtual std::optional<nlohmann::json> preset_index_status() const;
  virtual std::optional<nlohmann::json> preset_browse_status() const;
};

}  // namespace app::views
