#pragma once
// Made-up but deterministic content of the demo and screenshot modes: the audio of the
// made-up live-recording inputs, the warp marker moves the demo makes, and the sample share
// links of the cloud panel with their waveform previews. Same inputs, same data.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace app::capture {

struct DemoInput {
  std::string name;
  std::vector<float> samples;  // mono, 6.5 s at max(rate, 8000)
  bool operator==(const DemoInput&) const = default;
};
std::vector<DemoInput> demo_input_audio(const std::vector<std::string>& names, double rate);

// A warp marker moved from one timeline time to another, seconds.
struct WarpMove {
  double from = 0;
  double to = 0;
};
// The moves of markers 3, 6 and 9 of `marker_times` (those that exist), in that order.
std::vector<WarpMove> demo_warp_markers(const std::vector<double>& marker_times);

struct FixtureLink {
  std::string id;
  std::string url;
  std::string title;
  std::uint32_t seconds = 0;
  bool download = false;
  std::uint32_t opens = 0;
  std::vector<std::uint8_t> preview;  // 600 columns
};
// One sample link: the share page of `id` under `share_base` ("<base>/s/?l=<id>") with the
// preview of variation `v`.
FixtureLink cloud_fixture_link(const std::string& share_base, std::string_view id, std::string_view title,
                               std::uint32_t opens, bool download, std::uint32_t v, std::uint32_t seconds);
// The three sample links; `share_base` is the cloud service's share-link address.
std::vector<FixtureLink> fixture_links(const std::string& share_base);
std::vector<std::uint8_t> fixture_preview(std::uint32_t seed);

}  // namespace app::capture
