// The Videz preset browser: factory and user presets as cards, narrowed by search words, a
// category row, a tag chip and favourites; a click loads (and auditions) a preset, SAVE keeps
// the current sound as a user preset, and stars go to a small text file of names.
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/features/inspector/panels/param_widgets.h"
#include "app/features/inspector/panels/videz_panel.h"
#include "app/kit/widgets/draw.h"
#include "engine/dsp/fx_presets.h"
#include "engine/dsp/videz/presets.h"
#include "engine/library/atomic_write.h"
#include "engine/model/plugin.h"
#include "engine/util/ascii.h"
#include "panels/widgets.h"

namespace app::inspector::videz {

namespace pw = ::panels::widgets;
namespace theme = ::panels::theme;
namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

using ::app::widgets::v2;

fs::path vb_favourites_file() { return fx_presets::dir("videz").parent_path() / "videz-favourites.txt"; }

struct VbRow {
  std::string name, about, category;
  const std::vector<std::string>* tags = nullptr;
  bool user = false;
};

bool vb_favourite(const std::vector<std::string>& favs, const std::string& name) {
  return std::find(favs.begin(), favs.end(), name) != favs.end();
}

// A one-line field in the browser's 11.5-point type, over the rectangle.
bool vb_text_field(const char* id, Rect r, std::string& text, const char* hint) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const float scale = window->FontWindowScale;
  if (ImGui::GetFontSize() > 0) ImGui::SetWindowFontScale(scale * 11.5f / ImGui::GetFontSize());
  ImGui::SetCursorScreenPos(v2(r.left, r.top));
  ImGui::PushItemWidth(r.width());
  ImGui::PushStyleColor(ImGuiCol_FrameBg, rgba(k_well));
  ImGui::PushStyleVar(
      ImGuiStyleVar_FramePadding,
      ImVec2(ImGui::GetStyle().FramePadding.x, std::max((r.height() - ImGui::GetFontSize()) / 2, 0.0f)));
  const bool changed = ImGui::InputTextWithHint(id, hint, &text);
  ImGui::PopStyleVar();
  ImGui::PopStyleColor();
  ImGui::PopItemWidth();
  ImGui::SetWindowFontScale(scale);
  return changed;
}

}  // namespace

std::vector<std::string>& load_favourites(VidezView& v) {
  if (!v.favourites) {
    std::ifstream in(vb_favourites_file(), std::ios::binary);
    std::stringstream text;
    if (in) text << in.rdbuf();
    v.favourites = favourite_lines(text.str());
  }
  return *v.favourites;
}

void save_favourites(const VidezView& v) {
  if (!v.favourites) return;
  const fs::path file = vb_favourites_file();
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  std::string text;
  for (std::size_t i = 0; i < v.favourites->size(); ++i) {
    if (i > 0) text += '\n';
    text += (*v.favourites)[i];
  }
  // Whole or not at all: a crash mid-write never leaves half a list.
  (void)library::write_atomic(file, text);
}

namespace {

// The browser's header: the search field, the close, audition and favourites-only chips and,
// when wide enough, saving the current sound under a name.
void browser_header(Frame& f, Rect r) {
  VidezView& v = f.v;
  const float x0 = r.left, y0 = r.top, x1 = r.right;
  vb_text_field("##rt_search", {x0 + 96, y0 + 4, x0 + 336, y0 + 24}, v.search, "Search names, tags, sounds");
  const std::string_view dev = f.ctx.device.id;
  if (lamp_toggle("rt_close", dev, "", {x1 - 72, y0 + 4, x1 - 10, y0 + 24}, "Close", false, k_accent).clicked)
    v.browser_open = false;
  if (lamp_toggle("rt_aud", dev, "", {x1 - 176, y0 + 4, x1 - 80, y0 + 24}, "AUDITION", *v.audition, k_amber,
                  "Play a short phrase of each preset as you pick it")
          .clicked)
    v.audition = !*v.audition;
  if (lamp_toggle("rt_onlyfav", dev, "", {x1 - 274, y0 + 4, x1 - 184, y0 + 24}, "\u2605 ONLY",
                  v.only_favourites, k_amber)
          .clicked)
    v.only_favourites = !v.only_favourites;
  if (x1 - x0 > 980) {
    vb_text_field("##rt_savename", {x1 - 524, y0 + 4, x1 - 354, y0 + 24}, v.save_name, "Name your sound");
    if (lamp_toggle("rt_save", dev, "", {x1 - 350, y0 + 4, x1 - 284, y0 + 24}, "SAVE", false, k_green,
                    "Save the current sound as a user preset, available in every project")
            .clicked) {
      const std::string name(util::trim_ascii(v.save_name));
      if (!name.empty()) {
        send_action(f, "rt_save", "videz_preset_save", Json{{"track", f.ctx.track}, {"name", name}});
        v.save_name.clear();
        v.category = 2;  // the saved sound arrives under "user"
        v.scroll = 0;
      }
    }
  }
}

// The category column with its counts (before the category filter); a click picks one.
void category_column(Frame& f, Rect I, const std::vector<const VbRow*>& kept,
                     const std::vector<std::string>& favs) {
  ImDrawList* p = f.p;
  VidezView& v = f.v;
  const std::string_view dev = f.ctx.device.id;
  const float h = std::clamp((I.height() - 4) / 14, 16.0f, 28.0f);
  for (std::size_t i = 0; i < k_categories.size(); ++i) {
    const Rect c{I.left, I.top + static_cast<float>(i) * h, I.left + 150,
                 I.top + static_cast<float>(i) * h + h - 3};
    if (c.bottom > I.bottom) break;
    const panels::Control ctl = panels::sense_control("rt_cat", dev, std::to_string(i), c);
    std::size_t count = 0;
    for (const VbRow* row : kept)
      count += i == 0   ? 1
               : i == 1 ? (vb_favourite(favs, row->name) ? 1 : 0)
                        : (row->category == k_categories[i] ? 1 : 0);
    if (i == v.category) {
      p->AddRectFilled(v2(c.left, c.top), v2(c.right, c.bottom), rgba(rgb(0x66, 0x31, 0x22)), 4);
      p->AddRectFilled(v2(c.left, c.top), v2(c.left + 3, c.bottom), rgba(k_accent), 1);
    } else if (ctl.hovered) {
      p->AddRectFilled(v2(c.left, c.top), v2(c.right, c.bottom), rgba(k_hover), 4);
    }
    const float cy = (c.top + c.bottom) / 2;
    pw::caps_as_given(p, pw::k_left_center, k_categories[i],
                      i == v.category ? k_bright
                      : count == 0    ? k_dim
                                      : k_caption,
                      {c.left + 10, cy});
    pw::paint_text(p, pw::k_right_center, std::to_string(count), k_dim, {c.left + 142, cy}, 9.5f,
                   theme::Face::mono);
    if (ctl.clicked) {
      v.category = i;
      v.scroll = 0;
      v.tag_filter.reset();
    }
  }
}

// The tag row: the cards' tags by count; a click filters by one, the lit one's cross clears it.
void tag_row(Frame& f, Rect I, const std::vector<const VbRow*>& cards) {
  ImDrawList* p = f.p;
  VidezView& v = f.v;
  const std::string_view dev = f.ctx.device.id;
  std::map<std::string, int> tag_count;
  for (const VbRow* row : cards)
    for (const std::string& t : *row->tags) ++tag_count[t];
  std::vector<std::pair<std::string, int>> tags(tag_count.begin(), tag_count.end());
  std::stable_sort(tags.begin(), tags.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  float tx = I.left + 162;
  if (v.tag_filter) {
    const std::string caption = *v.tag_filter + "  \u00d7";
    const float w = pw::text_width(caption, 10.5f) + 30;
    if (lamp_toggle("rt_tag_on", dev, "", {tx, I.top, tx + w, I.top + 20}, caption, true, k_accent).clicked)
      v.tag_filter.reset();
    tx += w + 6;
  }
  std::optional<std::string> pick_tag;
  int drawn = 0;
  for (const auto& [tag, count] : tags) {
    if (drawn >= 24) break;
    if (v.tag_filter && tag == *v.tag_filter) continue;
    const float w = pw::text_width(tag, 10.5f) + 16;
    if (tx + w > I.right) break;
    const Rect c{tx, I.top, tx + w, I.top + 20};
    const panels::Control ctl = panels::sense_control("rt_tag", dev, tag, c);
    p->AddRectFilled(v2(c.left, c.top), v2(c.right, c.bottom), rgba(ctl.hovered ? k_hover : k_well), 10);
    ::app::widgets::hairline_outline(p, c, rgba(k_outline), 10);
    pw::paint_text(p, pw::k_center, tag, ctl.hovered ? k_bright : k_caption,
                   {(c.left + c.right) / 2, (c.top + c.bottom) / 2}, 10.5f);
    if (ctl.clicked) pick_tag = tag;
    tx += w + 5;
    ++drawn;
  }
  if (pick_tag) {
    v.tag_filter = pick_tag;
    v.scroll = 0;
  }
}

// The grid of cards, scrolled by the wheel: a click loads a preset (and auditions it), a
// double click also closes the browser. The name whose star was clicked.
std::optional<std::string> card_grid(Frame& f, Rect I, const std::vector<const VbRow*>& cards,
                                     const std::vector<std::string>& favs, const std::string& current) {
  ImDrawList* p = f.p;
  VidezView& v = f.v;
  const std::string_view dev = f.ctx.device.id;
  const Rect G{I.left + 162, I.top + 28, I.right, I.bottom};
  const int cols = std::max(1, static_cast<int>(std::floor(G.width() / 250)));
  const float pitch = (G.width() - 6) / static_cast<float>(cols);
  if (ImGui::IsMouseHoveringRect(v2(G.left, G.top), v2(G.right, G.bottom)))
    v.scroll -= ImGui::GetIO().MouseWheel * 48;
  const int card_rows = (static_cast<int>(cards.size()) + cols - 1) / cols;
  const float E = static_cast<float>(card_rows) * 48 - G.height();
  v.scroll = E > 0 ? std::clamp(v.scroll, 0.0f, E) : std::clamp(v.scroll, E, 0.0f);
  std::optional<std::string> star;
  p->PushClipRect(v2(G.left, G.top), v2(G.right, G.bottom), true);
  ImGui::PushClipRect(v2(G.left, G.top), v2(G.right, G.bottom), true);
  for (std::size_t k = 0; k < cards.size(); ++k) {
    const VbRow& row = *cards[k];
    const float x = G.left + static_cast<float>(k % static_cast<std::size_t>(cols)) * pitch;
    const float y = G.top + static_cast<float>(k / static_cast<std::size_t>(cols)) * 48 - v.scroll;
    if (y + 43 < G.top || y > G.bottom) continue;
    const float x2 = x + pitch - 6;
    const Rect sr{x2 - 24, y + 4, x2 - 4, y + 22};
    const panels::Control st = panels::sense_control("rt_star", dev, row.name, sr);
    const panels::Control c =
        panels::sense_control("rt_pre", dev, row.name + (row.user ? "\x1fu" : "\x1f"), {x, y, x2, y + 43});
    const bool is_current = row.name == current;
    p->AddRectFilled(v2(x, y), v2(x2, y + 43),
                     rgba(is_current  ? rgb(0x59, 0x2d, 0x20)
                          : c.hovered ? k_hover
                                      : k_well),
                     5);
    ::app::widgets::hairline_outline(p, {x, y, x2, y + 43}, rgba(is_current ? k_accent : k_outline), 5);
    const bool fav = vb_favourite(favs, row.name);
    pw::paint_text(p, pw::k_center, fav ? "\u2605" : "\u2606",
                   fav          ? k_amber
                   : st.hovered ? k_caption
                                : k_dim,
                   {(sr.left + sr.right) / 2, (sr.top + sr.bottom) / 2}, 12);
    pw::text_clipped(p, {x + 10, y + 3, x2 - 28, y + 20}, row.name, k_bright, 12);
    const std::string about = row.user && row.about.empty() ? "your preset" : row.about;
    pw::text_clipped(p, {x + 10, y + 19, x2 - 8, y + 32}, about, row.user ? k_green : k_caption, 9.5f);
    std::string third = row.category + "  \u00b7  ";
    for (std::size_t t = 0; t < std::min<std::size_t>(4, row.tags->size()); ++t)
      third += (t > 0 ? " \u00b7 " : "") + (*row.tags)[t];
    pw::text_clipped(p, {x + 10, y + 31, x2 - 8, y + 43}, third, k_dim, 8.5f);
    if (st.clicked) {
      star = row.name;
    } else if (c.clicked && !st.hovered) {
      send_action(f, "rt_pre", "videz_patch",
                  Json{{"track", f.ctx.track}, {"preset", row.name}, {"from", "panel"}});
      if (*v.audition) send_action(f, "rt_pre", "videz_audition", Json{{"preset", row.name}});
    }
    if (c.double_clicked && !st.hovered) v.browser_open = false;
  }
  ImGui::PopClipRect();
  p->PopClipRect();
  return star;
}

}  // namespace

void preset_browser(Frame& f, Rect r, const std::string& current) {
  ImDrawList* p = f.p;
  VidezView& v = f.v;
  const float x0 = r.left, y0 = r.top;
  if (!v.audition) v.audition = true;
  const Rect I = section_box(p, r, "PRESETS", k_accent);
  const std::string search_before = v.search;
  browser_header(f, r);
  std::vector<std::string>& favs = load_favourites(v);
  // The rows: user presets first, then the factory ones, each passing the search words.
  const std::vector<std::string> words = search_words(v.search);
  const std::vector<fx_presets::UserPreset> users = fx_presets::list("videz");
  static const std::string k_user = "user";
  std::vector<VbRow> rows;
  for (const fx_presets::UserPreset& u : users)
    if (user_preset_matches(words, u)) rows.push_back({u.name, u.about, k_user, &u.tags, true});
  for (const dsp::videz::presets::Preset& pr : dsp::videz::presets::all())
    if (factory_preset_matches(words, pr)) rows.push_back({pr.name, pr.about, pr.category, &pr.tags, false});
  std::vector<const VbRow*> kept;
  for (const VbRow& row : rows) {
    if (v.tag_filter && std::find(row.tags->begin(), row.tags->end(), *v.tag_filter) == row.tags->end())
      continue;
    if (v.only_favourites && !vb_favourite(favs, row.name)) continue;
    kept.push_back(&row);
  }
  std::vector<const VbRow*> cards;
  for (const VbRow* row : kept)
    if (tab_filter(v.category, favs, k_categories, row->name, row->category)) cards.push_back(row);
  category_column(f, I, kept, favs);
  if (v.search != search_before) v.scroll = 0;
  tag_row(f, I, cards);
  const std::optional<std::string> star = card_grid(f, I, cards, favs, current);
  pw::caps(p, pw::k_left_center, fmt::format("{} SHOWN", cards.size()), k_dim, {x0 + 348, y0 + 14});
  if (star) {
    auto it = std::find(favs.begin(), favs.end(), *star);
    if (it != favs.end())
      favs.erase(it);
    else
      favs.push_back(*star);
    save_favourites(v);
  }
}

}  // namespace app::inspector::videz
