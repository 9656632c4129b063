#pragma once
// What a lane key stands for on a target: name, owner, unit, range, current value and whether
// it is stepped, with clamping, display text and the 0..1 drawing position. Built fresh on
// every call from the project; engine thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dsp {
struct ParamSpec;
}
namespace model {
struct Plugin;
struct Project;
struct Track;
}  // namespace model

namespace automation {

class TrackFinder;

struct ParamDesc {
  std::optional<std::uint64_t> index;  // a hosted plugin's parameter index
  std::string key;
  std::string name;
  std::string device;
  std::string unit;
  double min = 0;
  double max = 1;
  double value = 0;
  bool stepped = false;

  double clamp(double x) const noexcept;
  std::string format(double x) const;
  double to_norm(double x) const noexcept;
  double from_norm(double n) const noexcept;
};

// Halves away from zero.
double round_half_away(double x) noexcept;

// A track's instrument then its inserts; the master's inserts; nothing for other targets.
// `finder` as `track_of` takes it.
std::vector<const model::Plugin*> devices_of(const model::Project& project, std::string_view target,
                                             const TrackFinder* finder = nullptr);
ParamDesc spec_desc(const model::Plugin& device, const dsp::ParamSpec& spec);
ParamDesc mixer_desc(std::string key, std::string name, std::string device, std::string unit, double min,
                     double max, double value, bool stepped);

std::optional<ParamDesc> describe(const model::Project& project, std::string_view target,
                                  std::string_view key, const TrackFinder* finder = nullptr);
// The same on a target whose track was found already: `track` is the track with id `target`,
// or null for the master ("master") and for a target that names nothing.
std::optional<ParamDesc> describe_on(const model::Project& project, const model::Track* track,
                                     std::string_view target, std::string_view key,
                                     const TrackFinder* finder = nullptr);
// Everything automatable on the target, in listing order. `all` lists every synth parameter,
// not only those its patch uses.
std::vector<ParamDesc> targets_opt(const model::Project& project, std::string_view target, bool all);

}  // namespace automation
