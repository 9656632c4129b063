#pragma once
// What views read from the engine beside the project snapshot: answers that are not commands
// and change nothing. Each answers at once (a busy engine says so rather than making the frame
// wait). The application gives one each frame (app/app/view_sink.h). Main thread.

#include <memory>
#include <string_view>

namespace dsp::tap {
class FxTap;
}
namespace pdc {
struct LatencyInfo;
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
};

}  // namespace app::views
