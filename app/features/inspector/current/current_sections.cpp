// The chord-set browser, PROGRESSIONS and the VOICING, PLAYING and ARPEGGIATOR sections.
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "app/features/inspector/current/current_draw.h"
#include "app/features/inspector/panels/panel_kit.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/widgets.h"
#include "engine/current/library.h"
#include "engine/current/setup.h"

namespace app::inspector::current {

namespace lib = ::current::library;
using Json = nlohmann::json;

namespace {

constexpr std::array<const char*, 12> k_moods = {"happy",  "sad",       "dark",     "dreamy",
                                                 "tense",  "uplifting", "romantic", "nostalgic",
                                                 "smooth", "warm",      "euphoric", "hypnotic"};

std::vector<std::string> set_genres() {
  std::vector<std::string> out{"all"};
  std::vector<std::string> g;
  for (const lib::SetDef& s : lib::sets())
    if (std::find(g.begin(), g.end(), s.genre) == g.end()) g.push_back(s.genre);
  std::sort(g.begin(), g.end());
  out.insert(out.end(), g.begin(), g.end());
  return out;
}

bool clip_visible(Rect area, float top, float bottom) { return bottom > area.top && top < area.bottom; }

}  // namespace

void set_browser(Frame& f, Rect r) {
  CurrentView& v = f.v;
  ImDrawList* p = f.p;
  const Rect in = section_box(p, r, "CHORD SETS", k_amber);
  static const std::vector<std::string> k_genres = set_genres();
  const std::optional<std::string> mood =
      v.mood_on && v.mood < k_moods.size() ? std::optional<std::string>(k_moods[v.mood]) : std::nullopt;
  const std::optional<std::string> search = non_blank(v.set_search);
  const std::string& genre = v.genre_row < k_genres.size() ? k_genres[v.genre_row] : k_genres[0];
  const auto shown = filter_sets(lib::sets(), genre, mood, search);
  // The count right-aligned at 97, or just after the title where the title reaches past it.
  const std::string count = std::to_string(shown.size());
  const float title_end =
      r.left + 17 + pw::caps(nullptr, pw::k_left_center, "CHORD SETS", k_grey, {0, 0}).width();
  pw::caps(p, pw::k_right_center, count, k_dim,
           {std::max(r.left + 97,
                     title_end + 8 + pw::caps(nullptr, pw::k_left_center, count, k_dim, {0, 0}).width()),
            r.top + 12.5f});
  const Rect sf{r.left + 110, r.top + 3, r.left + 330, r.top + 21};
  small_search("cur_setsearch", sf, v.set_search, "Search name, genre, mood");
  const Rect close{r.right - 66, r.top + 3, r.right - 8, r.top + 21};
  float x = sf.right + 14;
  for (std::size_t i = 0; i < k_moods.size(); ++i) {
    const float cw = pw::text_width(k_moods[i], 10) + 14;
    if (x + cw > close.left - 10) break;
    const bool sel = v.mood_on && v.mood == i;
    if (text_chip(fmt::format("cur_mood{}", i), {x, r.top + 4, x + cw, r.top + 20}, k_moods[i], sel,
                  rgb(0x7d, 0x64, 0x3b))) {
      if (sel) {
        v.mood_on = false;
      } else {
        v.mood = i;
        v.mood_on = true;
      }
      v.set_scroll = 0;
    }
    x += cw + 4;
  }
  const auto cr = ::app::widgets::sense("cur_close", close);
  ::app::widgets::paint_chip(cr, "Close", false, k_amber);
  if (cr.clicked) v.browser_open = false;
  // Genres with their counts.
  const float rh = std::clamp((in.height() - 4) / static_cast<float>(k_genres.size()), 14.0f, 22.0f);
  for (std::size_t i = 0; i < k_genres.size(); ++i) {
    const Rect row{in.left, in.top + static_cast<float>(i) * rh, in.left + 120,
                   in.top + static_cast<float>(i) * rh + rh - 2};
    if (row.bottom > in.bottom) break;
    const auto resp = ::app::widgets::sense(fmt::format("cur_gen{}", i), row);
    const bool sel = i == v.genre_row || (v.genre_row >= k_genres.size() && i == 0);
    if (sel || resp.hovered)
      p->AddRectFilled({row.left, row.top}, {row.right, row.bottom},
                       ::app::widgets::col(sel ? rgb(0x62, 0x52, 0x38) : k_chip), 3);
    const std::size_t n = filter_sets(lib::sets(), k_genres[i], mood, search).size();
    pw::caps(p, pw::k_left_center, panels::kit::upper(k_genres[i]),
             sel      ? k_bright
             : n == 0 ? k_dim
                      : k_grey,
             {row.left + 8, row.center().y});
    pw::paint_text(p, pw::k_right_center, std::to_string(n), k_dim, {row.right - 8, row.center().y}, 9.5f);
    if (resp.clicked) {
      v.genre_row = i;
      v.set_scroll = 0;
    }
  }
  // The grid of set cards.
  const Rect grid{in.left + 130, in.top, in.right, in.bottom};
  if (grid.width() <= 20) return;
  const std::size_t cols = std::max<std::size_t>(1, static_cast<std::size_t>(grid.width() / 300));
  const float cw = (grid.width() - static_cast<float>(cols - 1) * 6) / static_cast<float>(cols);
  const float content = std::ceil(static_cast<float>(shown.size()) / static_cast<float>(cols)) * 70;
  wheel_scroll(grid, v.set_scroll, content);
  ImGui::PushClipRect({grid.left, grid.top}, {grid.right, grid.bottom}, true);
  for (std::size_t k = 0; k < shown.size(); ++k) {
    const lib::SetDef& s = *shown[k];
    const float l = grid.left + static_cast<float>(k % cols) * (cw + 6);
    const float t = grid.top + static_cast<float>(k / cols) * 70 - v.set_scroll;
    if (!clip_visible(grid, t, t + 64)) continue;
    const Rect card{l, t, l + cw, t + 64};
    const auto resp = ::app::widgets::sense(
        fmt::format("cur_set{}_{}", k, s.name),
        {card.left, std::max(card.top, grid.top), card.right, std::min(card.bottom, grid.bottom)});
    const bool current = lib::slug(s.name) == v.device.slug;
    p->AddRectFilled({card.left, card.top}, {card.right, card.bottom},
                     ::app::widgets::col(current        ? k_selected
                                         : resp.hovered ? k_chip_hover
                                                        : k_chip),
                     4);
    if (current) ::app::widgets::hairline_outline(p, card, ::app::widgets::col(k_amber), 4);
    const float name_w = std::min(pw::text_width(s.name, 12.5f), 510.0f);
    pw::text_clipped(p, {card.left + 9, card.top + 4, card.left + 9 + name_w, card.top + 20}, s.name,
                     k_bright, 12.5f);
    std::string moods;
    for (const std::string& m : s.moods) moods += (moods.empty() ? "" : " ") + m;
    pw::text_clipped(p, {card.left + 9 + name_w + 8, card.top + 4, card.right - 6, card.top + 20},
                     s.genre + "  ·  " + s.key.name() + "  ·  " + moods, k_dim, 9.5f);
    pw::text_clipped(p, {card.left + 9, card.top + 21, card.right - 6, card.top + 38}, s.about, k_grey,
                     10.5f);
    const lib::SetChords chords = s.chords();
    std::string names;
    for (const auto& c : chords.main) names += (names.empty() ? "" : "  ") + c.name();
    pw::text_clipped(p, {card.left + 9, card.top + 39, card.right - 6, card.bottom}, names,
                     rgb(0x86, 0xc3, 0xd2), 11);
    if (resp.clicked) send(f, "cur_browser", "current_set", {{"track", f.ctx.track}, {"set", s.name}});
    if (resp.double_clicked) v.browser_open = false;
  }
  ImGui::PopClipRect();
  // A failed pick shows in the status line only: the title row holds the search field and the
  // mood chips, which a box of its own there would cover.
}

void progressions(Frame& f, Rect r) {
  CurrentView& v = f.v;
  ImDrawList* p = f.p;
  const Rect in = section_box(p, r, "PROGRESSIONS", k_green);
  static const std::vector<std::string> k_genres = [] {
    std::vector<std::string> g{"all"};
    for (std::string& s : lib::genres()) g.push_back(std::move(s));
    return g;
  }();
  const std::string g = v.prog_genre.value_or(v.device.genre);
  const Rect sf{r.right - 200, r.top + 3, r.right - 8, r.top + 21};
  small_search("cur_progsearch", sf, v.prog_search, "Search: ii-V, royal road, sad …");
  float x = r.left + 130;
  for (const std::string& chip : k_genres) {
    const float cw = pw::text_width(chip, 10) + 14;
    if (x + cw > sf.left - 8) break;
    const bool lit = lib::norm(chip) == lib::norm(g) || (chip == "all" && g == "all");
    if (text_chip("cur_pg" + chip, {x, r.top + 4, x + cw, r.top + 20}, chip, lit, rgb(0x3c, 0x66, 0x56))) {
      v.prog_genre = chip;
      v.prog_scroll = 0;
    }
    x += cw + 4;
  }
  const std::optional<std::string> search = non_blank(v.prog_search);
  const std::optional<std::string> genre =
      search || g == "all" ? std::nullopt : std::optional<std::string>(g);
  const auto shown = filter_progressions(lib::progressions(), genre, search);
  if (shown.empty()) {
    pw::paint_text(p, pw::k_center, "No progressions match", k_dim, in.center(), 11);
    return;
  }
  // Every progression moved into the device's key (spelled as the engine spells that tonic
  // in that scale), once per key.
  const std::size_t key_id = std::min<std::size_t>(v.device.scale, 11) * 12 + v.device.key % 12;
  if (v.fitted_for != key_id) {
    theory::Key target;
    target.scale = std::min<std::size_t>(v.device.scale, 11);
    target.tonic = ::current::key_spelling(v.device.key % 12, target.scale);
    v.fitted.clear();
    for (const lib::ProgDef& pr : lib::progressions()) {
      const theory::Key fitted = ::current::fit_key(pr.key, target);
      std::string names;
      for (const auto& [chord, beats] : ::current::collect_from_chords(pr.chords, fitted))
        names += (names.empty() ? "" : "  ") + chord.name();
      v.fitted.push_back({std::move(names), fitted.name()});
    }
    v.fitted_for = key_id;
  }
  const lib::ProgDef* first = lib::progressions().data();
  const std::size_t cols = std::clamp<std::size_t>(static_cast<std::size_t>(in.width() / 420), 1, 3);
  const float cw = (in.width() - static_cast<float>(cols - 1) * 6) / static_cast<float>(cols);
  wheel_scroll(in, v.prog_scroll,
               std::ceil(static_cast<float>(shown.size()) / static_cast<float>(cols)) * 44);
  ImGui::PushClipRect({in.left, in.top}, {in.right, in.bottom}, true);
  for (std::size_t k = 0; k < shown.size(); ++k) {
    const lib::ProgDef& pr = *shown[k];
    const float l = in.left + static_cast<float>(k % cols) * (cw + 6);
    const float t = in.top + static_cast<float>(k / cols) * 44 - v.prog_scroll;
    if (!clip_visible(in, t, t + 40)) continue;
    const float rr = l + cw, m = t + 20;
    const bool playing = v.prog_playing == pr.name;
    p->AddRectFilled({l, t}, {rr, t + 40}, ::app::widgets::col(playing ? rgb(0x34, 0x4d, 0x46) : k_chip), 3);
    const float name_w = pw::text_width(pr.name, 11.5f);
    pw::text_clipped(p, {l + 8, t, rr - 84, t + 18}, pr.name, k_bright, 11.5f);
    if (name_w + 70 < rr - 84 - (l + 8)) {
      std::string label = pr.rhythm ? std::string(pr.rhythm->label) : std::string();
      std::transform(label.begin(), label.end(), label.begin(),
                     [](unsigned char c) { return std::tolower(c); });
      pw::text_clipped(p, {l + 8 + name_w + 8, t + 1, rr - 84, t + 18}, pr.numerals() + "  ·  " + label,
                       k_dim, 9.5f);
    }
    const CurrentView::FittedProgression& fitted = v.fitted[static_cast<std::size_t>(&pr - first)];
    pw::text_clipped(p, {l + 8, t + 18, rr - 84, t + 40}, fitted.chords, rgb(0x92, 0xc9, 0xb1), 11);
    // The buttons only while the play button's centre lies in the list area.
    if (!(rr - 67 >= in.left && rr - 67 <= in.right && m >= in.top && m <= in.bottom)) continue;
    const auto play = ::app::widgets::sense("cur_ppl" + pr.name, {rr - 78, m - 10, rr - 56, m + 10});
    ::app::widgets::paint_chip(play, playing ? "■" : "▶", playing, k_green);
    ::app::widgets::hover_text(play, "Hear it through the track's instrument");
    if (play.clicked) {
      if (playing) {
        send(f, "cur_prog", "current_audition", {{"track", f.ctx.track}, {"stop", true}});
        v.prog_playing.reset();
      } else {
        send(f, "cur_prog", "current_audition", {{"track", f.ctx.track}, {"progression", pr.name}});
        v.prog_playing = pr.name;
      }
    }
    const auto write = ::app::widgets::sense("cur_pw" + pr.name, {rr - 52, m - 10, rr - 6, m + 10});
    ::app::widgets::paint_chip(write, "Write", false, k_amber);
    ::app::widgets::hover_text(write, "Write " + pr.name + " to a new clip on this track, in " + fitted.key +
                                          ", after its last clip. One undo step.");
    if (write.clicked)
      send(f, "cur_prog", "current_write",
           {{"track", f.ctx.track}, {"progression", pr.name}, {"key", fitted.key}});
  }
  ImGui::PopClipRect();
  error_line(f, "cur_prog", {r.left + 130, r.top + 3}, std::max(0.0f, sf.left - 8 - (r.left + 130)));
}

namespace {

std::size_t rounded_index(double v, std::size_t hi) {
  return static_cast<std::size_t>(std::clamp(std::round(v), 0.0, static_cast<double>(hi)));
}

}  // namespace

void voicing_section(Frame& f, Rect r) {
  const Rect in = section_box(f.p, r, "VOICING", k_teal);
  const float x = in.left, y = in.top, w = in.width(), c = (w - 12) / 2;
  ImDrawList* p = f.p;
  pw::caps(p, pw::k_left_center, "STYLE", k_dim, {x, y + 4});
  static const std::vector<std::string> k_styles = {"Producer", "Close",  "Open",  "Spread",
                                                    "Drop 2",   "Drop 3", "Shell", "Quartal"};
  const std::size_t style = rounded_index(panels::param_value(f.ctx, "voicing"), 7);
  if (const auto pick =
          panels::kit::dropdown("cur_style", {x, y + 12, x + c, y + 32}, k_styles, style, k_teal, true))
    panels::set_param(f.ctx, Json{{"voicing", *pick}});
  pw::caps(p, pw::k_left_center, "BASS", k_dim, {x + c + 12, y + 4});
  static const std::string k_bass[] = {"Set", "Off", "−1", "−2"};
  const long b = std::lround(panels::param_value(f.ctx, "bass"));
  const std::uint32_t bass_sel = b < 0 ? 0 : static_cast<std::uint32_t>(std::min(b, 2L) + 1);
  if (const auto pick = panels::segmented("cur_bass", {x + c + 12, y + 12, x + 2 * c + 12, y + 32}, k_bass,
                                          bass_sel, k_teal))
    panels::set_param(f.ctx, Json{{"bass", static_cast<int>(*pick) - 1}});
  pw::caps(p, pw::k_left_center, "COMPLEXITY", k_dim, {x, y + 42});
  static const std::string k_complexity[] = {"Triad", "7th", "Set", "+1", "+2"};
  panels::param_segments(f.ctx, {x, y + 50, x + c, y + 70}, "complexity", k_complexity, k_teal);
  pw::caps(p, pw::k_left_center, "ON TOP", k_dim, {x + c + 12, y + 42});
  static const std::vector<std::string> k_tops = {"Any", "Root", "3rd", "5th", "7th", "Tension"};
  static constexpr std::array<int, 6> k_top_values = {0, 1, 3, 5, 7, 9};
  const long top = std::lround(panels::param_value(f.ctx, "top"));
  std::size_t top_sel = 0;
  for (std::size_t i = 0; i < k_top_values.size(); ++i)
    if (k_top_values[i] == top) top_sel = i;
  const Rect tr{x + c + 12, y + 50, x + c + 12 + 0.55f * c, y + 70};
  if (const auto pick = panels::kit::dropdown("cur_top", tr, k_tops, top_sel, k_teal, true))
    panels::set_param(f.ctx, Json{{"top", k_top_values[*pick]}});
  panels::param_toggle(f.ctx, {tr.right + 6, y + 50, tr.right + 6 + 0.45f * c - 6, y + 70}, "lead", "Lead",
                       k_teal);
  panels::param_knob(f.ctx, "voices", "VOICES", k_teal, value_text_set_or_number, x + w / 4, y + 86, 22);
  panels::param_knob(f.ctx, "register", "REGISTER", k_teal, value_text_register, x + 3 * w / 4, y + 86, 22);
}

void playing_section(Frame& f, Rect r) {
  const Rect in = section_box(f.p, r, "PLAYING", k_amber);
  const float x = in.left, y = in.top, w = in.width();
  pw::caps(f.p, pw::k_left_center, "STRUM", k_dim, {x, y + 4});
  static const std::string k_dirs[] = {"Up", "Down", "Alt"};
  panels::param_segments(f.ctx, {x, y + 12, x + w / 2, y + 32}, "strum_dir", k_dirs, k_amber);
  panels::param_toggle(f.ctx, {x + w / 2 + 8, y + 12, x + w, y + 32}, "latch", "Hold / latch", k_amber);
  struct Knob {
    const char* name;
    const char* label;
    panels::Formatter format;
  };
  const Knob knobs[] = {{"strum_ms", "STRUM", {}},
                        {"velocity", "VELOCITY", value_text_velocity},
                        {"accent", "ACCENT", {}},
                        {"humanize_ms", "HUMAN T", {}},
                        {"humanize_vel", "HUMAN V", {}}};
  for (std::size_t i = 0; i < std::size(knobs); ++i)
    panels::param_knob(f.ctx, knobs[i].name, knobs[i].label, k_amber, knobs[i].format,
                       x + (static_cast<float>(i) + 0.5f) * w / 5, y + 62, 24);
}

void arp_section(Frame& f, Rect r) {
  const Rect in = section_box(f.p, r, "ARPEGGIATOR", k_violet);
  const float x = in.left, y = in.top, w = in.width();
  static const std::string k_arps[] = {"Off", "Up", "Down", "Up-dn", "Rand", "Chord", "Rhythm"};
  panels::param_segments(f.ctx, {x, y + 4, x + w, y + 24}, "arp", k_arps, k_violet);
  static const std::vector<std::string> k_rates = {"1/4", "1/8", "1/8T", "1/16", "1/16T", "1/32"};
  static constexpr std::array<double, 6> k_rate_values = {1, 0.5, 1.0 / 3, 0.25, 1.0 / 6, 0.125};
  const double rate = panels::param_value(f.ctx, "arp_rate");
  std::size_t rate_sel = 3;
  for (std::size_t i = 0; i < k_rate_values.size(); ++i)
    if (std::abs(k_rate_values[i] - rate) <= 0.001) {
      rate_sel = i;
      break;
    }
  const Rect rr{x, y + 30, x + 0.3f * (w - 8), y + 50};
  if (const auto pick = panels::kit::dropdown("cur_rate", rr, k_rates, rate_sel, k_violet, true))
    panels::set_param(f.ctx, Json{{"arp_rate", k_rate_values[*pick]}});
  static const std::vector<std::string> k_patterns = [] {
    std::vector<std::string> out;
    for (const lib::Rhythm& rh : lib::RHYTHMS) out.emplace_back(rh.label);
    return out;
  }();
  // Every pick writes, the shown one too: a rhythm picked also turns the arpeggiator to Rhythm.
  const std::size_t pat = rounded_index(panels::param_value(f.ctx, "arp_pattern"), 19);
  if (const auto pick = panels::kit::dropdown("cur_pat", {rr.right + 6, y + 30, x + w, y + 50}, k_patterns,
                                              pat, k_violet, true))
    panels::set_param(f.ctx, Json{{"arp_pattern", *pick}, {"arp", 6}});
  panels::param_knob(f.ctx, "arp_octaves", "OCTAVES", k_violet, value_text_octaves, x + 0.3f * w, y + 72, 22);
  panels::param_knob(f.ctx, "arp_gate", "GATE", k_violet, value_text_percent, x + 0.7f * w, y + 72, 22);
  if (panels::param_value(f.ctx, "arp") < 0.5)
    f.p->AddRectFilled({in.left, y + 27}, {in.right, in.bottom}, ::app::widgets::col(k_section, 0x8c), 3);
}

}  // namespace app::inspector::current
