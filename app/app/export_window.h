#pragma once
// The export dialog: its settings record (one per run of the program, never saved), the export
// command and the file plan derived from it, the texts of the progress band and of the written-
// file report, and the window the frame loop hosts. The dialog never renders audio: it sends one
// background export command and follows the engine's export status. Main thread.

#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/features/views/view_io.h"
#include "app/kit/views/view_context.h"
#include "panels/geometry.h"
#include "panels/theme.h"

namespace model {
struct Project;
struct Track;
}  // namespace model

namespace app::app {
struct App;
}

namespace app::export_ui {

enum class Tab : std::uint8_t { mix, stems, delivery };
enum class Range : std::uint8_t { song, loop, custom };
enum class Tail : std::uint8_t { auto_, none, fixed };

// One file format a delivery target can use.
struct TargetFormat {
  const char* label;
  const char* format;
  int bit_depth;
  const char* mp3_mode;  // null for WAV and FLAC
};
inline constexpr TargetFormat TARGET_FORMATS[] = {
    {"WAV 24-bit", "wav", 24, nullptr},   {"WAV 16-bit", "wav", 16, nullptr},
    {"WAV 32 float", "wav", 32, nullptr}, {"FLAC 24-bit", "flac", 24, nullptr},
    {"FLAC 16-bit", "flac", 16, nullptr}, {"MP3 320", "mp3", 24, "cbr"},
    {"MP3 VBR", "mp3", 24, "vbr"}};
// The output rates: index 0 keeps the project's rate.
struct SampleRate {
  std::uint32_t hz;  // 0: the project's rate
  const char* label;
};
inline constexpr SampleRate SAMPLE_RATES[] = {
    {0, "Session rate"}, {44100, "44.1 kHz"}, {48000, "48 kHz"}, {88200, "88.2 kHz"}, {96000, "96 kHz"}};

struct DeliveryTarget {
  const char* key;
  const char* description;
  bool enabled = true;
  std::optional<double> lufs;  // none: the mix keeps its own level
  double ceiling_db = -1.0;
  std::size_t preset = 0;  // into TARGET_FORMATS
  std::optional<std::uint32_t> sample_rate;
};
std::vector<DeliveryTarget> default_targets();

// The dialog's settings and its run state.
struct ExportDialog {
  bool open = false;
  Tab tab = Tab::mix;
  std::string dir;
  std::string name;
  std::string stems_prefix;
  std::string title, artist, album, year, track;
  Range range = Range::song;
  double start = 0.0, end = 0.0;
  Tail tail = Tail::auto_;
  double tail_db = -80.0;
  double tail_max = 15.0;
  double tail_secs = 2.0;
  std::size_t format = 0;  // 0 WAV, 1 FLAC, 2 MP3
  std::size_t bits = 1;    // WAV: 16, 24, 32 float; FLAC: 16, else 24
  std::size_t rate = 0;    // into SAMPLE_RATES
  bool mp3_vbr = false;
  bool dither = true;
  bool mix_master = true;
  bool stems_buses = false;
  bool stems_master = false;
  bool realtime = false;
  std::map<std::string, bool> stem_choices;  // track id → the user's own tick
  std::vector<DeliveryTarget> targets = default_targets();
  std::optional<std::string> start_error;
  bool waiting = false;  // the command was sent and its reply has not come back
  std::optional<std::string> run_mode;
  // Where the Export or Cancel button was last drawn (window points), for scripted input.
  panels::Rect action_rect;
};
ExportDialog& dialog_of(app::App& app);
const ExportDialog& dialog_of(const app::App& app);

struct StemRow {
  const model::Track* track = nullptr;  // into the project the rows were made from
  bool bus = false;
  bool chosen = false;
  bool default_on = false;
};
struct PlanRow {
  std::string file;
  std::string summary;
};

// Text trimmed of white space at both ends.
std::string trimmed(std::string_view text);
// The latest clip end over every track; 0 without clips.
double song_end(const model::Project& project);
std::vector<StemRow> stem_rows(const model::Project& project, const ExportDialog& dialog);
nlohmann::json format_args(const ExportDialog& dialog);
nlohmann::json target_object(const DeliveryTarget& target);
// The command for the current tab and its arguments (without "background").
std::pair<std::string, nlohmann::json> export_command(const ExportDialog& dialog,
                                                      const model::Project& project);
std::vector<PlanRow> export_plan(const ExportDialog& dialog, const model::Project& project);
// "WAV  ·  24-bit  ·  48 kHz" of one file's settings.
std::string plan_summary(const nlohmann::json& settings);
// `dir` with the home folder written as "~".
std::string tilde_dir(std::string_view dir, std::string_view home);
// Whether the export needs the MP3 encoder.
bool needs_mp3(const ExportDialog& dialog);

// A rate in kHz: no decimals when whole, else one ("48", "44.1").
std::string khz_text(double hz);
// Times and sizes as the dialog writes them: "3:05.2", "1:05.250", "412 kB" / "1.2 MB".
std::string minutes_text(double seconds, int decimals);
std::string size_text(double bytes);

// The bottom band's status line for the current state.
enum class Tone : std::uint8_t { dim, text, red, green };
struct StatusLine {
  std::string text;
  Tone tone = Tone::dim;
  double progress = 0;
};
StatusLine status_line(const ExportDialog& dialog, const nlohmann::json& status, std::size_t plan_rows,
                       std::string_view folder);
// Whether the engine's export status says an export runs or is being cancelled.
bool export_running(const nlohmann::json& status);
// "running" or "cancelling", or waiting for the start's reply.
bool dialog_busy(const ExportDialog& dialog, const nlohmann::json& status);

// One entry of the written-file report: its height, the verdict line (with its colour, none for
// files without a delivery target), the advice line (86-point entries only).
struct ReportEntry {
  float height = 68;
  std::optional<std::pair<std::string, panels::theme::Color>> verdict;
  std::string advice;
  std::string detail;  // the "level" or "kind" line of a file without a target
  // The loudness value's colour (the verdict's green or red on a delivery file with one, else
  // the text colour) and the true peak's (the same on a delivery file, else red above 0 dBTP).
  panels::theme::Color level = panels::theme::k_text, peak = panels::theme::k_text_dim;
};
ReportEntry report_entry(const nlohmann::json& file);
// A measured value with one decimal, "silent" at -100 or below (and when missing).
std::string level_text(const nlohmann::json& file, const char* key);

// Opens the dialog: the tab when given, an empty folder and name filled from the project, a
// custom range that does not end after its start repaired.
void open_export_dialog(ExportDialog& dialog, const model::Project& project, std::optional<Tab> tab);
void open_export_dialog(app::App& app, std::optional<Tab> tab);
// Sends the export command in the background; its reply ends `waiting`. The record must
// outlive the reply (the application's record does).
void start_export(views::CommandSink& sink, ExportDialog& dialog, const model::Project& project);
void start_export(app::App& app);
void on_export_reply(ExportDialog& dialog, const commands::CmdResult& result);
// The reply closure of `export_cancel`: the status reports the cancelling, the reply nothing.
void ignore_reply(const commands::CmdResult& result);

// While `open` is set: reads the export status, draws the dialog centred in the window and
// repaints every 33 ms while busy.
void export_window(const views::ViewIo& io, ExportDialog& dialog, float window_width, float window_height);
// The frame loop's entry over the application's io and record.
void export_window(app::App& app, float window_width, float window_height);

}  // namespace app::export_ui
