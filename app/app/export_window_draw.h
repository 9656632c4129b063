#pragma once
// The export dialog's own small widgets and its right column and bottom band, shared by the
// dialog's two source files. Main thread, inside the dialog's child area.

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

#include "panels/geometry.h"
#include "panels/theme.h"

struct ImDrawList;

namespace model {
struct Project;
}
namespace app::views {
struct ViewIo;
}

namespace app::export_ui {

struct ExportDialog;

// One frame of the dialog in the 940 x 640 rectangle `r`.
void export_dialog(const views::ViewIo& io, ExportDialog& d, const panels::Rect& r,
                   const nlohmann::json& status, bool busy);

namespace dlg {

inline constexpr panels::theme::Color k_section = panels::theme::rgb(0x20, 0x23, 0x27);
inline constexpr panels::theme::Color k_inset = panels::theme::rgb(0x0d, 0x0e, 0x10);
inline constexpr panels::theme::Color k_teal = panels::theme::rgb(0x4f, 0xb3, 0xc8);
inline constexpr panels::theme::Color k_gold = panels::theme::rgb(0xd9, 0xb8, 0x3c);
inline constexpr panels::theme::Color k_row_line = panels::theme::rgb(0x1a, 0x1c, 0x20);

// A section panel: panel fill, rounded 4, 1-point outline.
void section_panel(ImDrawList* p, const panels::Rect& r);
// An inset list box with its inner and outer outlines.
void inset_box(ImDrawList* p, const panels::Rect& r);
// A check box row with an optional colour swatch and a right-aligned tag; true when clicked.
bool check_row(std::string_view id, const panels::Rect& r, std::string_view label, bool checked,
               std::optional<panels::theme::Color> colour, std::string_view tag);
enum class Button { normal, primary, disabled };
// True when clicked (never while disabled).
bool dialog_button(std::string_view id, const panels::Rect& r, std::string_view text, Button style);

}  // namespace dlg

// The plan or the written-file report (x0+578 .. x1-16, y0+52 .. y1-72); a written mix is
// offered for sharing through the cloud panel.
void right_column(const views::ViewIo& io, ExportDialog& d, const panels::Rect& r,
                  const nlohmann::json& status, bool busy);
// The status line, the progress bar and the Export or Cancel button along the dialog's bottom.
void bottom_band(const views::ViewIo& io, ExportDialog& d, const panels::Rect& dialog,
                 const nlohmann::json& status, bool busy, bool mp3_ok);

}  // namespace app::export_ui
