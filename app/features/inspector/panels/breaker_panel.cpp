// The Breaker panel's frame: the kit cache, the meters, the header row, the missing-kit card
// and the wide and narrow body layouts around the pads bank and the pad detail.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <variant>

#include "app/features/inspector/panels/breaker_view.h"
#include "app/features/inspector/panels/device_panel.h"
#include "app/features/inspector/panels/fx_panels.h"
#include "app/features/inspector/panels/panel_kit.h"
#include "app/features/views/app_requests.h"
#include "app/kit/shell/shell.h"
#include "app/kit/views/view_context.h"
#include "app/kit/widgets/buttons.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/widgets.h"
#include "engine/dsp/breaker/kit/kit.h"
#include "engine/dsp/breaker/kit/table.h"
#include "engine/dsp/breaker/library/installs.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"
#include "engine/model/project.h"
#include "engine/util/cmd_result.h"
#include "panels/widgets.h"

namespace app::inspector::breaker {

namespace {

namespace th = ::panels::theme;
namespace pw = ::panels::widgets;
using Json = nlohmann::json;

// Draws one frame of the panel in immediate mode. breaker_panel finds or creates the shared
// BreakerPanel, whose draw first refreshes the view's cache from the device state, then folds the
// tap's levels into the meters, and finally paints the header and one of several bodies. What is
// shown comes from the BreakerView; edits go out as named commands through act, and a failure
// comes back later as an error line. Reply handlers hold only a weak pointer to the view. The
// cache refresh has to come first, since the steps after it index the lists it sizes and read the
// kit it resolves.
constexpr Color k_panel_bg = th::rgb(0x0a, 0x0b, 0x0d);

using ::app::widgets::v2;

void hd_fill(ImDrawList* p, Rect r, Color c, float radius = 0) {
  p->AddRectFilled(v2(r.left, r.top), v2(r.right, r.bottom), th::packed(c), radius);
}

// Steps 2 to 4 of a frame: the per-note lists and the kit cache.
void refresh_cache(BreakerView& v, const model::Plugin& device, double rate, double now) {
  // Runs on the first frame, giving every note 0 to 127 a slot. The start value of -10 for
  // last_hit lies far enough in the past that follow_meters computes no flash from it.
  if (v.pad_glow.size() != 128) {
    v.pad_glow.assign(128, 0.0f);
    v.pad_gain_reduction.assign(128, 0.0f);
    v.last_hit.assign(128, -10.0);
  }
  // Read before the rebuild and stored after it, so an install that lands while the kit is being
  // resolved still shows up as a difference on the next frame.
  const std::uint64_t generation = dsp::breaker::library::install_generation();
  // Only when all of these hold is the old result kept: same state text, a rate within 0.5 Hz, an
  // age under 3 s and the same install generation. The age limit lets changes on disk that touch
  // neither the state nor the generation come through.
  if (v.cache_built && device.state == v.cached_state_text && std::abs(rate - v.cached_sample_rate) < 0.5 &&
      now - v.cached_at < 3.0 && generation == v.library_generation)
    return;
  v.breaker_state = dsp::breaker::state::State::parse(device.state);
  // Cleared before the lookup, so a state whose kit cannot be resolved leaves the panel without a
  // kit instead of showing the previous one.
  v.effective_kit.reset();
  v.kit_base.reset();
  v.any_solo = false;
  if (const auto dir = dsp::breaker::resolve_dir(v.breaker_state)) {
    // Through the process-wide cache: the 3 s rebuild reads kit.json again only when it changed.
    if (auto manifest = dsp::breaker::kit::manifest(*dir))
      v.effective_kit = dsp::breaker::kit::effective(**manifest, v.breaker_state.samples);
  }
  const auto spec = dsp::breaker::spec_for(v.breaker_state, rate);
  // Key 0 stands for "nothing to load"; draw then uses a default Status and does not ask for one.
  v.kit_load_key = spec ? spec->key() : 0;
  if (v.effective_kit) {
    v.kit_base = dsp::breaker::base(v.breaker_state, *v.effective_kit);
    for (const auto& pad : v.effective_kit->pads)
      if (pad_values(v, pad.note)[dsp::breaker::pad::solo] > 0.5) {
        v.any_solo = true;
        break;
      }
  }
  // The keys are stored even when no kit was found, so a missing kit is looked up again after 3 s
  // or on a change, not on every frame.
  v.cached_state_text = device.state;
  v.cached_sample_rate = rate;
  v.cached_at = now;
  v.library_generation = generation;
  v.cache_built = true;
}

// One frame's readings for the header. The voice count and the indicator stay 0 when the device
// has no usable tap.
struct Meters {
  float voices = 0;
  float indicator = 0;
  float peak[2] = {0, 0};  // the shown output peaks (left, right)
};

// The shown output peaks live in the device's own panel record, so that each Breaker's meter
// holds its own output (the rest of the panel memory is one record for every Breaker).
Meters follow_meters(BreakerView& v, dsp::tap::FxTap* tap, double now, panels::DevicePanelState& device) {
  // Kept between frames to reuse their memory. The assigns below zero them each time, so without a
  // tap the glow and gain reduction fade out instead of repeating old values.
  static thread_local std::vector<float> levels, reductions;
  Meters m;
  levels.assign(128, 0.0f);
  reductions.assign(128, 0.0f);
  if (tap != nullptr && tap->ring_count() >= 2) {
    // The device pushes the per-note hit levels into its first ring and the compressors'
    // per-note gain reduction into its second, 128 values a block.
    dsp::tap::read_ring_into(tap->ring(0), 128, levels);
    dsp::tap::read_ring_into(tap->ring(1), 128, reductions);
    // The output peaks since the last frame, each taken once.
    for (std::size_t ch = 0; ch < 2; ++ch)
      device.scratch[ch] = std::max(tap->take_bin(1 + ch), device.scratch[ch] * 0.88f);
    m.voices = tap->bin(3);
    m.indicator = tap->bin(4);
  }
  m.peak[0] = device.scratch[0];
  m.peak[1] = device.scratch[1];
  for (std::size_t i = 0; i < 128; ++i) {
    // Needs the 128-entry lists from refresh_cache. A larger reduction shows at once and a smaller
    // one is reached by a 10% fall per frame.
    v.pad_gain_reduction[i] = std::max(reductions[i], v.pad_gain_reduction[i] * 0.9f);
    // An audition flashes its pad for a quarter of a second: 1.0 at the hit, 0.5 after 0.125 s, 0
    // from 0.25 s on.
    const float flash = static_cast<float>(std::clamp((v.last_hit[i] - now + 0.25) * 4, 0.0, 1.0));
    // The strongest of the three wins, so the flash shows even when no level has arrived from the
    // device. The result can pass 1: a level of 1.0 gives 1.6.
    v.pad_glow[i] = std::max({levels[i] * 1.6f, flash, v.pad_glow[i] * 0.86f});
  }
  return m;
}

// Builds the header's load text; an empty string means there is nothing to show. `ready` becomes
// true only for a loaded, non-null kit, and the header uses it to pick grey over amber.
std::string load_status_text(const dsp::breaker::kit::Status& status, float indicator, bool& ready) {
  ready = false;
  char buf[96];
  if (const auto* l = std::get_if<dsp::breaker::kit::Loading>(&status)) {
    // Progress is a fraction, so 0.42 reads "LOADING 42%".
    std::snprintf(buf, sizeof buf, "LOADING %.0f%%", l->progress * 100.0);
    return buf;
  }
  if (std::holds_alternative<dsp::breaker::kit::Absent>(status)) return indicator > 0.25f ? "LOADING" : "";
  if (std::holds_alternative<dsp::breaker::kit::Failed>(status)) return "KIT FAILED TO LOAD";
  // std::get throws on any other alternative, so the checks above have to deal with every status
  // that is not Ready.
  const auto& kit = std::get<dsp::breaker::kit::Ready>(status).kit;
  if (!kit) return "";
  ready = true;
  // Sums the rrs of every layer of every pad: one pad with two layers of four counts as 8 hits.
  std::size_t hits = 0;
  for (const auto& pad : kit->pads)
    for (const auto& layer : pad.layers) hits += layer.rrs.size();
  const std::size_t mics = kit->manifest.mics.size();
  std::snprintf(buf, sizeof buf, "%.1f MB  \xc2\xb7  %zu hits  \xc2\xb7  %zu mic%s",
                static_cast<double>(kit->bytes) / 1048576.0, hits, mics, mics == 1 ? "" : "s");
  return buf;
}

}  // namespace

// Gives the right edge of the kit name box. At a width of 1000 the box takes 260 points, at 400
// the minimum of 150, unless the room runs out first. The floor of 40 points outranks the room, so
// in a very tight panel the box can still pass that limit.
float kit_name_right(const BreakerView& v, Rect inner, bool wide) {
  // The name box gives way to the kit-making controls at the right (a narrow, docked panel has
  // less room than the box's own width): it ends 10 points before them.
  const float room = kit_making_left(v, inner.right - 66, wide) - 10;
  const float nl = inner.left + 84;
  return std::max(nl + 40, std::min(nl + std::clamp(0.26f * inner.width(), 150.0f, 260.0f), room));
}

namespace {

// Lays the row out from both ends: mark, arrows, name and mix controls from the left, then meter,
// kit-making controls, load text and voices from the right. `caption_x` and `cursor` close in on
// each other, and the caption or an error gets what remains between them.
void header(Frame& f, Rect inner, const dsp::breaker::kit::Status& status, const Meters& meters) {
  BreakerView& v = f.v;
  ImDrawList* p = f.p;
  const float L = inner.left, T = inner.top, R = inner.right, W = inner.width(), cy = T + 15;
  const bool wide = W >= 760;
  const Color mark = f.ctx.device.bypass ? k_grey : k_amber;
  breaker_mark_texture(p, {L + 14 - 15, T, L + 14 + 15, T + 30}, mark);
  if (!v.kits_reply && !v.kits_in_flight) request_kits(f, false);
  // The kit list for stepping.
  const Json* installed = nullptr;
  // The reply's shape is checked before use; until a proper list is there, the arrows are drawn
  // but a click on them does nothing.
  if (v.kits_reply && v.kits_reply->is_object()) {
    const auto it = v.kits_reply->find("installed");
    if (it != v.kits_reply->end() && it->is_array()) installed = &*it;
  }
  for (int i = 0; i < 2; ++i) {
    const float x = L + 34 + 24 * i;
    const widgets::Response r = widgets::sense(i == 0 ? "bk_step0" : "bk_step1", {x, T + 3, x + 22, T + 27});
    widgets::paint_chip(r, i == 0 ? "\xe2\x80\xb9" : "\xe2\x80\xba", false, k_amber);
    widgets::hover_text(r, i == 0 ? "Previous kit" : "Next kit");
    if (!r.clicked || installed == nullptr || installed->empty()) continue;
    const std::size_t n = installed->size();
    // Stays 0 when no kit is loaded or the loaded one is not in the list, so either arrow then
    // loads the first entry. Otherwise the step wraps: with three kits, "previous" from index 0
    // gives (0 + 3 - 1) % 3 = 2.
    std::size_t next = 0;
    if (v.effective_kit)
      for (std::size_t k = 0; k < n; ++k)
        if ((*installed)[k].value("id", std::string()) == v.effective_kit->id) {
          next = i == 0 ? (k + n - 1) % n : (k + 1) % n;
          break;
        }
    const Json& entry = (*installed)[next];
    act(f, "kit", "breaker_kit_load", {{"track", f.track}, {"kit", entry.value("path", std::string())}});
  }
  // The kit name button.
  std::string name = "No kit loaded";
  // A kit that the state names but that cannot be resolved still shows its name here.
  if (v.effective_kit)
    name = v.effective_kit->name;
  else if (const auto missing = dsp::breaker::missing_kit(v.breaker_state))
    name = missing->name;
  const float room = kit_making_left(v, R - 66, wide) - 10;
  const float nl = L + 84, nr = kit_name_right(v, inner, wide);
  const Rect nb{nl, T + 3, nr, T + 27};
  const widgets::Response nresp = widgets::sense("bk_kitname", nb);
  hd_fill(p, nb,
          v.browser_open  ? th::rgb(0x4e, 0x40, 0x27)
          : nresp.hovered ? th::rgb(0x21, 0x24, 0x29)
                          : th::rgb(0x17, 0x19, 0x1d),
          3);
  widgets::hairline_outline(p, nb, th::packed(th::rgb(0x1e, 0x21, 0x26)), 3);
  // Cut with "…" where the box is narrow (docked, beside the kit-making controls).
  panels::kit::text_ellipsized(p, {nl + 9, nb.top, nr - 22, nb.bottom}, name, k_text, 12.5f);
  const float tc = nr - 11, tm = (nb.top + nb.bottom) / 2;
  p->AddTriangleFilled(v2(tc - 3.5f, tm - 1.5f), v2(tc + 3.5f, tm - 1.5f), v2(tc, tm + 2.5f),
                       th::packed(k_dim));
  widgets::hover_text(nresp, "Browse kits: installed and downloadable");
  if (nresp.clicked) {
    // The list is asked for again on opening, not on closing, so newly installed kits can appear.
    const bool was_closed = !v.browser_open;
    v.browser_open = !v.browser_open;
    if (was_closed) request_kits(f, false);
  }
  float caption_x = nr + 10;
  // Mixed/Raw and the mix.
  // The mix controls only where they fit before the kit-making controls.
  if (v.effective_kit && !v.effective_kit->mixes.empty() && nr + 10 + 242 <= room) {
    static const std::string k_modes[2] = {"Mixed", "Raw"};
    const Rect sw{nr + 10, T + 4, nr + 10 + 118, T + 26};
    // A click on the mode already in force sends nothing.
    if (const auto pick = panels::segmented("bk_rawsw", sw, k_modes, v.breaker_state.raw ? 1 : 0, k_amber);
        pick && (*pick == 1) != v.breaker_state.raw)
      act(f, "kit", "breaker_mix", {{"track", f.track}, {"raw", *pick == 1}});
    widgets::hover_text(
        widgets::sense("bk_rawsw_tip", sw),
        "Mixed: the kit as produced (pad EQ, compression, bus). Raw: the samples as recorded. "
        "Your own edits stay on top either way.");
    std::vector<std::string> mixes;
    for (const auto& m : v.effective_kit->mixes) mixes.push_back(m.name);
    std::size_t shown = 0;
    const auto find = [&](const std::optional<std::string>& n) -> std::optional<std::size_t> {
      if (!n) return std::nullopt;
      for (std::size_t i = 0; i < mixes.size(); ++i)
        if (mixes[i] == *n) return i;
      return std::nullopt;
    };
    // The mix that the resolved base reports goes first, then the one named in the state. If
    // neither name is in the kit's list, the first entry is shown.
    if (const auto a = find(v.kit_base ? v.kit_base->mix_name : std::nullopt))
      shown = *a;
    else if (const auto b = find(v.breaker_state.mix))
      shown = *b;
    const Rect dd{sw.right + 6, T + 4, sw.right + 6 + 118, T + 26};
    // Every pick is sent, the shown mix too: in Raw mode it plays that mix again.
    if (const auto pick = panels::kit::dropdown("bk_mixsel", dd, mixes, shown, k_amber, true))
      act(f, "kit", "breaker_mix", {{"track", f.track}, {"mix", mixes[*pick]}});
    // Painted after the dropdown so that it dims it; it is only paint, and the dropdown still
    // takes picks.
    if (v.breaker_state.raw)
      p->AddRectFilled(v2(dd.left + 1, dd.top + 1), v2(dd.right - 1, dd.bottom - 1),
                       widgets::unmultiplied(0x0c, 0x0d, 0x0f, 127), 3);
    caption_x = dd.right + 12;
  }
  // The output meter.
  for (int ch = 0; ch < 2; ++ch) {
    const float top = T + 6 + 10 * ch;
    const Rect bar{R - 54, top, R, top + 8};
    hd_fill(p, bar, th::rgb(0x0d, 0x0e, 0x10), 2);
    const float peak = meters.peak[ch];
    // Maps -48 to 0 dB onto the bar's width: a peak of 1.0 fills it, 0.25 is about -12 dB and
    // fills three quarters. The 1e-7 floor keeps silence away from log10(0).
    const float frac = std::clamp((20 * std::log10(std::max(peak, 1e-7f)) + 48) / 48, 0.0f, 1.0f);
    const Color c = peak > 0.7f    ? th::rgb(0xe0, 0x55, 0x45)
                    : peak > 0.35f ? th::rgb(0xd8, 0xc2, 0x4a)
                                   : th::rgb(0x4c, 0xb8, 0x7c);
    if (frac > 0) hd_fill(p, {bar.left, bar.top, bar.left + bar.width() * frac, bar.bottom}, c, 2);
  }
  // From here on `cursor` is the right edge still free; each text is right-aligned to it and then
  // moves it 14 points past its own left edge.
  float cursor = kit_making_controls(f, T, R - 66, wide);
  bool ready = false;
  const std::string load = load_status_text(status, meters.indicator, ready);
  const bool loading = std::holds_alternative<dsp::breaker::kit::Loading>(status);
  // A narrow header has room for the progress text alone, so kit size and failure text appear only
  // in the wide one.
  if (!load.empty() && (wide || loading)) {
    const Rect t = pw::paint_text(p, pw::k_right_center, load, ready ? k_grey : k_amber, {cursor, cy}, 9.5f);
    cursor = t.left - 14;
  }
  if (wide) {
    const std::string voices = std::to_string(static_cast<int>(std::lround(meters.voices))) + " VOICES";
    const Rect t = pw::paint_text(p, pw::k_right_center, voices, k_grey, {cursor, cy}, 9.5f);
    cursor = t.left - 14;
  }
  // An error from a kit action takes the place of the category and description until the next
  // "kit" action clears it.
  if (v.action_error && v.action_error->where == "kit") {
    action_error_line(f, "kit", {caption_x, T, cursor, T + 30});
  } else if (wide && v.effective_kit) {
    const Rect cap = pw::caps(p, pw::k_left_center, panels::kit::upper(v.effective_kit->category), k_amber,
                              {caption_x, cy});
    if (cursor - cap.right > 80) {
      // The kit's own description is the fallback. Raw mode replaces it with a fixed sentence, and
      // a mix replaces it only if it has a description of its own.
      std::string about = v.effective_kit->about;
      if (v.breaker_state.raw)
        about = "Raw: the samples as recorded, only the kit's level calibration.";
      else if (v.kit_base && v.kit_base->mix_name)
        for (const auto& m : v.effective_kit->mixes)
          if (m.name == *v.kit_base->mix_name && !m.about.empty()) about = m.about;
      pw::text_clipped(p, {cap.right + 10, T, cursor, T + 30}, about, k_dim, 11);
    }
  }
}

}  // namespace

namespace {

// The reply of "breaker_kits": the list becomes `kits_reply`; a failure keeps the old one.
void on_kits(const std::weak_ptr<BreakerView>& weak, views::CommandSink& sink, const commands::CmdResult& r) {
  // The view may be gone by the time the reply arrives. The flag is cleared before the error
  // check, because a failed request would otherwise block every later one.
  const auto s = weak.lock();
  if (s) s->kits_in_flight = false;
  if (!r) {
    sink.show_status(r.error(), true);
    return;
  }
  if (s) s->kits_reply = *r;
}

}  // namespace

// Allows one request at a time: a call made while another is pending is dropped, even if it asks
// for `online` and the pending one does not.
void request_kits(Frame& f, bool online) {
  BreakerView& v = f.v;
  if (v.kits_in_flight) return;
  // Set before sending, so that a reply handled inside the send call itself would still leave the
  // flag cleared.
  v.kits_in_flight = true;
  v.kits_asked_at = f.now;
  f.ctx.sink.send_reporting(
      "breaker_kits", {{"online", online}},
      [w = f.weak](views::CommandSink& sink, const commands::CmdResult& r) { on_kits(w, sink, r); });
}

// Sends a command and ties its failure to a place in the panel. Only an error from the same place
// is cleared up front. There is a single error slot, so a new failure replaces the old one
// wherever that came from.
void act(Frame& f, std::string_view where, std::string_view name, Json args) {
  if (f.v.action_error && f.v.action_error->where == where) f.v.action_error.reset();
  f.ctx.sink.send_reporting(
      name, std::move(args),
      [w = f.weak, where = std::string(where)](views::CommandSink& sink, const commands::CmdResult& r) {
        if (r) return;
        sink.show_status(r.error(), true);
        if (const auto s = w.lock()) s->action_error = BreakerView::ActionError{where, r.error()};
      });
}

void action_error_line(Frame& f, std::string_view where, Rect r) {
  if (!f.v.action_error || f.v.action_error->where != where) return;
  pw::text_clipped(f.p, r, f.v.action_error->text, th::k_error, 10.5f);
}

// Sends only the parts that were given: a null `set`, a false `reset` or an absent gesture leaves
// its key out. Gesture 7 is sent as "ui-7". Failures show under "detail".
void send_pad(Frame& f, std::uint8_t note, Json set, std::optional<std::uint64_t> gesture, bool reset) {
  Json args{{"track", f.track}, {"pad", note}};
  if (!set.is_null()) args["set"] = std::move(set);
  if (reset) args["reset"] = true;
  if (gesture) args["gesture"] = "ui-" + std::to_string(*gesture);
  act(f, "detail", "breaker_pad_set", std::move(args));
}

void audition(Frame& f, std::uint8_t note, double velocity, std::optional<int> hit, std::string_view where) {
  Json args{{"track", f.track}, {"pad", note}, {"velocity", velocity}};
  if (hit) args["hit"] = *hit;
  // Stamped when the command is sent, so the pad flashes without waiting for the device's levels.
  // The note must be below 128, and the size check covers a call before the first cache refresh.
  if (f.v.last_hit.size() == 128) f.v.last_hit[note] = f.now;
  act(f, where, "breaker_audition", std::move(args));
}

// Shared ownership lets command replies hold a weak pointer and find out whether the panel still
// exists.
BreakerPanel::BreakerPanel() : v_(std::make_shared<BreakerView>()) {}

void BreakerPanel::draw(const panels::PanelCtx& ctx, Rect rect, panels::DevicePanelState& state) {
  BreakerView& v = *v_;
  const double now = ctx.snapshot.frame_time;
  v.now = now;
  ImDrawList* p = ImGui::GetWindowDrawList();
  Frame f{ctx, v, p, std::string(ctx.track), now, v_, nullptr};
  // Both the outer pointer and the handle it points to may be empty; the rest of the frame then
  // works with a null tap.
  dsp::tap::FxTap* tap = ctx.tap != nullptr && *ctx.tap ? ctx.tap->get() : nullptr;
  // A tap rate of 1000 or less does not count as a real rate, and the project's rate is used
  // instead.
  const double rate =
      tap != nullptr && tap->sample_rate() > 1000 ? tap->sample_rate() : ctx.snapshot.project.sample_rate;
  refresh_cache(v, ctx.device, rate, now);
  const Meters meters = follow_meters(v, tap, now, state);
  // Keeps frames coming until the glow has faded. From 1.0, at 0.86 a frame, that takes about 31
  // frames.
  if (std::any_of(v.pad_glow.begin(), v.pad_glow.end(), [](float g) { return g > 0.01f; }))
    ctx.sink.request_repaint();
  const dsp::breaker::kit::Status status =
      v.kit_load_key != 0 ? dsp::breaker::kit::status(v.kit_load_key) : dsp::breaker::kit::Status{};
  // The frame's loaded kit stays null unless the status is Ready, so drawing code must expect null
  // while a load is still running.
  if (const auto* ready = std::get_if<dsp::breaker::kit::Ready>(&status)) f.loaded = ready->kit;
  hd_fill(p, rect, k_panel_bg);
  const Rect inner{rect.left + 8, rect.top + 8, rect.right - 8, rect.bottom - 8};
  const float L = inner.left, T = inner.top, R = inner.right, B = inner.bottom, W = inner.width();
  poll_kit_making(f);
  header(f, inner, status, meters);
  const Rect body{L, T + 36, R, B};
  // Without a kit the body is a hint, the browser or the missing-kit card. An open browser wins
  // over the card, and the hint appears only when narrow, with the browser closed and no missing
  // kit to name.
  if (!v.effective_kit) {
    const auto missing = dsp::breaker::missing_kit(v.breaker_state);
    if (W < 760 && !v.browser_open && !missing) {
      // Docked, the browser opens from the kit name (its click sets browser_open).
      pw::paint_text(p, pw::k_center, "Pick a kit: click the kit name above", k_dim, body.center(), 12);
    } else if (!missing || v.browser_open) {
      kit_browser(f, body, "");
    } else {
      // Reached only when `missing` holds a value, which makes the dereference valid.
      missing_kit_card(f, body, W, *missing);
    }
    return;
  }
  const auto& pads = v.effective_kit->pads;
  // The selected pad: kept while the kit has it, else note 36, else the first pad.
  std::optional<std::uint8_t> sel;
  const auto has = [&](std::uint8_t n) {
    return std::any_of(pads.begin(), pads.end(), [n](const auto& pd) { return pd.note == n; });
  };
  if (v.selected_pad && has(*v.selected_pad))
    sel = v.selected_pad;
  else if (has(36))
    sel = 36;
  else if (!pads.empty())
    sel = pads.front().note;
  // Written back so that a selection the new kit does not have is replaced for later frames too.
  v.selected_pad = sel;
  v.published_pad.reset();
  std::string sel_name;
  if (sel)
    for (const auto& pd : pads)
      if (pd.note == *sel) sel_name = pd.name;
  if (sel) v.published_pad = PublishedPad{f.track, sel_name, *sel, now};
  // The selected pad is the sound browser's drop target while the panel is drawn, and for half a
  // second after it no longer is.
  if (v.published_pad && ctx.requests != nullptr)
    ctx.requests->note_pad_touched(v.published_pad->track, v.published_pad->note, v.published_pad->name);
  // For a kit with no pads the calls below still get a note, 36, though no pad carries it.
  const std::uint8_t note = sel.value_or(36);
  const std::size_t mics = v.effective_kit->mics.size();
  if (W >= 760) {
    // The left column takes 40% of the width within 380 to 600 points: 400 at a width of 1000, but
    // 380 at 760, where 40% would be 304.
    const float M = L + std::clamp(0.4f * W, 380.0f, 600.0f);
    // Worked up from the bottom edge: 250 for the bus card and an 8-point gap, plus 132 and
    // another gap for the mixer if there are two or more mics. With two mics P is B - 398, and the
    // mixer starts at B - 132.
    const float P = mics < 2 ? B - 250 - 8 : B - 250 - 132 - 16;
    pads_bank(f, {L, T + 36, M, P}, pads, note);
    kit_bus_card(f, {L, P + 8, M, P + 8 + 250});
    if (mics >= 2) mic_mixer_card(f, {L, P + 8 + 250 + 8, M, B});
    const Rect right{M + 8, T + 36, R, B};
    if (v.browser_open)
      kit_browser(f, right, v.effective_kit->id);
    else
      pad_detail(f, right, pads, note);
    return;
  }
  // Docked: the browser takes the whole body while it is open.
  if (v.browser_open) {
    kit_browser(f, body, v.effective_kit->id);
    return;
  }
  const float h = B - (T + 36);
  // The bank takes 56% of the width but at most 1.5 times its height: 280 points at W 500 and h
  // 300, 240 when h is only 160.
  const float pr = L + std::min(0.56f * W, 1.5f * h);
  pads_bank(f, {L, T + 36, pr, B}, pads, note);
  const float X = pr + 8;
  pw::text_clipped(p, {X, T + 36, R, T + 54}, sel_name, k_text, 12.5f);
  // Both lines share one rectangle. They cannot overlap, because the single stored error matches
  // at most one of the two places.
  action_error_line(f, "pads", {X, B - 34, R, B - 18});
  action_error_line(f, "detail", {X, B - 34, R, B - 18});
  // The knobs shrink with the height to fit three rows: h = 240 gives about 28.7 points, while h =
  // 200 gives 15.3 and is raised to 18.
  const float k = std::clamp((h - 24 - 114 - 16) / 3, 18.0f, 32.0f), row = k + 34;
  float y = T + 60;
  pad_knob_row(f, {X, y, R, y + row}, note,
               {{dsp::breaker::pad::tune_st, "TUNE"}, {dsp::breaker::pad::decay_ms, "DECAY"}}, k, k_amber);
  y += row + 4;
  pad_knob_row(f, {X, y, R, y + row}, note,
               {{dsp::breaker::pad::level_db, "LEVEL"}, {dsp::breaker::pad::drive, "DRIVE"}}, k, k_amber);
  y += row + 4;
  // The third row is dropped if it would reach the caption below. At h = 200 it would need to end
  // at T + 238, past the bottom at T + 236; at h = 240 it fits.
  if (y + row + 14 < B) kit_knob_row(f, {X, y, R, y + row}, {{"glue", "GLUE"}, {"room", "ROOM"}}, k);
  pw::caps(p, pw::k_center, "EXPAND FOR THE FULL KIT", k_grey, {(X + R) / 2, B - 6});
}

}  // namespace app::inspector::breaker

namespace app::inspector::panels {

// The panel is created on first use and then kept with the inspector's other panels, so its view
// lasts between frames. `state` is passed in on each call and carries the peaks of the device
// being drawn.
void breaker_panel(const PanelCtx& ctx, ::panels::Rect rect, DevicePanelState& state) {
  FxPanels& all = fx_panels(ctx.inspector);
  if (!all.breaker) all.breaker = std::make_unique<breaker::BreakerPanel>();
  all.breaker->draw(ctx, rect, state);
}

}  // namespace app::inspector::panels
