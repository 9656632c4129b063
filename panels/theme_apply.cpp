#include <imgui.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>

#include "panels/fonts.h"
#include "panels/theme.h"

namespace panels::theme {
namespace {

// Debian's fonts-dejavu-core.
constexpr const char* k_font_dir = "/usr/share/fonts/truetype/dejavu/";
// Faces are rasterised once at this size and scaled by the painters; 2x oversampling keeps
// the small captions (9.5 to 12.5 points) sharp enough.
constexpr float k_base_size = 15.0f;

ImFont* g_faces[4] = {nullptr, nullptr, nullptr, nullptr};
// The sloped faces of emphasised text: regular and bold.
ImFont* g_italic[2] = {nullptr, nullptr};

// The weights the interface paints (regular, active tab labels, titles, the replies' bold,
// bold), and the sloped ones of the replies' emphasis, as static instances of the variable
// Inter faces that the build makes (panels/CMakeLists.txt).
constexpr int k_weights[] = {400, 510, 600, 650, 700};
constexpr int k_italic_weights[] = {400, 650};
ImFont* g_weighted[std::size(k_weights)] = {};
ImFont* g_italic_weighted[std::size(k_italic_weights)] = {};
#ifdef TEMBRIX_WEIGHT_FONT_DIR
constexpr const char* k_weight_font_dir = TEMBRIX_WEIGHT_FONT_DIR;
#else
constexpr const char* k_weight_font_dir = "";
#endif

ImVec4 v4(Color c) { return ImVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f); }

// Every character the program's own texts use (collected from the sources at build time).
const ImWchar k_ranges[] = {
#include "panels/text_glyphs.inc"
    0};

std::filesystem::path font_path(const char* file, const char* dir = k_font_dir) {
  const std::filesystem::path path = std::filesystem::path(dir) / file;
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec) ? path : std::filesystem::path();
}

ImFont* load(ImGuiIO& io, const char* file, const ImWchar* ranges = k_ranges, const char* dir = k_font_dir) {
  const std::filesystem::path path = font_path(file, dir);
  if (path.empty()) return nullptr;
  ImFontConfig config;
  config.OversampleH = 2;
  config.OversampleV = 2;
  return io.Fonts->AddFontFromFileTTF(path.c_str(), k_base_size, &config, ranges);
}

// A weighted Inter face, with the characters Inter lacks (the flat and sharp signs, the small
// triangles, a few fractions and ligatures) taken from the DejaVu face of its kind, so no text
// drawn in it shows a missing glyph. The toolkit keeps a character from the first face that
// has it.
ImFont* load_weighted(ImGuiIO& io, const std::string& file, const char* fill_file) {
  ImFont* face = load(io, file.c_str(), k_ranges, k_weight_font_dir);
  const std::filesystem::path fill = font_path(fill_file);
  if (face == nullptr || fill.empty()) return face;
  ImFontConfig config;
  config.OversampleH = 2;
  config.OversampleV = 2;
  config.MergeMode = true;
  io.Fonts->AddFontFromFileTTF(fill.c_str(), k_base_size, &config, k_ranges);
  return face;
}

template <std::size_t N>
std::size_t nearest(const int (&weights)[N], int weight) {
  std::size_t best = 0;
  for (std::size_t i = 1; i < N; ++i)
    if (std::abs(weights[i] - weight) < std::abs(weights[best] - weight)) best = i;
  return best;
}

// The monospaced face of the readouts and clocks with a plain zero. DejaVu Sans Mono's zero
// carries a dot inside, which at caption sizes fills up and reads as an 8 ("0:20" as "8:28"):
// its zero is taken from DejaVu Sans instead, centred in the monospaced advance, so every column
// stays where it was. The toolkit sizes a face by its ascent plus descent (2384 font units in
// both faces); a monospaced advance is 1233 units.
ImFont* load_mono(ImGuiIO& io) {
  static ImVector<ImWchar> ranges;
  ImFontGlyphRangesBuilder builder;
  builder.AddRanges(k_ranges);
  builder.UsedChars[U'0' >> 5] &= ~(ImU32{1} << (U'0' & 31));
  ranges.clear();
  builder.BuildRanges(&ranges);
  ImFont* mono = load(io, "DejaVuSansMono.ttf", ranges.Data);
  const std::filesystem::path sans = font_path("DejaVuSans.ttf");
  if (mono == nullptr || sans.empty()) return mono;
  static const ImWchar k_zero[] = {U'0', U'0', 0};
  ImFontConfig config;
  config.OversampleH = 2;
  config.OversampleV = 2;
  config.MergeMode = true;
  config.GlyphMinAdvanceX = config.GlyphMaxAdvanceX = k_base_size * 1233.0f / 2384.0f;
  io.Fonts->AddFontFromFileTTF(sans.c_str(), k_base_size, &config, k_zero);
  return mono;
}

// The serif face of the instrument and record titles: the system's New York, else its Georgia,
// else DejaVu's serif where the system has neither.
constexpr const char* k_system_serif_files[] = {"/System/Library/Fonts/NewYork.ttf",
                                                "/System/Library/Fonts/Supplemental/Georgia.ttf"};

ImFont* load_serif(ImGuiIO& io) {
  for (const char* file : k_system_serif_files)
    if (ImFont* face = load(io, file, k_ranges, "")) return face;
  return load(io, "DejaVuSerif-Bold.ttf");
}

}  // namespace

ImFont* font(Face face) noexcept {
  ImFont* f = g_faces[static_cast<int>(face)];
  return f != nullptr ? f : ImGui::GetFont();
}

ImFont* weighted_font(int weight) noexcept {
  if (ImFont* f = g_weighted[nearest(k_weights, weight)]) return f;
  return font(weight < 550 ? Face::regular : Face::bold);
}

ImFont* italic_font(int weight) noexcept {
  if (ImFont* f = g_italic_weighted[nearest(k_italic_weights, weight)]) return f;
  if (ImFont* f = g_italic[weight < 550 ? 0 : 1]) return f;
  return weighted_font(weight);
}

void apply() {
  ImGuiIO& io = ImGui::GetIO();
  io.Fonts->Clear();
  g_faces[0] = load(io, "DejaVuSans.ttf");
  g_faces[1] = load(io, "DejaVuSans-Bold.ttf");
  g_faces[2] = load_mono(io);
  g_faces[3] = load_serif(io);
  g_italic[0] = load(io, "DejaVuSans-Oblique.ttf");
  g_italic[1] = load(io, "DejaVuSans-BoldOblique.ttf");
  for (std::size_t i = 0; i < std::size(k_weights); ++i)
    g_weighted[i] = load_weighted(io, "Inter-wght" + std::to_string(k_weights[i]) + ".ttf",
                                  k_weights[i] < 550 ? "DejaVuSans.ttf" : "DejaVuSans-Bold.ttf");
  for (std::size_t i = 0; i < std::size(k_italic_weights); ++i)
    g_italic_weighted[i] =
        load_weighted(io, "Inter-italic-wght" + std::to_string(k_italic_weights[i]) + ".ttf",
                      k_italic_weights[i] < 550 ? "DejaVuSans-Oblique.ttf" : "DejaVuSans-BoldOblique.ttf");
  if (g_faces[0] == nullptr) g_faces[0] = io.Fonts->AddFontDefault();
  io.FontDefault = g_faces[0];

  ImGui::StyleColorsDark();
  ImGuiStyle& s = ImGui::GetStyle();
  s.WindowRounding = 0;
  s.ChildRounding = 0;
  s.FrameRounding = 3;
  s.PopupRounding = 4;
  s.GrabRounding = 3;
  s.WindowBorderSize = 0;
  s.ChildBorderSize = 0;
  s.WindowPadding = ImVec2(0, 0);
  s.ItemSpacing = ImVec2(6, 4);
  ImVec4* c = s.Colors;
  c[ImGuiCol_WindowBg] = v4(k_window);
  c[ImGuiCol_ChildBg] = ImVec4(0, 0, 0, 0);
  c[ImGuiCol_PopupBg] = v4(k_bar);
  c[ImGuiCol_Border] = v4(k_line);
  c[ImGuiCol_Text] = v4(k_text);
  c[ImGuiCol_TextDisabled] = v4(k_text_faint);
  c[ImGuiCol_FrameBg] = v4(k_window);
  c[ImGuiCol_FrameBgHovered] = v4(k_panel);
  c[ImGuiCol_Button] = v4(k_chip);
  c[ImGuiCol_ButtonHovered] = v4(k_chip_hover);
  c[ImGuiCol_ButtonActive] = v4(darken(k_chip, 0.2f));
  c[ImGuiCol_Header] = v4(k_chip);
  c[ImGuiCol_HeaderHovered] = v4(k_chip_hover);
  c[ImGuiCol_CheckMark] = v4(k_accent);
  c[ImGuiCol_SliderGrab] = v4(k_accent);
  c[ImGuiCol_Separator] = v4(k_divider);
  // Everything the toolkit would otherwise draw in its own blue: title bars of floating
  // windows, menu bars, pressed and dragged states, tabs, grips, scrollbars, selections.
  const Color selected = mix(k_button_base, k_accent, 0.3f);
  c[ImGuiCol_TitleBg] = v4(k_chip);
  c[ImGuiCol_TitleBgActive] = v4(selected);
  c[ImGuiCol_TitleBgCollapsed] = v4(k_chip);
  c[ImGuiCol_MenuBarBg] = v4(k_bar);
  c[ImGuiCol_FrameBgActive] = v4(k_chip);
  c[ImGuiCol_HeaderActive] = v4(selected);
  c[ImGuiCol_SliderGrabActive] = v4(lighten(k_accent, 0.2f));
  c[ImGuiCol_SeparatorHovered] = v4(k_chip_hover);
  c[ImGuiCol_SeparatorActive] = v4(k_accent);
  c[ImGuiCol_ResizeGrip] = v4(k_chip);
  c[ImGuiCol_ResizeGripHovered] = v4(k_chip_hover);
  c[ImGuiCol_ResizeGripActive] = v4(k_accent);
  c[ImGuiCol_Tab] = v4(k_chip);
  c[ImGuiCol_TabHovered] = v4(k_chip_hover);
  c[ImGuiCol_TabActive] = v4(selected);
  c[ImGuiCol_TabUnfocused] = v4(k_panel);
  c[ImGuiCol_TabUnfocusedActive] = v4(k_chip);
  c[ImGuiCol_ScrollbarBg] = v4(k_window);
  c[ImGuiCol_ScrollbarGrab] = v4(k_chip);
  c[ImGuiCol_ScrollbarGrabHovered] = v4(k_chip_hover);
  c[ImGuiCol_ScrollbarGrabActive] = v4(lighten(k_chip_hover, 0.1f));
  c[ImGuiCol_PlotLines] = v4(k_text_dim);
  c[ImGuiCol_PlotLinesHovered] = v4(k_accent);
  c[ImGuiCol_PlotHistogram] = v4(k_accent);
  c[ImGuiCol_PlotHistogramHovered] = v4(lighten(k_accent, 0.2f));
  c[ImGuiCol_TableHeaderBg] = v4(k_bar);
  c[ImGuiCol_TableBorderStrong] = v4(k_line);
  c[ImGuiCol_TableBorderLight] = v4(k_divider);
  c[ImGuiCol_TextSelectedBg] = v4(rgb(k_accent.r, k_accent.g, k_accent.b, 90));
  c[ImGuiCol_DragDropTarget] = v4(k_accent);
  c[ImGuiCol_NavHighlight] = v4(k_accent);
  c[ImGuiCol_NavWindowingHighlight] = v4(k_accent);
}

}  // namespace panels::theme
