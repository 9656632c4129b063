/*
 * Lets scripted runs steer the program through environment variables: add a plugin and crash its
 * helper, send parameter values to a panel, and report where the panel sits. Parsing and
 * formatting are kept apart from the side effects, so fx_set_pieces and panel_rect_line depend on
 * their arguments and not on the environment. The two panel hooks each hold a static flag that
 * lets them act once per process.
 */
#include "headless/demo/hooks.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "engine/dsp/processor.h"
#include "engine/engine/engine.h"
#include "engine/util/ascii.h"
#include "engine/util/utf8.h"
#include "plugins/isolated.h"

namespace app::demo {
namespace {

// Crashes the helper of every live isolated instance of the plugin: one audio round of
// silence after the countdown is set at 1.
void crash_isolated(const std::string& type) {
  for (const auto& instance : plugins::isolated::instances()) {
    if (instance->uid() != type) continue;
    instance->debug_crash_in(1);
    std::vector<float> left(64, 0.0f), right(64, 0.0f);
    dsp::BlockCtx ctx;  // stopped transport at 0, 120 bpm, 4/4, 48 kHz, no events
    instance->process(left, right, ctx);
  }
  // One pause serves all instances together, and it also passes when no instance matched.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

}  // namespace

void demo_ext_plugin(engine::Engine& engine) {
  const std::optional<std::string> type = util::env_text("TEMBRIX_DEMO_EXT");
  if (!type) return;
  std::string target;
  if (auto t = util::env_text("TEMBRIX_DEMO_EXT_TRACK")) {
    target = *t;
  } else if (const model::Project p = engine.project(); !p.tracks.empty()) {
    target = p.tracks.front().name;
  }
  commands::CmdResult added = engine.command("fx_add", {{"target", target}, {"type", *type}});
  if (!added) {
    std::fprintf(stderr, "tembrix: demo plugin: %s\n", added.error().c_str());
    return;
  }
  const nlohmann::json name = added->is_object() ? added->value("name", nlohmann::json()) : nlohmann::json();
  std::string added_type;
  if (added->is_object())
    if (auto it = added->find("type"); it != added->end() && it->is_string())
      added_type = it->get<std::string>();
  // The replace handler matters for names with invalid UTF-8, on which dump would otherwise throw.
  std::printf("demo: added %s to %s: --fx '%s'\n",
              name.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str(), target.c_str(),
              added_type.c_str());
  // Output to a pipe is usually buffered, so the flush lets a reading script see the line before
  // the crash and its pause.
  std::fflush(stdout);
  if (util::env_text("TEMBRIX_DEMO_EXT_CRASH")) crash_isolated(added_type);
}

// For "Drive = 0.5, Mix=x, =3, Tone=1e2" the result is Drive 0.5 and Tone 100. A piece is cut at
// its first "=", so "a=b=1" has the value "b=1" and is dropped.
std::vector<std::pair<std::string, double>> fx_set_pieces(std::string_view text) {
  std::vector<std::pair<std::string, double>> out;
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view piece = text.substr(0, comma);
    if (const std::size_t eq = piece.find('='); eq != std::string_view::npos) {
      const std::string_view name = util::trim_ascii(piece.substr(0, eq));
      // strtod needs a terminated string, which a view into the text does not give.
      const std::string value(util::trim_ascii(piece.substr(eq + 1)));
      char* end = nullptr;
      const double v = std::strtod(value.c_str(), &end);
      // The end pointer must reach the end of the value, which rejects "5x"; an empty value would
      // pass that test and is checked separately. isfinite drops "inf", "nan" and overflowing
      // numbers, which strtod accepts.
      if (!name.empty() && !value.empty() && end == value.c_str() + value.size() && std::isfinite(v))
        out.emplace_back(std::string(name), v);
    }
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return out;
}

void demo_fx_set(const std::function<void(const std::string& name, double value)>& send) {
  static std::atomic<bool> done{false};
  const std::optional<std::string> text = util::env_text("TEMBRIX_DEMO_FX_SET");
  // The flag is exchanged last, so a call without a text does not use up the single run.
  if (!text || text->empty() || done.exchange(true)) return;
  for (const auto& [name, value] : fx_set_pieces(*text)) send(name, value);
}

// At 1.5 pixels per point a left edge of 10.5 becomes 18.5 * 1.5 = 27.75 and is written as 27.
std::string panel_rect_line(float left, float top, float right, float bottom, float pixels_per_point) {
  const auto px = [pixels_per_point](float v) {
    return std::to_string(static_cast<long long>(v * pixels_per_point));
  };
  return "tmb-panel-rect " + px(left + 8) + " " + px(top + 8) + " " + px(right - 8) + " " + px(bottom - 8);
}

void print_panel_rect(float left, float top, float right, float bottom, float pixels_per_point) {
  static std::atomic<bool> done{false};
  if (std::getenv("TEMBRIX_DEMO_PANEL_RECT") == nullptr || done.exchange(true)) return;
  std::fprintf(stderr, "%s\n", panel_rect_line(left, top, right, bottom, pixels_per_point).c_str());
}

}  // namespace app::demo
