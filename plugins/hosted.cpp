/*
 * Lets the engine run a plugin that lives in this process. The audio calls go straight to the
 * native handle, after the block's events and transport are repacked into the native structures;
 * the control and editor calls go through the host wrapper, and their answers are turned into the
 * engine's own types. The two free converters are shared with the isolated kind of plugin, so both
 * hand out the same parameter rows and captures. A state restore can be skipped once, when
 * expect_state has announced the same bytes beforehand.
 */
#include "plugins/hosted.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <utility>

#include "engine/dsp/processor.h"
#include "native/ah.h"
#include "plugins/transport.h"

namespace plugins {

namespace {
constexpr std::size_t k_max_events = 256;  // per block; later ones are dropped
}

// `plugin_` is declared before `instrument_`, so it is already set when its info is read here; the
// parameter itself has been moved from by then. The pointer must not be null.
Hosted::Hosted(std::shared_ptr<host::Plugin> plugin)
    : plugin_(std::move(plugin)), instrument_(plugin_->info().is_instrument) {}

void Hosted::process(std::span<float> left, std::span<float> right, const dsp::BlockCtx& ctx) noexcept {
  std::array<AhMidiEvent, k_max_events> events;
  // The array has a fixed size on the stack, so a block needs no allocation for it: of 300 events
  // the first 256 are handed on and 44 are left out.
  const std::size_t n = std::min(ctx.events.size(), k_max_events);
  static_assert(sizeof(AhMidiEvent) == sizeof(dsp::MidiEvent));
  for (std::size_t i = 0; i < n; ++i) {
    const dsp::MidiEvent& e = ctx.events[i];
    events[i] = AhMidiEvent{static_cast<std::int32_t>(e.offset), {e.data[0], e.data[1], e.data[2]}, e.len};
  }
  const AhTransport t = transport(ctx);
  float* channels[2] = {left.data(), right.data()};
  // The shorter channel sets the length, and the cap at the largest int keeps the cast from going
  // negative.
  const auto frames =
      static_cast<int>(std::min<std::size_t>(std::min(left.size(), right.size()), 2147483647u));
  // The channels are passed for work in place. When the call answers 0, an instrument's buffers
  // are cleared so that their old contents are not heard; an effect's buffers are left as they
  // are.
  if (ah_plugin_process(plugin_->handle(), channels, 2, frames, events.data(), static_cast<int>(n), &t) ==
          0 &&
      instrument_) {
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
  }
}

void Hosted::reset() noexcept { ah_plugin_reset(plugin_->handle()); }

void Hosted::set_offline(bool offline) noexcept {
  ah_plugin_set_non_realtime(plugin_->handle(), offline ? 1 : 0);
}

void Hosted::set_param_rt(std::uint32_t index, double value) noexcept {
  ah_plugin_set_param(plugin_->handle(), static_cast<int>(index), static_cast<float>(value));
}

// A negative answer becomes 0 first; cast directly, -1 would read as 4294967295 samples.
std::uint32_t Hosted::latency() const noexcept {
  return static_cast<std::uint32_t>(std::max(0, ah_plugin_latency(plugin_->handle())));
}

// Rows keep the plugin's own index, which can differ from their position: if parameter 1 of 0, 1,
// 2 is not automatable, the second row has index 2.
std::vector<engine::ExtParam> to_ext_params(const std::vector<host::ParamInfo>& list) {
  std::vector<engine::ExtParam> out;
  for (const host::ParamInfo& p : list) {
    if (!p.automatable) continue;
    out.push_back(engine::ExtParam{p.index, p.name, p.value, p.default_value, p.text, p.label});
  }
  return out;
}

std::vector<engine::ExtParam> Hosted::params() { return to_ext_params(plugin_->params()); }

std::optional<double> Hosted::value_for_text(std::uint32_t index, std::string_view text) {
  const std::optional<float> v = plugin_->value_for_text(index, text);
  return v ? std::optional<double>(*v) : std::nullopt;
}

std::optional<engine::ExtStatus> Hosted::status() { return engine::ExtStatus{}; }

std::vector<std::uint8_t> Hosted::get_state() { return plugin_->get_state(); }

void Hosted::set_state(std::span<const std::uint8_t> bytes) {
  {
    std::lock_guard lock(expected_mutex_);
    // The exchange uses up the expectation whether or not it matches, so a second restore of the
    // same bytes does reach the plugin. The lock ends with this block and is not held while the
    // wrapper works.
    const std::optional<std::vector<std::uint8_t>> expected = std::exchange(expected_state_, std::nullopt);
    if (expected && std::equal(expected->begin(), expected->end(), bytes.begin(), bytes.end())) return;
  }
  plugin_->set_state(bytes);
}

void Hosted::expect_state(std::span<const std::uint8_t> bytes) {
  std::lock_guard lock(expected_mutex_);
  expected_state_.emplace(bytes.begin(), bytes.end());
}

util::Status Hosted::reload() { return util::fail(k_cannot_restart); }

void Hosted::show_editor(std::string_view title) {
  if (auto r = plugin_->show_editor(title); !r)
    std::fprintf(stderr, "tembrix: plugin window: %s\n", r.error().c_str());
}

std::shared_ptr<plugdrive::EditorDriver> Hosted::editor_driver() { return shared_from_this(); }

util::Status Hosted::open_quiet(std::string_view title) { return plugin_->editor_open_quiet(title); }

void Hosted::close_quiet() { plugin_->editor_close_quiet(); }

plugdrive::Shot to_drive_shot(host::editor::EditorShot shot,
                              std::optional<std::vector<host::editor::TextBox>> texts) {
  plugdrive::Shot out;
  out.width = shot.width;
  out.height = shot.height;
  out.points_w = shot.points_w;
  out.points_h = shot.points_h;
  out.method = std::move(shot.method);
  out.blank = shot.blank;
  out.png = std::move(shot.png);
  // Without `texts` the field keeps its default; a search that found nothing still assigns an
  // empty list.
  if (texts) {
    std::vector<plugdrive::TextBox> boxes;
    boxes.reserve(texts->size());
    for (host::editor::TextBox& b : *texts) boxes.push_back({std::move(b.text), b.x, b.y, b.w, b.h, b.conf});
    out.texts = std::move(boxes);
  }
  return out;
}

util::Result<plugdrive::Shot> Hosted::capture(bool text_wanted, double scale) {
  auto shot = plugin_->editor_capture(scale);
  if (!shot) return util::fail(shot.error());
  std::optional<std::vector<host::editor::TextBox>> texts;
  // A blank capture is not searched for text. This must come before the next step, which moves the
  // image bytes out of `shot`.
  if (text_wanted && !shot->blank) texts = host::editor::ocr_png(shot->png);
  return to_drive_shot(std::move(*shot), std::move(texts));
}

util::Result<engine::ExtPrograms> Hosted::programs() {
  host::Programs p = plugin_->programs();
  return engine::ExtPrograms{p.current, std::move(p.names)};
}

util::Status Hosted::set_program(std::uint32_t index) { return plugin_->set_program(index); }

util::Result<nlohmann::json> Hosted::input(const nlohmann::json& gesture) {
  return plugin_->editor_input(gesture);
}

util::Result<nlohmann::json> Hosted::windows() {
  nlohmann::json list = plugin_->editor_windows();
  // Indexing by name throws on a JSON array or number, so an answer that is not an object is
  // replaced first.
  if (!list.is_object()) list = nlohmann::json::object();
  list["stray"] = nlohmann::json::array();
  return list;
}

}  // namespace plugins
