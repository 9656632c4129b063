#pragma once
// Compiles a track's or the master's automation lanes for the render plan, and the overlay of
// automated device values at a moment. Engine thread, under the engine lock (or the thread
// of an offline render compiling its own plan).

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/graph/automation_rt.h"
#include "engine/model/automation.h"

namespace graph {
struct PTrack;
struct Plan;
}  // namespace graph
namespace pdc {
struct LatencyInfo;
}  // namespace pdc
namespace model {
struct Plugin;
struct Track;
struct Project;
}  // namespace model

namespace engine::automation_rt {

// Whether a device (by id) has a running processor in the plan being built.
using IsLive = std::function<bool(std::string_view id)>;

// The first lane with `key`, when it plays (read on, at least one point), in samples.
std::optional<graph::automation_rt::CLane> compile_lane(const std::vector<automation::Lane>& lanes,
                                                        std::string_view key, double rate, double minimum,
                                                        double maximum);
// The lanes of `device` among `lanes`; none when no lane applies. `offset` in samples.
std::optional<graph::automation_rt::FxAuto> for_device(const std::vector<automation::Lane>& lanes,
                                                       const model::Plugin& device, double offset,
                                                       double rate);

// `compiled` is the track's plan entry with its sends, chain and delay layout already set;
// `order` holds the track ids in plan order (a send's bus is a position in it); `latency` the
// layout's latency of each live device by id (none: the instrument is taken as without).
std::shared_ptr<const graph::automation_rt::TrackAuto> for_track(const model::Track& track,
                                                                 const graph::PTrack& compiled,
                                                                 std::span<const std::string> order,
                                                                 const IsLive& live, double rate,
                                                                 const pdc::LatencyInfo* latency = nullptr);
// After the plan's master chain and delay layout are set.
std::shared_ptr<const graph::automation_rt::TrackAuto> for_master(const model::Project& project,
                                                                  const graph::Plan& plan, const IsLive& live,
                                                                  double rate);

}  // namespace engine::automation_rt
