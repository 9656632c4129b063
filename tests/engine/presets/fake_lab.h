#pragma once
// A preset lab for tests: it opens instances of a toy plugin in this process. The toy plays a
// sine for every held note (an instrument) or scales its input (an effect); its one parameter
// is its level, and its state is that level as one byte, so a preset that changes the state
// is heard and one that does not is not. A test may give it an editor driver.

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "engine/presets/preset_host.h"

namespace fake_lab {

class ToyPlugin final : public presets::LabPlugin {
 public:
  explicit ToyPlugin(bool instrument) : instrument_(instrument) {}
  bool is_instrument() const override { return instrument_; }
  util::Status process(std::span<float> left, std::span<float> right,
                       std::span<const dsp::MidiEvent> events) override {
    if (constant_output) {
      std::fill(left.begin(), left.end(), *constant_output);
      std::fill(right.begin(), right.end(), *constant_output);
      return {};
    }
    std::size_t next = 0;
    for (std::size_t i = 0; i < left.size(); ++i) {
      while (next < events.size() && events[next].offset == i) {
        const dsp::MidiEvent& e = events[next++];
        if ((e.data[0] & 0xF0) == 0x90) held_ = e.data[1];
        if ((e.data[0] & 0xF0) == 0x80 && held_ == e.data[1]) held_ = -1;
      }
      float v = 0.0F;
      if (instrument_) {
        if (held_ >= 0) {
          const double hz = 440.0 * std::pow(2.0, (held_ - 69) / 12.0);
          phase_ += hz / 48000.0;
          v = level_ * static_cast<float>(std::sin(2.0 * std::numbers::pi * phase_));
        }
        left[i] = v;
        right[i] = v;
      } else {
        left[i] *= level_;
        right[i] *= level_;
      }
    }
    if (nan_output && !left.empty()) left[0] = std::nanf("");
    return {};
  }
  void reset() override {
    held_ = -1;
    phase_ = 0;
  }
  util::Result<std::vector<float>> param_values() override { return std::vector<float>{level_}; }
  void set_param(std::uint32_t index, float value) override {
    if (index == 0) level_ = value;
  }
  util::Result<std::vector<std::uint8_t>> get_state() override {
    return std::vector<std::uint8_t>{static_cast<std::uint8_t>(std::lround(level_ * 255.0F))};
  }
  util::Status set_state(std::span<const std::uint8_t> bytes) override {
    ++states_set;
    if (!bytes.empty()) level_ = static_cast<float>(bytes[0]) / 255.0F;
    return {};
  }
  util::Result<presets::LabPrograms> programs() override { return presets::LabPrograms{}; }
  util::Status set_program(std::uint32_t) override { return util::fail(std::string("no programs")); }
  std::optional<std::string> trouble() override { return trouble_text; }
  std::shared_ptr<plugdrive::EditorDriver> editor_driver() override { return driver; }

  float level_ = 128.0F / 255.0F;  // exactly what its state byte gives back
  bool nan_output = false;
  std::optional<float> constant_output;  // every sample this value, whatever it is given
  std::optional<std::string> trouble_text;
  int states_set = 0;
  std::shared_ptr<plugdrive::EditorDriver> driver;  // none: its window cannot be driven

 private:
  bool instrument_;
  int held_ = -1;
  double phase_ = 0;
};

class ToyLab final : public presets::PresetHost {
 public:
  explicit ToyLab(std::vector<host::PluginInfo> plugins) : plugins_(std::move(plugins)) {}
  std::vector<host::PluginInfo> plugins() override { return plugins_; }
  std::optional<std::string> refused(std::string_view uid) override {
    if (std::find(skip.begin(), skip.end(), uid) != skip.end())
      return std::string("on the user's skip list ('x')");
    return std::nullopt;
  }
  util::Result<std::shared_ptr<presets::LabPlugin>> open(std::string_view uid, std::uint32_t,
                                                         double) override {
    ++opens;
    for (const host::PluginInfo& p : plugins_) {
      if (p.uid == uid) {
        last = std::make_shared<ToyPlugin>(p.is_instrument);
        return std::shared_ptr<presets::LabPlugin>(last);
      }
    }
    return util::fail(std::string("not installed"));
  }

  std::vector<std::string> skip;
  int opens = 0;
  std::shared_ptr<ToyPlugin> last;

 private:
  std::vector<host::PluginInfo> plugins_;
};

}  // namespace fake_lab
