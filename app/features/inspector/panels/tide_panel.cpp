/*
 * Draws the Tide device panel each frame: a top row with preset controls, meter and view switches,
 * and below it the one view that is current. draw first brings the kept view state in line with
 * the device and reads the live values, since the painting after it uses both. header may change
 * the current view, and body then paints the result in the same frame. Preset changes go out as
 * commands, and a failed one comes back as a notice tied to the place it began. The free functions
 * build the preset listings and keep the recent list.
 */
#include "app/features/inspector/panels/tide_panel.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>

#include "app/features/inspector/panels/device_panel.h"
#include "app/features/inspector/panels/fx_panels.h"
#include "app/features/inspector/panels/panel_kit.h"
#include "app/features/inspector/panels/tide_frame.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/views/view_context.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/marks.h"
#include "app/kit/widgets/widgets.h"
#include "engine/dsp/fx_presets.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/dsp/tide/patch_state.h"
#include "engine/dsp/tide/presets.h"
#include "engine/dsp/tide/tide.h"
#include "engine/library/atomic_write.h"
#include "engine/model/plugin.h"
#include "engine/platform/folders.h"
#include "engine/util/json_depth.h"
#include "engine/util/unicode_words.h"
#include "panels/widgets.h"

namespace app::inspector::tide {

namespace pw = ::panels::widgets;
using Json = nlohmann::json;

Color osc_accent(std::size_t k) noexcept { return k == 0 ? pal::teal : k == 1 ? pal::osc2 : pal::osc3; }

std::size_t row_of(std::string_view name) { return dsp::tide::index(name).value_or(0); }

TideView new_view_state() { return TideView{}; }

// Either limit is enough: 800 by 420 is compact for its height alone. draw passes the answer on to
// header and body, so both take the same form.
bool compact_panel(Rect r) noexcept { return r.height() < 430 || r.width() < 780; }

namespace {

// Gives an empty path when there is no settings folder; draw tests for that and then neither reads
// nor writes.
std::filesystem::path recent_file() {
  const std::filesystem::path dir = platform::settings_dir();
  return dir.empty() ? dir : dir / "tide-recent.json";
}

void record_timing(FrameTiming& timing, bool playing, const StackPictureCache& cache, float ms) {
  // Below 0 means the environment has not been asked yet; the answer is kept as 0 or 1, so the
  // variable is read once per FrameTiming.
  if (timing.enabled < 0) timing.enabled = std::getenv("TEMBRIX_TIDE_TIMING") != nullptr ? 1 : 0;
  if (timing.enabled == 0 || !playing) return;
  timing.samples.push_back(ms);
  // Reports in batches of 240 frames drawn while playing, then starts afresh. With n = 240 the
  // sorted samples at 120 and 228 are printed as median and p95.
  if (timing.samples.size() < 240) return;
  std::vector<float>& s = timing.samples;
  std::sort(s.begin(), s.end());
  double sum = 0;
  for (float v : s) sum += v;
  const std::size_t n = s.size();
  std::printf(
      "tide panel: %zu frames  mean %.3f ms  median %.3f ms  p95 %.3f ms  max %.3f ms  (layers built %llu "
      "reused %llu)\n",
      n, sum / static_cast<double>(n), static_cast<double>(s[n / 2]), static_cast<double>(s[n * 95 / 100]),
      static_cast<double>(s.back()), static_cast<unsigned long long>(cache.built()),
      static_cast<unsigned long long>(cache.reused()));
  std::fflush(stdout);
  s.clear();
}

// The vector mark: a disc with a highlight and three waves that drift while the song plays.
void paint_mark(ImDrawList* p, Rect r, float phase) {
  const float cx = r.center().x, cy = r.center().y;
  const float R = std::min(r.width(), r.height()) / 2 - 0.5f;
  // The picture, over the mark's square; its waves stand still (the vector mark's drift).
  if (::app::widgets::paint_mark_picture(p, ::app::widgets::Mark::tide,
                                         {cx - R - 0.5f, cy - R - 0.5f, cx + R + 0.5f, cy + R + 0.5f}))
    return;
  p->AddCircleFilled(ImVec2(cx, cy), R, tcol(alpha(pal::teal, 12)), 32);
  p->AddCircle(ImVec2(cx, cy), R, tcol(alpha(pal::teal, 102)), 32, 1);
  p->AddCircleFilled(ImVec2(cx + 0.3f * R, cy - 0.34f * R), 0.17f * R, tcol(alpha(pal::hot, 229)));
  // This dark disc covers most of the bright one before it, shifted slightly to the left, which
  // leaves a crescent as the highlight; drawn the other way round, the bright disc would show
  // whole.
  p->AddCircleFilled(ImVec2(cx + 0.23f * R, cy - 0.37f * R), 0.15f * R, tcol(theme::rgb(0x0d, 0x26, 0x2b)));
  const float heights[3] = {0.02f, 0.24f, 0.46f};
  const int alphas[3] = {255, 183, 112};
  for (int k = 0; k < 3; ++k) {
    const float hy = heights[k] * R;
    // Half the disc's chord at that height, less 2 pixels, so that each wave ends just inside the
    // rim.
    const float g = std::sqrt(std::max(R * R - hy * hy, 0.0f)) - 2;
    ImVec2 pts[23];
    for (int i = 0; i < 23; ++i) {
      const float t = static_cast<float>(i) / 22;
      pts[i] = ImVec2(
          cx - g + 2 * g * t,
          cy + hy + std::sin((phase + 2.6f * t + 0.7f * static_cast<float>(k)) * -3.14159265f) * 0.07f * R);
    }
    p->AddPolyline(pts, 23, tcol(alpha(pal::teal, alphas[k])), 0, k == 0 ? 1.4f : 1.0f);
  }
}

const std::vector<dsp::tide::presets::Preset>& factory() { return dsp::tide::presets::all(); }

std::optional<std::size_t> factory_index(std::string_view name) {
  const auto& all = factory();
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i].name == name) return i;
  return std::nullopt;
}

// The first oscillator's wavetable of a preset's values: the whole part of a value not below 0.
std::uint64_t table_of(const dsp::ParamMap& params) {
  const auto it = params.find("osc1_table");
  // Written as a negated test so that a NaN gives 0 as well, together with zero and negative
  // values.
  if (it == params.end() || !(it->second > 0)) return 0;
  // A hand-edited file may hold any number: one past the integer range names no table either.
  return it->second >= 0x1p64 ? std::numeric_limits<std::uint64_t>::max()
                              : static_cast<std::uint64_t>(it->second);
}

}  // namespace

// Only an object with a string "id" that starts with the prefix yields a name: "preset:tide:Glass"
// gives "Glass". The text after the prefix may be empty.
std::optional<std::string> preset_name_of_id(const Json& entry) {
  constexpr std::string_view prefix = "preset:tide:";
  if (!entry.is_object()) return std::nullopt;
  const auto id = entry.find("id");
  if (id == entry.end() || !id->is_string()) return std::nullopt;
  const std::string& text = id->get_ref<const std::string&>();
  if (!text.starts_with(prefix)) return std::nullopt;
  return text.substr(prefix.size());
}

namespace {
constexpr std::size_t k_recent_max = 30;
}  // namespace

// Moves or adds the name to the front: B loaded over A, B, C gives B, A, C. `name` must not refer
// to an element of `recent`, because the erase shifts or destroys elements while the name is still
// needed.
void record_recent(std::vector<std::string>& recent, const std::string& name) {
  if (name == "Init") return;
  std::erase(recent, name);
  recent.insert(recent.begin(), name);
  if (recent.size() > k_recent_max) recent.resize(k_recent_max);
}

// One entry that is no string rejects the whole text, while an empty array is accepted and gives
// an empty list. Entries past the limit are dropped from the end, where the oldest ones stand.
std::optional<std::vector<std::string>> recent_from_text(std::string_view text) {
  const Json j = util::read_json(text);
  if (!j.is_array() || !std::all_of(j.begin(), j.end(), [](const Json& e) { return e.is_string(); }))
    return std::nullopt;
  std::vector<std::string> recent = j.get<std::vector<std::string>>();
  if (recent.size() > k_recent_max) recent.resize(k_recent_max);
  return recent;
}

// Factory presets come before the user's. `search` holds name, category, tags and description in
// lower case; user presets add the word "user", so that it is there even when they have a category
// of their own.
std::vector<PresetItem> preset_items() {
  std::vector<PresetItem> items;
  for (const auto& p : factory()) {
    PresetItem it{p.name, p.category, p.description, {}, false, {}, table_of(p.params)};
    for (const std::string& t : p.tags) it.tags += (it.tags.empty() ? "" : " ") + t;
    it.search = util::unicode_lower(p.name + " " + p.category + " " + it.tags + " " + p.description);
    items.push_back(std::move(it));
  }
  for (const fx_presets::UserPreset& u : fx_presets::list("tide")) {
    PresetItem it{
        u.name, u.category.empty() ? "user" : u.category, u.about, {}, true, {}, table_of(u.params)};
    for (const std::string& t : u.tags) it.tags += (it.tags.empty() ? "" : " ") + t;
    it.search = util::unicode_lower(u.name + " " + u.category + " " + it.tags + " " + u.about + " user");
    items.push_back(std::move(it));
  }
  return items;
}

std::vector<std::pair<std::string, std::size_t>> tag_counts(const std::vector<PresetItem>& items,
                                                            const std::vector<std::size_t>& shown,
                                                            std::string_view query) {
  const std::vector<std::string> words = util::unicode_words(query);
  std::map<std::string, std::size_t> counts;
  for (std::size_t i : shown) {
    const std::string& tags = items[i].tags;
    // Splits the space-joined tags. find gives npos at the last tag and min turns that into the
    // text's end; the test end > at skips the empty pieces that doubled spaces would make.
    for (std::size_t at = 0; at < tags.size();) {
      const std::size_t end = std::min(tags.find(' ', at), tags.size());
      if (end > at) ++counts[tags.substr(at, end - at)];
      at = end + 1;
    }
  }
  std::vector<std::pair<std::string, std::size_t>> out;
  for (auto& [tag, n] : counts)
    if (std::find(words.begin(), words.end(), util::unicode_lower(tag)) == words.end())
      out.emplace_back(tag, n);
  // The map hands the tags out in byte order and the stable sort keeps that order among equal
  // counts, so ties have a fixed order: warm 5, dark 3 and bright 3 come out as warm, bright,
  // dark.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  if (out.size() > 14) out.resize(14);
  return out;
}

std::vector<std::size_t> filter_presets(const std::vector<PresetItem>& items, std::string_view query) {
  return filtered_items(items, query, 0, {}, {});
}

// Held by shared_ptr, so that send_action can hand a weak reference to replies that may arrive
// after the panel is gone.
TidePanel::TidePanel() : view_(std::make_shared<TideView>(new_view_state())) {}

// Reparses the device state only when the device or the snapshot generation has changed, as one
// panel may be drawn for one device after another. `refreshed` forces the first run, when the
// stored id and generation mean nothing yet.
void TidePanel::refresh(Frame& f) {
  TideView& st = f.st;
  if (st.refreshed && st.device_id == f.ctx.device.id && st.snapshot_generation == f.ctx.snapshot.generation)
    return;
  const std::optional<std::string>& state = f.ctx.device.state;
  const dsp::tide::patch::State parsed =
      dsp::tide::patch::State::parse(state ? std::optional<std::string_view>(*state) : std::nullopt);
  st.preset_name = parsed.preset && !parsed.preset->empty() ? *parsed.preset : "Init";
  for (std::size_t s = 0; s < 3; ++s)
    st.user_tables[s] = s < parsed.user.size() ? parsed.user[s] : std::nullopt;
  st.device_id = f.ctx.device.id;
  st.snapshot_generation = f.ctx.snapshot.generation;
  st.refreshed = true;
}

TideLive TidePanel::live_values(Frame& f) {
  TideLive live;
  live.mods = dsp::tide::collect_mods(f.ctx.device.params);
  const bool running = panels::kit::is_live(f.ctx);
  dsp::tap::FxTap* tap = f.ctx.tap && *f.ctx.tap ? f.ctx.tap->get() : nullptr;
  float* hold = f.memory.scratch;
  // Without a tap the meters fall and only the four macros get a value, read from their parameter
  // rows into sources 15 to 18; voices, load and the other sources keep the TideLive defaults.
  // `live` still reports whether the device runs, tap or no tap.
  if (running && tap) {
    live.voices = tap->bin(dsp::tide::synth::Tide::kBinVoices);
    live.cpu = tap->bin(dsp::tide::synth::Tide::kBinLoad);
    for (std::size_t s = 0; s < k_source_count; ++s)
      live.values[s] = tap->bin(dsp::tide::synth::Tide::kBinSources + s);
    // Each peak is seen once: taken, and left at 0 for the device to raise again.
    for (std::size_t ch = 0; ch < 2; ++ch) {
      const std::size_t bin = ch == 0 ? dsp::tide::synth::Tide::kBinPeakL : dsp::tide::synth::Tide::kBinPeakR;
      // The held peak lives in the panel memory, not in this frame: it jumps up at once and falls
      // by a tenth per frame, so 1.0 followed by silence shows 0.9, 0.81 and so on.
      hold[ch] = std::max(tap->take_bin(bin), hold[ch] * 0.9f);
    }
  } else {
    for (std::size_t m = 0; m < 4; ++m)
      live.values[15 + m] = static_cast<float>(row_value(f.ctx, dsp::tide::row::macro1 + m));
    hold[0] *= 0.85f;
    hold[1] *= 0.85f;
  }
  live.live = running;
  // Rounds time down to steps of 1/20 s, so 1.27 becomes 1.25 and whatever is drawn from it
  // changes at most 20 times a second.
  live.anim_time = static_cast<float>(std::floor(f.ctx.snapshot.frame_time * 20) / 20);
  return live;
}

// `where` names the place whose notice_line shows the error. An older notice goes as soon as a new
// action is sent, and success leaves it empty. The reply captures only a weak reference: with the
// view gone, the error still reaches the status line.
void TidePanel::send_action(Frame& f, std::string where, std::string_view name, Json args) {
  std::weak_ptr<TideView> weak = view_;
  f.st.notice = {};
  f.ctx.sink.send_reporting(
      name, std::move(args),
      [weak, where = std::move(where)](views::CommandSink& sink, const commands::CmdResult& r) {
        if (r) return;
        sink.show_status(r.error(), true);
        if (auto v = weak.lock()) v->notice = {where, r.error(), 1};
      });
}

void TidePanel::notice_line(Frame& f, std::string_view where, Vec2 at) {
  if (f.st.notice.text.empty() || f.st.notice.where != where) return;
  pw::paint_text(f.p, pw::k_left_center, f.st.notice.text, pal::error, at, 10.5f);
}

void TidePanel::load_preset(Frame& f, const std::string& name, std::string where) {
  // What was auditioned stops: the track plays the loaded preset now.
  if (f.st.audition_playing) {
    f.ctx.sink.send("sound_preview_stop", Json::object());
    f.st.audition_playing = false;
  }
  f.st.audition_pending.reset();
  send_action(f, std::move(where), "synth_patch", {{"track", f.ctx.track}, {"preset", name}});
}

void TidePanel::draw(const panels::PanelCtx& ctx, Rect rect, panels::DevicePanelState& memory) {
  const auto started = std::chrono::steady_clock::now();
  Frame f{ctx, *view_, {}, memory, ImGui::GetWindowDrawList(), ctx.snapshot.frame_time};
  TideView& st = f.st;
  refresh(f);
  f.live = live_values(f);
  paint_backdrop(f.p, rect);
  const bool compact = compact_panel(rect);
  const float pad = compact ? 6 : 10, H = compact ? 28 : 36;
  header(f, rect, compact, pad, H);
  const float hb = rect.top + pad + H;
  const float sy = panels::kit::hairline_at(hb + (compact ? 3 : 6));
  f.p->AddLine(ImVec2(rect.left + pad, sy), ImVec2(rect.right - pad, sy), tcol(pal::line));
  body(f, {rect.left + pad, hb + (compact ? 7 : 12), rect.right - pad, rect.bottom - pad}, compact);
  // The dragged source follows the pointer until any button is let go.
  if (st.source_drag && (st.source_drag->x != 0 || st.source_drag->y != 0)) {
    // Drawn only where the pointer is known: off the window it has no position to follow.
    if (ImGui::IsMousePosValid()) {
      ImDrawList* fg = ImGui::GetForegroundDrawList();
      const ImVec2 m = ImGui::GetIO().MousePos;
      const Color c = source_colour(st.source_drag->source);
      // The line's colour is the kind colour as a premultiplied value with alpha 204: brighter
      // than the colour at 80 % opacity.
      fg->AddLine(ImVec2(st.source_drag->x, st.source_drag->y), m,
                  ::app::widgets::unmultiplied(c.r, c.g, c.b, 204), 1.5f);
      fg->AddCircleFilled(m, 9, tcol(alpha(c, 45)));
      caps_text(fg, pw::k_left_center, panels::kit::upper(modview::source_label(st.source_drag->source)), c,
                m.x + 12, m.y - 10, 8.8f, 1.0f);
    }
    if (any_button_released()) st.source_drag.reset();
  }
  if (st.fx_drag && any_button_released()) st.fx_drag.reset();
  // The recent list: read once, then the preset each load names goes first.
  if (!st.recent_loaded) {
    // Set before the attempt, so a missing or unreadable file isn't tried again on each frame.
    // Loading has to come before the recording below, or the file's list would replace the name
    // just added.
    st.recent_loaded = true;
    if (const auto file = recent_file(); !file.empty()) {
      std::ifstream in(file);
      if (auto read = recent_from_text(std::string(std::istreambuf_iterator<char>(in), {})))
        st.recent = std::move(*read);
    }
  }
  // The first preset seen is only the starting point and isn't recorded. Later changes of name
  // are; going to "Init" moves the starting point without touching the list, so returning from
  // "Init" to a preset puts that preset first again.
  if (!st.last_recorded) {
    st.last_recorded = st.preset_name;
  } else if (*st.last_recorded != st.preset_name) {
    st.last_recorded = st.preset_name;
    if (st.preset_name != "Init") {
      record_recent(st.recent, st.preset_name);
      st.browser_cache = "\x01";  // the listing is made again
      // The replace handler matters: by default dump throws on text that isn't valid UTF-8. A
      // failed write is ignored and the list in memory goes on.
      if (const auto file = recent_file(); !file.empty())
        (void)library::write_atomic(file,
                                    Json(st.recent).dump(-1, ' ', false, Json::error_handler_t::replace));
    }
  }
  const float ms =
      std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - started).count();
  record_timing(st.timing, ctx.snapshot.transport.playing, st.picture_cache, ms);
}

// What the header's parts share: the row's middle, its ends and height, the panel's form, and
// the widths the view switch and the mode take at most.
struct TidePanel::HeaderRow {
  float cy, L, R, H;
  bool compact, wide;
  float view_w, mode_w;
};

// The previous and next buttons and the preset's box, which opens the browser; gives the box.
Rect TidePanel::header_preset(Frame& f, const HeaderRow& k, float x, std::optional<std::size_t> found) {
  TideView& st = f.st;
  ImDrawList* p = f.p;
  const float cy = k.cy, R = k.R, view_w = k.view_w, mode_w = k.mode_w;
  const bool compact = k.compact, wide = k.wide;
  const auto& list = factory();
  const std::size_t n = list.size();
  for (int step = 0; step < 2; ++step) {
    const Rect b{x + step * 27.0f, cy - 12, x + step * 27.0f + 24, cy + 12};
    const bool clicked =
        chip_button("tide_step", fmt::format("{}\x1f{}", f.ctx.device.id, step), b,
                    step == 0 ? "\u2039" : "\u203a", false, step == 0 ? "Previous preset" : "Next preset");
    if (clicked && n > 0) {
      // Both buttons wrap around: with 5 presets, previous from index 0 gives (0 + 5 - 1) % 5 = 4.
      // Adding n before taking 1 keeps the unsigned sum from going below zero. A preset that isn't
      // a factory one has no place in the list, so either button goes to the first.
      const std::size_t to = !found ? 0 : step == 0 ? (*found + n - 1) % n : (*found + 1) % n;
      load_preset(f, list[to].name, "header");
    }
  }
  const float next_left = x + 27;
  const float available = R - (next_left + 27);
  // What the right-hand parts will need is set aside before the box gets its width. Neither
  // compact nor wide, 800 available less 470 for them and 130 more leaves 200, within 120 to 250.
  const float bw = compact ? std::clamp(available - 150, 90.0f, 260.0f)
                           : std::clamp(available - ((wide ? 300 : 70) + mode_w + 20 + view_w + 18) - 40 - 90,
                                        120.0f, 250.0f);
  const Rect pb{next_left + 29, cy - 13, next_left + 29 + bw, cy + 13};
  const bool browsing = st.view == k_browser;
  {
    const auto c = panels::sense_control("tide_preset", f.ctx.device.id, "", pb);
    p->AddRectFilled(ImVec2(pb.left, pb.top), ImVec2(pb.right, pb.bottom),
                     tcol(browsing    ? alpha(pal::teal, 30)
                          : c.hovered ? pal::fill_hot
                                      : pal::fill),
                     5);
    ::app::widgets::hairline_outline(p, pb, tcol(browsing ? alpha(pal::teal, 153) : pal::line), 5);
    pw::text_clipped(p, {pb.left + 10, pb.top, pb.right - 18, pb.bottom}, st.preset_name, pal::text,
                     compact ? 12 : 13.5f);
    const ImVec2 ch[3] = {ImVec2(pb.right - 13.5f, cy - 1.5f), ImVec2(pb.right - 10, cy + 2),
                          ImVec2(pb.right - 6.5f, cy - 1.5f)};
    p->AddPolyline(ch, 3, tcol(pal::dim), 0, 1);
    if (c.hovered)
      ::app::widgets::tooltip("Browse presets: search, favourites, audition with the arrow keys");
    if (c.clicked) {
      if (browsing) {
        close_browser(f);
      } else {
        st.view_before_browser = st.view;
        st.view = k_browser;
        st.picker_osc.reset();
      }
    }
  }
  return pb;
}

Rect TidePanel::header_star_init(Frame& f, const HeaderRow& k, const Rect& pb) {
  TideView& st = f.st;
  ImDrawList* p = f.p;
  const float cy = k.cy;
  // The favourite star and "Init".
  const Vec2 sc{pb.right + 17, cy};
  {
    const auto c =
        panels::sense_control("tide_fav", f.ctx.device.id, "", {sc.x - 11, cy - 11, sc.x + 11, cy + 11});
    const bool fav =
        std::find(st.favourites.begin(), st.favourites.end(), st.preset_name) != st.favourites.end();
    if (c.hovered) request_favourites(f);
    paint_star(p, fav, fav ? pal::macro : c.hovered ? pal::dim : pal::caption, sc, 7);
    if (c.hovered) ::app::widgets::tooltip(fav ? "Remove from favourites" : "Add to favourites");
    if (c.clicked) set_favourite(f, st.preset_name, !fav, "header");
  }
  const Rect ib{sc.x + 11 + 8, cy - 12, sc.x + 11 + 8 + 42, cy + 12};
  if (chip_button(
          "tide_init", f.ctx.device.id, ib, "Init", false,
          "Start from a blank patch: one plain oscillator, no filter, no modulation, no effects. Undo "
          "brings the old sound back."))
    send_action(f, "header", "synth_patch", {{"track", f.ctx.track}, {"init", true}});
  return ib;
}

// Lays its parts out from the right edge to the left: `e` is the left end of what is taken so far,
// and its final value tells header how much room the caption has. Reordering the blocks therefore
// reorders the row.
float TidePanel::header_switches(Frame& f, const HeaderRow& k, const Rect& ib) {
  TideView& st = f.st;
  ImDrawList* p = f.p;
  const float cy = k.cy, L = k.L, R = k.R, view_w = k.view_w, mode_w = k.mode_w;
  const bool compact = k.compact, wide = k.wide;
  // The right end: meter, voices and load, mode and the view switch.
  float* hold = f.memory.scratch;
  const float ml = R - 46;
  for (int ch = 0; ch < 2; ++ch) {
    const float t0 = ch == 0 ? cy - 9 : cy + 1, t1 = ch == 0 ? cy - 2 : cy + 8;
    p->AddRectFilled(ImVec2(ml, t0), ImVec2(R, t1), tcol(pal::well), 2);
    const float peak = hold[ch];
    // Maps -48 dB to 0 dB onto 46 pixels: a peak of 0.1 is -20 dB, hence 28/48 of the width, about
    // 27. The 1e-7 floor keeps log10 away from zero, and the clamp holds the bar inside its well.
    const float len = 46 * std::clamp((20 * std::log10(std::max(peak, 1e-7f)) + 48) / 48, 0.0f, 1.0f);
    const Color mc = peak > 0.9f ? pal::hotmeter : peak > 0.5f ? pal::hot : pal::teal;
    if (len > 0) p->AddRectFilled(ImVec2(ml, t0), ImVec2(ml + len, t1), tcol(mc), 2);
  }
  float e = ml - 12;
  // A tab's index is used as the view number, so this order must match k_mod, k_fx and k_browser.
  // The compact strip takes only the first three; there the browser opens through the preset box.
  static const std::string k_views[] = {"SYNTH", "MOD", "FX", "PRESETS"};
  // PRESETS opens the browser or, while it is open, closes it; SYNTH, MOD and FX also close
  // the wavetable picker when their view is the one already shown.
  auto open_view = [&](std::size_t k) {
    if (k == k_browser) {
      if (st.view == k_browser) {
        close_browser(f);
      } else {
        st.view_before_browser = st.view;
        st.view = k_browser;
      }
    } else {
      if (st.view == k_browser) close_browser(f);
      st.view = static_cast<std::uint8_t>(k);
    }
    // body tests the picker before MOD and FX, so one left open would hide the view just chosen.
    st.picker_osc.reset();
  };
  if (compact) {
    if (R - L > 560 && st.view != k_browser) {
      const std::size_t sel = st.view == k_mod || st.view == k_fx ? st.view : 0;
      if (auto k = tab_strip("tide_views_c", f.ctx.device.id, {e - 156, cy - 12, e, cy + 12},
                             std::span(k_views, 3), sel, {}, true))
        open_view(*k);
      e -= 166;
    }
  } else {
    if (wide) {
      const Rect cpu =
          caps_text(p, pw::k_right_center, fmt::format("{:.1f}%", f.live.cpu * 100), pal::dim, e, cy, 10, 0);
      const Rect cl = caps_text(p, pw::k_right_center, "CPU", pal::caption, cpu.left - 5, cy, 8.8f, 1.6f);
      const int count = std::clamp(static_cast<int>(row_value(f.ctx, dsp::tide::row::voices)), 1, 16);
      // The dots are placed from the right: with 8 voices dot 0 sits 42 pixels left of `last` and
      // dot 7 on it. Dots with an index below the live count are lit.
      const float last = cl.left - 17;
      for (int k = 0; k < count; ++k) {
        const float dx = last - static_cast<float>(count - 1 - k) * 6;
        p->AddCircleFilled(ImVec2(dx, cy), 2,
                           tcol(static_cast<float>(k) < f.live.voices ? pal::hot : pal::line_hot));
      }
      const Rect vl = caps_text(p, pw::k_right_center, "VOICES", pal::caption,
                                last - static_cast<float>(count - 1) * 6 - 9, cy, 8.8f, 1.6f);
      e = vl.left - 16;
    }
    static const std::string k_modes[] = {"Poly", "Mono", "Legato"};
    const std::size_t mode = static_cast<std::size_t>(
        std::max(0L, std::lround(row_value(f.ctx, static_cast<std::size_t>(dsp::tide::row::mode)))));
    if (auto k = segment_bar("tide_mode", f.ctx.device.id, {e - mode_w, cy - 11, e, cy + 11}, k_modes, mode,
                             pal::teal))
      set_param_row(f.ctx, dsp::tide::row::mode, static_cast<double>(*k));
    const float ve = e - mode_w - 20;
    const float space = ve - (ib.right + 12);
    // When wide, 140 pixels are held back for the caption that header puts after "Init"; a space
    // of 400 gives 260.
    const float vw = wide ? std::clamp(space - 140, 230.0f, 320.0f) : std::clamp(space - 8, 150.0f, view_w);
    if (auto k = tab_strip("tide_views", f.ctx.device.id, {ve - vw, cy - 12, ve, cy + 12}, k_views, st.view,
                           {}, true))
      open_view(*k);
    e = ve - vw - 18;
  }
  return e;
}

void TidePanel::header(Frame& f, Rect rect, bool compact, float pad, float H) {
  TideView& st = f.st;
  ImDrawList* p = f.p;
  const float cy = rect.top + pad + H / 2;
  const float L = rect.left + pad, R = rect.right - pad;
  const bool wide = R - L > 1180;
  const float r = compact ? 11 : 15;
  paint_mark(p, {L, cy - r, L + 2 * r, cy + r},
             f.ctx.snapshot.transport.playing ? f.live.anim_time * 0.35f : 0.0f);
  float x = L + 2 * r + 8;
  float view_w = 230, mode_w = 132;
  if (!compact && wide) {
    x = caps_text(p, pw::k_left_center, "TIDE", pal::text, x, cy, 11, 3.2f).right + 16;
    view_w = 320;
    mode_w = 168;
  }
  const auto& list = factory();
  const std::optional<std::size_t> found = factory_index(st.preset_name);
  const HeaderRow k{cy, L, R, H, compact, wide, view_w, mode_w};
  const Rect pb = header_preset(f, k, x, found);
  const Rect ib = header_star_init(f, k, pb);
  const float e = header_switches(f, k, ib);
  // The preset's caption in what is left between "Init" and the switches.
  const float cx0 = ib.right + 12;
  const float space = e - cx0;
  // The category needs more than 70 pixels, and the description follows only if over 80 remain
  // from the category's end, so a narrowing panel loses the longer text first.
  if (found && space > 70) {
    const Rect cat = caps_text(p, pw::k_left_center, panels::kit::upper(list[*found].category), pal::teal,
                               cx0, cy, 8.8f, 1.6f);
    if (e - cat.right > 80)
      panels::kit::text_ellipsized(p, {cat.right + 10, cy - H / 2, e, cy + H / 2}, list[*found].description,
                                   pal::dim, 11);
  } else if (!found && space > 90 && st.preset_name != "Init") {
    caps_text(p, pw::k_left_center, "YOUR PRESET", pal::macro, cx0, cy, 8.8f, 1.6f);
  }
  notice_line(f, "header", {cx0, cy + H / 2 + 8});
}

// The order of tests is the precedence: the browser covers an open picker, and the picker covers
// the view beneath it. `compact` reaches only the browser and the choice of synth view.
void TidePanel::body(Frame& f, Rect r, bool compact) {
  TideView& st = f.st;
  if (st.view == k_browser)
    preset_browser(f, r, compact);
  else if (st.picker_osc)
    wavetable_picker(f, r);
  else if (st.view == k_mod)
    mod_view(f, r);
  else if (st.view == k_fx)
    fx_view(f, r);
  else if (compact)
    compact_synth(f, r);
  else
    synth_view(f, r);
}

}  // namespace app::inspector::tide

namespace app::inspector::panels {

// One TidePanel is made on first use and kept in the FxPanels of this inspector, so the view, the
// recent list and drags last from frame to frame; refresh notices when the device is another one.
void tide_panel(const PanelCtx& ctx, ::panels::Rect rect, DevicePanelState& state) {
  FxPanels& all = fx_panels(ctx.inspector);
  if (!all.tide) all.tide = std::make_unique<tide::TidePanel>();
  all.tide->draw(ctx, rect, state);
}

}  // namespace app::inspector::panels
