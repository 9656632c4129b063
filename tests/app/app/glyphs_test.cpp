// The font atlas holds every character of the texts the interface draws: labels, menus, key
// caps, hints and the value texts of the formatters over their ranges.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <string>
#include <vector>

#include "app/app/hints.h"
#include "app/app/sounds/whats_new.h"
#include "app/features/arrange/track_selection.h"
#include "engine/automation/param_desc.h"
#include "engine/engine/engine.h"
#include "panels/fonts.h"
#include "panels/format.h"
#include "panels/theme.h"
#include "panels/widgets.h"
#include "tests/app/headless_ui.h"
#include "ui/actions/actions.h"
#include "ui/actions/entries.h"
#include "ui/actions/menu.h"

namespace {

// The characters of `text` that `face` cannot draw (as code points).
std::vector<unsigned> missing_glyphs(const std::string& text, panels::theme::Face face) {
  const ImFont* font = panels::theme::font(face);
  std::vector<unsigned> missing;
  const char* s = text.c_str();
  const char* end = s + text.size();
  while (s < end) {
    unsigned c = 0;
    const int n = ImTextCharFromUtf8(&c, s, end);
    if (n <= 0) break;
    s += n;
    if (c >= 0x20 && font->FindGlyphNoFallback(static_cast<ImWchar>(c)) == nullptr) missing.push_back(c);
  }
  return missing;
}

TEST(Glyphs, EveryDrawnTextHasItsGlyphs) {
  test_app::HeadlessUi ui(1600, 900);
  test_app::RecordedApp a;
  std::vector<std::string> texts;
  // The action table: titles, descriptions and every binding's caps and text.
  for (const app::shortcuts::Action& action : app::shortcuts::actions()) {
    texts.emplace_back(action.title);
    texts.emplace_back(action.description);
    for (const app::shortcuts::KeyBinding& b : action.keys) {
      texts.push_back(app::shortcuts::binding_text(b));
      for (const std::string& part : app::shortcuts::binding_parts(b)) texts.push_back(part);
    }
  }
  texts.push_back(app::menu::dump(app::menu::build_menu_bar()));
  for (const app::sounds_ui::NewsItem& n : app::sounds_ui::news_items()) {
    texts.emplace_back(n.title);
    texts.emplace_back(n.text);
  }
  // The palette's fixed entries (the mix commands name loudness with the minus sign).
  const std::string keys = a.setup("track_add", {{"kind", "instrument"}, {"name", "Keys"}})["id"];
  for (const char* type : {"eq", "compressor", "reverb", "delay", "limiter", "gate", "saturator"})
    a.setup("fx_add", {{"target", keys}, {"type", type}});
  a.setup("fx_add", {{"target", "master"}, {"type", "limiter"}});
  app::palette::PaletteInput in;
  in.project = a.app->project.get();
  in.selection = &a.app->selection;
  for (const char* query : {"", "mix", "master", "quantize", "transpose", "clip", "keys"})
    for (const app::palette::PaletteEntry& e : app::palette::palette_entries(in, query)) {
      texts.push_back(e.label);
      texts.push_back(e.group);
    }
  // The hint strip with nothing, a track and the cut tool.
  texts.push_back(app::app::hint_strip(*a.app).title);
  app::arrange_edit::select_track_click(a.app->selection, *a.app->project, false, false, keys);
  for (const app::app::HintStrip& h : {app::app::hint_strip(*a.app)})
    for (const app::app::HintRow& r : h.rows) {
      texts.push_back(r.verb);
      for (const std::string& k : r.keys) texts.push_back(k);
    }
  // The value texts of every automatable parameter over its range (the lanes' floor and
  // ceiling among them), and the shared number formatters.
  for (const std::string& target : {keys, std::string("master")})
    for (const automation::ParamDesc& d : automation::targets_opt(*a.app->project, target, true))
      for (int i = 0; i <= 20; ++i) texts.push_back(d.format(d.min + (d.max - d.min) * i / 20.0));
  for (double v : {-200.0, -120.0, -60.0, -6.0, 0.0, 6.0}) texts.push_back(panels::format::db(v));
  texts.push_back(panels::format::clock(65.25));
  texts.push_back(panels::format::khz(44100));
  texts.push_back(panels::format::ms(10.7));

  for (const panels::theme::Face face :
       {panels::theme::Face::regular, panels::theme::Face::bold, panels::theme::Face::mono})
    for (const std::string& t : texts) {
      const std::vector<unsigned> missing = missing_glyphs(t, face);
      EXPECT_TRUE(missing.empty()) << "\"" << t << "\" lacks U+" << std::hex << missing.front() << " in face "
                                   << static_cast<int>(face);
    }
}

// A name wider than its room ends in "…" after the whole characters that fit, never cut
// through a glyph; a name that fits is drawn as it is.
TEST(Glyphs, ANameTooWideForItsRoomEndsInAnEllipsis) {
  test_app::HeadlessUi ui(400, 300);
  ImFont* f = panels::theme::font(panels::theme::Face::regular);
  const auto width = [f](const std::string& t) {
    return f->CalcTextSizeA(11.0f, FLT_MAX, 0.0f, t.data(), t.data() + t.size()).x;
  };
  const std::string name = "Multiband Compressor";
  EXPECT_EQ(panels::widgets::fitted_text(name, 11.0f, width(name) + 1), name);
  for (const float room : {40.0f, 70.0f, 95.0f}) {
    const std::string shown = panels::widgets::fitted_text(name, 11.0f, room);
    ASSERT_TRUE(shown.ends_with("\u2026")) << shown;
    EXPECT_LE(width(shown), room + 1) << shown;  // the mark's ink inside the room
    const std::string kept = shown.substr(0, shown.size() - 3);
    EXPECT_EQ(name.rfind(kept, 0), 0u) << shown;
    EXPECT_NE(kept.back(), ' ');
    // One more character would not have fitted.
    EXPECT_GT(width(name.substr(0, kept.size() + 1) + "\u2026"), room) << shown;
  }
  EXPECT_EQ(panels::widgets::fitted_text("R\u00e9sonance", 11.0f, 4), "\u2026");  // no room: the mark alone
  // A title in a heavier face fits by that face's widths: the room that holds it in the regular
  // face cuts it in bold.
  ImFont* bold = panels::theme::font(panels::theme::Face::bold);
  const float bold_width =
      bold->CalcTextSizeA(11.0f, FLT_MAX, 0.0f, name.data(), name.data() + name.size()).x;
  ASSERT_GT(bold_width, width(name) + 1);
  EXPECT_TRUE(panels::widgets::fitted_text(name, 11.0f, width(name) + 1, panels::theme::Face::bold)
                  .ends_with("\u2026"));
  EXPECT_EQ(panels::widgets::fitted_text(name, 11.0f, bold_width + 1, panels::theme::Face::bold), name);
}

// A box sized by its text's width holds the text whole (the chain row's name box is as wide as
// the name, up to 86 points): the fit is measured as the box was, by the text's advance, not by
// the last glyph's ink that runs past it.
TEST(Glyphs, ABoxAsWideAsItsTextHoldsItWhole) {
  test_app::HeadlessUi ui(400, 300);
  for (const std::string name : {"Bass", "Crunch guitar", "Drums", "1 bass", "Keys", "Lead Vox", "Master"})
    for (const float size : {10.5f, 11.0f, 11.5f, 12.0f, 12.5f}) {
      const float w = panels::widgets::text_width(name, size);
      EXPECT_EQ(panels::widgets::fitted_text(name, size, w), name) << name << " at " << size;
      // The same box placed in the window: its width is the difference of its edges.
      const float left = 777.3f;
      EXPECT_EQ(panels::widgets::fitted_text(name, size, (left + w) - left), name) << name << " at " << size;
      // A point less is too little.
      EXPECT_TRUE(panels::widgets::fitted_text(name, size, w - 1).ends_with("\u2026")) << name;
    }
}

// The readouts' and clocks' monospaced zero is an open ring (a dotted zero fills up at caption
// sizes and reads as an 8), and it keeps the advance of the other digits.
TEST(Glyphs, TheMonospacedZeroIsOpenAndAsWideAsTheOtherDigits) {
  test_app::HeadlessUi ui(400, 300);
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  atlas->GetTexDataAsRGBA32(&pixels, &w, &h);
  const ImFont* mono = panels::theme::font(panels::theme::Face::mono);
  // The most ink over the middle tenth of a glyph's box.
  const auto middle_ink = [&](ImWchar c) {
    const ImFontGlyph* g = mono->FindGlyphNoFallback(c);
    EXPECT_NE(g, nullptr);
    if (g == nullptr) return 255;
    const float x0 = g->U0 * static_cast<float>(w), x1 = g->U1 * static_cast<float>(w);
    const float y0 = g->V0 * static_cast<float>(h), y1 = g->V1 * static_cast<float>(h);
    int most = 0;
    for (int y = static_cast<int>(y0 + 0.45f * (y1 - y0)); y <= static_cast<int>(y0 + 0.55f * (y1 - y0)); ++y)
      for (int x = static_cast<int>(x0 + 0.45f * (x1 - x0)); x <= static_cast<int>(x0 + 0.55f * (x1 - x0));
           ++x)
        most = std::max(most, int{pixels[(static_cast<std::size_t>(y) * w + x) * 4 + 3]});
    return most;
  };
  EXPECT_LT(middle_ink(U'0'), 40);
  EXPECT_GT(middle_ink(U'8'), 100);  // the probe sees the ink where there is some
  for (ImWchar c = U'1'; c <= U'9'; ++c)
    EXPECT_FLOAT_EQ(mono->FindGlyphNoFallback(U'0')->AdvanceX, mono->FindGlyphNoFallback(c)->AdvanceX)
        << char(c);
}

// Emphasised words of the assistant's replies are drawn sloped at the replies' two weights, and
// every weighted face, upright or sloped, holds the characters the regular face holds: those
// the variable face lacks (the flat and sharp signs, the small triangles) come from DejaVu.
TEST(Glyphs, WeightedAndSlopedFacesHoldEveryCharacter) {
  test_app::HeadlessUi ui(400, 300);
  if (!test_app::inter_faces_loaded())
    GTEST_SKIP() << "the Inter faces are not installed (fonts-inter-variable, python3-fonttools): the "
                    "weighted and sloped painters use the DejaVu faces";
  namespace theme = panels::theme;
  ImFont* sloped = theme::italic_font(400);
  ImFont* sloped_bold = theme::italic_font(650);
  EXPECT_NE(sloped, theme::font(theme::Face::regular));
  EXPECT_NE(sloped_bold, theme::font(theme::Face::bold));
  EXPECT_NE(sloped, sloped_bold);
  EXPECT_NE(theme::weighted_font(650), theme::weighted_font(700));
  const ImFont* upright = theme::font(theme::Face::regular);
  for (const ImFont* f : {sloped, sloped_bold, theme::weighted_font(400), theme::weighted_font(650)})
    for (const ImWchar c :
         {ImWchar(U'a'), ImWchar(U'Z'), ImWchar(U'7'), ImWchar(U'\u00e9'), ImWchar(U'\u2014'),
          ImWchar(U'\u2026'), ImWchar(U'\u266d'), ImWchar(U'\u266f'), ImWchar(U'\u25b8')}) {
      ASSERT_NE(upright->FindGlyphNoFallback(c), nullptr) << std::hex << unsigned(c);
      EXPECT_NE(f->FindGlyphNoFallback(c), nullptr) << std::hex << unsigned(c);
    }
}

}  // namespace
