/*
 * Lets commands look at and operate a plugin's own window, and renders test notes through a
 * track's instrument. The window commands go through cmd_open, which resolves the plugin, gets its
 * driver and opens the window. Those that make a gesture continue into cmd_drive, which reads the
 * plugin's state first, performs the gesture and then commits the change to the project.
 * render_notes takes a separate path: it copies what it needs under the engine's read lock, then
 * plays the instrument offline under the node's own mutex while live output is suspended.
 */
#include "engine/commands/plugdrive_cmds.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "engine/catalog/args.h"
#include "engine/catalog/command_spec.h"
#include "engine/commands/plugdrive_driven.h"
#include "engine/dsp/registry.h"
#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/engine/lookups.h"
#include "engine/engine/track_lookup.h"
#include "engine/media/resample.h"
#include "engine/platform/folders.h"
#include "engine/platform/private_file.h"
#include "engine/plugdrive/drive.h"
#include "engine/plugdrive/editor_driver.h"
#include "engine/util/json_number.h"

namespace commands::plugdrive {

// The editor driver this module runs commands on.
using namespace ::plugdrive;

using commands::Json;

namespace {

// How long a gesture's effect on the parameters is waited for unless the command says.
constexpr std::uint32_t k_cmd_wait_ms = 1500;
constexpr std::uint32_t k_cmd_wait_max_ms = 10000;
// Pictures are taken at twice the window's points: text recognition reads small labels
// better so, and a picture stays a few hundred kilobytes.
constexpr double k_cmd_scale = 2.0;
// Upper limit for one render_notes call; a longer request is refused, not shortened.
constexpr double k_render_max_seconds = 60.0;
// Below this peak a test note counts as not heard (-60 dBFS).
constexpr double k_heard_peak = 0.001;

// Why a window cannot be driven on this system, when there is a reason.
std::optional<std::string> cmd_no_display(const std::string& name) {
  // An empty DISPLAY counts as none, like an unset one.
  const char* display = std::getenv("DISPLAY");
  if (display != nullptr && *display != '\0') return std::nullopt;
  return "'" + name +
         "'s window cannot be driven here (there is no X display: run Tembrix in a desktop session, or under "
         "Xvfb)";
}

// The driven plugin of the command's "track" (and "plugin"), with its window open for
// driving and the window's size.
struct Open {
  // Holds the plugin and its driver together for the length of one command. The driver comes from
  // this same plugin, so the two are set in one place, cmd_open.
  Driven driven;
  std::shared_ptr<EditorDriver> driver;
  Size size;
};

util::Result<Driven> cmd_driven(engine::Engine& engine, const Json& args) {
  auto track = commands::req_str(args, "track");
  if (!track) return util::fail(track.error());
  // Optional: without it on_track gets no plugin name to choose by. The view handed over points
  // into this local string, which lives until the call has returned.
  const std::optional<std::string> plugin = commands::arg_str(args, "plugin");
  return on_track(engine, *track, plugin ? std::optional<std::string_view>(*plugin) : std::nullopt);
}

util::Result<Open> cmd_open(engine::Engine& engine, const Json& args) {
  auto driven = cmd_driven(engine, args);
  if (!driven) return util::fail(driven.error());
  Open o{std::move(*driven), nullptr, {}};
  o.driver = o.driven.driver();
  // The display is only asked about when there is a driver; for a plugin without one, the missing
  // display would be the wrong reason to report.
  if (o.driver) {
    if (auto why = cmd_no_display(o.driven.name)) return util::fail(*why);
  }
  // Callers use the driver without testing it, so they depend on this call failing when there is
  // none. The size it returns is what turns fractions into window points.
  auto size = ::plugdrive::open(o.driven);
  if (!size) return util::fail(size.error());
  o.size = *size;
  return o;
}

Json cmd_head(const Driven& d) {
  return Json{{"plugin", d.name}, {"device_id", d.record.id}, {"track_id", d.target}};
}

// A point of the window given as fractions 0..1 (array or {x, y}), in window points.
util::Result<Point> cmd_point(const Json& value, std::string_view key, Size size) {
  // Both spellings of a point end up here. Fractions outside 0..1 are pulled to the edge: [0.5,
  // 1.2] in a window of 800 by 600 points becomes (400, 600).
  auto p = ::plugdrive::point(value);
  if (!p) {
    return util::fail("'" + std::string(key) +
                      "' must be a point: [x, y] or {\"x\", \"y\"}, as fractions 0..1 of the window");
  }
  return Point{std::clamp(p->x, 0.0, 1.0) * size.points_w, std::clamp(p->y, 0.0, 1.0) * size.points_h};
}

// "x" and "y" of the arguments (or "at"), fractions of the window, in window points.
util::Result<Point> cmd_xy(const Json& args, Size size) {
  // A given "at" decides alone; x and y are then not read, even if they are there.
  if (args.contains("at")) return cmd_point(args.at("at"), "at", size);
  auto x = commands::req_f64(args, "x");
  if (!x) return util::fail(x.error());
  auto y = commands::req_f64(args, "y");
  if (!y) return util::fail(y.error());
  return Point{std::clamp(*x, 0.0, 1.0) * size.points_w, std::clamp(*y, 0.0, 1.0) * size.points_h};
}

std::uint32_t cmd_wait(const Json& args) {
  // A value that is not finite falls back to the default, since clamp cannot bring NaN into range
  // and casting it would be undefined. 60000 becomes 10000, a negative wait becomes 0.
  const double ms = commands::arg_f64(args, "wait_ms").value_or(k_cmd_wait_ms);
  return static_cast<std::uint32_t>(
      std::clamp(std::isfinite(ms) ? ms : k_cmd_wait_ms, 0.0, double(k_cmd_wait_max_ms)));
}

// Keys reach only windows this system draws itself: on Linux a plugin's own X11 window
// takes keyboard input only from the X server's focus, which a background program cannot
// give it without taking the user's keyboard away.
util::Status cmd_keys_reach(const Open& o) {
  // A harmless pointer move to the middle of the window serves as a question: the reply tells
  // which kind of view received it. It has to come before any key is sent.
  auto probe = o.driver->input(Json{{"kind", "move"}, {"at", {o.size.points_w / 2, o.size.points_h / 2}}});
  if (!probe) return util::fail(probe.error());
  if (probe->is_object() && probe->value("view", std::string()) == "embedded window") {
    return util::fail("'" + o.driven.name +
                      "'s window cannot be driven here: the plugin draws its own X11 window, which on Linux "
                      "takes keys only from the keyboard focus. Clicks, drags and scrolls still work");
  }
  return {};
}

// Runs one gesture, then takes the plugin's state into the project; the reply says what
// moved and whether an undo step was made.
commands::CmdResult cmd_drive(engine::Engine& engine, const Open& o, const Json& gesture_args,
                              std::uint32_t wait_ms) {
  // Read before the gesture, because commit needs the earlier state to compare with and to undo
  // to. Read afterwards, it would already contain the change.
  auto before = o.driven.get_state();
  if (!before) return util::fail(before.error());
  auto change = gesture(o.driven, gesture_args, wait_ms);
  // A failed gesture returns here, before anything is committed to the project.
  if (!change) return util::fail(change.error());
  auto undo = commit(engine, o.driven.record.id, *before);
  if (!undo) return util::fail(undo.error());
  Json out = cmd_head(o.driven);
  Json moved = Json::array();
  for (const Change::Param& p : change->params) {
    moved.push_back(Json{{"index", p.index}, {"name", p.name}, {"from", p.from}, {"to", p.to}});
  }
  out["changed"] = std::move(moved);
  out["state_changed"] = change->state_changed;
  out["menus_open"] = change->menus_open;
  out["undo"] = *undo;
  // An open menu is waiting for a second command, so the reply tells the caller how to go on.
  if (change->menus_open > 0) {
    out["note"] =
        "a menu is open: pick an entry with plugin_editor_menu {\"pick\": n} (n counted from the top, from "
        "1) or close it with {\"close\": true}";
  }
  return out;
}

Json cmd_texts(const std::optional<std::vector<TextBox>>& texts) {
  // Null means that no recognition took place, an empty array that it ran and found no text.
  // Callers of the commands can tell the two apart.
  if (!texts) return nullptr;
  Json out = Json::array();
  for (const TextBox& b : *texts) {
    out.push_back(Json{{"text", b.text}, {"x", b.x}, {"y", b.y}, {"w", b.w}, {"h", b.h}, {"conf", b.conf}});
  }
  return out;
}

constexpr const char* k_no_ocr = "text recognition is not available here (Debian package tesseract-ocr-eng)";

commands::CmdResult cmd_capture(engine::Engine& engine, const Json& args) {
  auto o = cmd_open(engine, args);
  if (!o) return util::fail(o.error());
  const bool text = commands::arg_bool(args, "text").value_or(true);
  const double scale = commands::arg_f64(args, "scale").value_or(k_cmd_scale);
  // A scale that is not finite is replaced by the default; other values are passed on to the
  // driver as they are.
  auto shot = o->driver->capture(text, std::isfinite(scale) ? scale : k_cmd_scale);
  if (!shot) return util::fail(shot.error());
  // The picture goes to a private file in the caches: it may show a licence holder's name.
  const std::filesystem::path dir = platform::cache_dir() / "editor-shots";
  std::error_code ec;
  // The error code is not read: what counts is whether the write below succeeds, and its message
  // is the one reported.
  std::filesystem::create_directories(dir, ec);
  // One file name per device id, so another capture of the same device goes to the same path. The
  // id is made fit for a file name first.
  const std::filesystem::path file = dir / (engine::safe_file_stem(o->driven.record.id) + ".png");
  const std::string_view bytes(reinterpret_cast<const char*>(shot->png.data()), shot->png.size());
  if (auto written = platform::write_private(file, bytes); !written)
    return util::fail("could not save the picture: " + written.error());
  Json out = cmd_head(o->driven);
  out["image"] = file.string();
  out["width"] = shot->width;
  out["height"] = shot->height;
  out["points_w"] = shot->points_w;
  out["points_h"] = shot->points_h;
  out["method"] = shot->method;
  out["blank"] = shot->blank;
  if (text) {
    out["texts"] = cmd_texts(shot->texts);
    // A blank picture has no text to read, so the missing recognition is mentioned only for a
    // picture that shows something.
    if (!shot->texts && !shot->blank) out["note"] = k_no_ocr;
  }
  return out;
}

commands::CmdResult cmd_click(engine::Engine& engine, const Json& args) {
  auto o = cmd_open(engine, args);
  if (!o) return util::fail(o.error());
  auto at = cmd_xy(args, o->size);
  if (!at) return util::fail(at.error());
  std::string kind = commands::arg_bool(args, "double").value_or(false) ? "double_click" : "click";
  // The right button takes precedence: with "double" set as well, the gesture is still a single
  // right click.
  if (commands::arg_str(args, "button").value_or("left") == "right") kind = "right_click";
  return cmd_drive(engine, *o, Json{{"kind", kind}, {"x", at->x}, {"y", at->y}}, cmd_wait(args));
}

commands::CmdResult cmd_drag(engine::Engine& engine, const Json& args) {
  auto o = cmd_open(engine, args);
  if (!o) return util::fail(o.error());
  // Yields null for an absent member, which cmd_point then refuses with a message naming the key.
  const auto member = [&args](const char* key) {
    return args.is_object() && args.contains(key) ? args.at(key) : Json();
  };
  auto from = cmd_point(member("from"), "from", o->size);
  if (!from) return util::fail(from.error());
  auto to = cmd_point(member("to"), "to", o->size);
  if (!to) return util::fail(to.error());
  Json g{{"kind", "drag"}, {"from", {from->x, from->y}}, {"to", {to->x, to->y}}};
  // Passed on only when given, so the gesture's own default applies otherwise.
  if (auto steps = commands::arg_f64(args, "steps")) g["steps"] = *steps;
  if (commands::arg_str(args, "button").value_or("left") == "right") g["button"] = "right";
  return cmd_drive(engine, *o, g, cmd_wait(args));
}

commands::CmdResult cmd_scroll(engine::Engine& engine, const Json& args) {
  auto o = cmd_open(engine, args);
  if (!o) return util::fail(o.error());
  auto at = cmd_xy(args, o->size);
  if (!at) return util::fail(at.error());
  // The distance is required and checked before anything is sent. In the gesture below, a window
  // of zero width or height yields the fraction 0 in place of a division by zero.
  auto dy = commands::req_f64(args, "dy");
  if (!dy) return util::fail(dy.error());
  // The gesture takes the point as fractions again.
  Json g{{"kind", "scroll"},
         {"x", o->size.points_w > 0 ? at->x / o->size.points_w : 0.0},
         {"y", o->size.points_h > 0 ? at->y / o->size.points_h : 0.0},
         {"dy", *dy},
         {"dx", commands::arg_f64(args, "dx").value_or(0.0)}};
  return cmd_drive(engine, *o, g, cmd_wait(args));
}

commands::CmdResult cmd_key(engine::Engine& engine, const Json& args) {
  const std::optional<std::string> key = commands::arg_str(args, "key");
  const std::optional<std::string> text = commands::arg_str(args, "text");
  // Checked before the window is opened, so a command without content has no side effect.
  if (!key && !text) return util::fail("missing 'key'");
  auto o = cmd_open(engine, args);
  if (!o) return util::fail(o.error());
  // Without this test, keys sent to an embedded window would have no effect and the command would
  // seem to have worked.
  if (auto reach = cmd_keys_reach(*o); !reach) return util::fail(reach.error());
  // When both are given the key wins and the text is ignored. Modifiers are added only to a key,
  // and only as an array.
  Json g = key ? Json{{"kind", "key"}, {"key", *key}} : Json{{"kind", "text"}, {"text", *text}};
  if (key && args.contains("mods") && args.at("mods").is_array()) g["mods"] = args.at("mods");
  return cmd_drive(engine, *o, g, cmd_wait(args));
}

commands::CmdResult cmd_menu(engine::Engine& engine, const Json& args) {
  const bool close = commands::arg_bool(args, "close").value_or(false);
  const std::optional<double> pick = commands::arg_f64(args, "pick");
  if (!close && !pick) return util::fail("say `pick` (the entry's number from the top, from 1) or `close`");
  // Written as a negated range so that NaN is refused as well. 2.5 passes the range and fails the
  // whole-number test. An invalid pick is refused even when close is set.
  if (pick && (!(*pick >= 1 && *pick <= 200) || std::floor(*pick) != *pick))
    return util::fail("`pick` is the entry's number from the top: a whole number from 1");
  auto o = cmd_open(engine, args);
  if (!o) return util::fail(o.error());
  // Closing takes precedence over a pick and works without an open menu. It still runs through
  // cmd_drive, so a state the plugin changed meanwhile is committed, but there is no wait for an
  // effect.
  if (close) return cmd_drive(engine, *o, Json{{"kind", "dismiss_popups"}}, 0);
  auto windows = o->driver->windows();
  if (!windows) return util::fail(windows.error());
  // Each test guards the next one, so a reply of another shape counts as no open menu. Without a
  // menu, the arrow keys would go to the plugin's window itself and could change a value there.
  const bool open_menu = windows->is_object() && windows->contains("popups") &&
                         windows->at("popups").is_array() && !windows->at("popups").empty();
  if (!open_menu)
    return util::fail("no menu is open in '" + o->driven.name + "'s window — click what opens it first");
  if (auto reach = cmd_keys_reach(*o); !reach) return util::fail(reach.error());
  // Menus take the arrow keys from their first entry, then Return picks.
  for (int i = 0; i < static_cast<int>(*pick); ++i) {
    // The first press lands on entry 1, so pick 3 takes three presses. A failure part way stops
    // before Return, and nothing is chosen.
    if (auto r = o->driver->input(Json{{"kind", "key"}, {"key", "down"}}); !r) return util::fail(r.error());
  }
  // Only Return goes through cmd_drive, because it is the key that changes something; the earlier
  // presses just move the highlight.
  return cmd_drive(engine, *o, Json{{"kind", "key"}, {"key", "return"}}, cmd_wait(args));
}

commands::CmdResult cmd_close(engine::Engine& engine, const Json& args) {
  // Uses cmd_driven, not cmd_open, which would open a window just to close it. That is why the
  // missing driver has to be handled here.
  auto driven = cmd_driven(engine, args);
  if (!driven) return util::fail(driven.error());
  const std::shared_ptr<EditorDriver> driver = driven->driver();
  if (!driver)
    return util::fail("'" + driven->name +
                      "'s window cannot be driven here (this plugin host does not support it)");
  driver->close_quiet();
  Json out = cmd_head(*driven);
  out["closed"] = true;
  return out;
}

// Which texts of the window name which parameters, and where their controls likely are.
commands::CmdResult cmd_anatomy(engine::Engine& engine, const Json& args) {
  auto o = cmd_open(engine, args);
  if (!o) return util::fail(o.error());
  // Text recognition is always requested here, as the labels and the list are both built from the
  // texts.
  auto shot = o->driver->capture(true, k_cmd_scale);
  if (!shot) return util::fail(shot.error());
  auto params = o->driven.params();
  if (!params) return util::fail(params.error());
  Json out = cmd_head(o->driven);
  out["points_w"] = o->size.points_w;
  out["points_h"] = o->size.points_h;
  out["blank"] = shot->blank;
  out["texts"] = cmd_texts(shot->texts);
  Json list = Json::array();
  // The index is the position in the driver's parameter list, and the labels below refer to
  // parameters by the same number.
  for (std::size_t i = 0; i < params->size(); ++i) {
    list.push_back(Json{{"index", i}, {"name", (*params)[i].first}, {"value", (*params)[i].second}});
  }
  out["params"] = std::move(list);
  Json labels = Json::array();
  if (shot->texts) {
    for (const TextBox& box : *shot->texts) {
      // The parameter this text names best, if any names it well.
      std::optional<std::size_t> best;
      float score = 0.8f;
      for (std::size_t i = 0; i < params->size(); ++i) {
        const float s = layout::similarity(box.text, (*params)[i].first);
        // The bar rises with each hit, starting at 0.8, so the best match remains. On equal scores
        // the later parameter wins, because equality is accepted.
        if (s >= score) best = i, score = s;
      }
      // Text that names no parameter well enough still appears under "texts", just not among the
      // labels.
      if (!best) continue;
      Json near = Json::array();
      for (const Point& p : layout::beside(box, o->size)) {
        // Candidate points are turned back into fractions, the form the gesture commands accept,
        // and those outside the window are dropped. In a window 640 points wide, a point at 320
        // becomes 0.5. The array may end up empty.
        const double fx = p.x / o->size.points_w, fy = p.y / o->size.points_h;
        if (fx >= 0 && fx <= 1 && fy >= 0 && fy <= 1) near.push_back({fx, fy});
      }
      labels.push_back(Json{{"text", box.text},
                            {"param", (*params)[*best].first},
                            {"index", *best},
                            {"box", {{"x", box.x}, {"y", box.y}, {"w", box.w}, {"h", box.h}}},
                            {"control_near", std::move(near)}});
    }
  } else if (!shot->blank) {
    out["note"] = k_no_ocr;
  }
  out["labels"] = std::move(labels);
  out["list"] = nullptr;
  // The entry stays null both without recognised text and when the texts form no list, so the key
  // is present in either case.
  if (shot->texts) {
    if (auto found = layout::find_list(*shot->texts)) {
      Json rows = Json::array();
      for (const layout::ListRow& r : found->rows)
        rows.push_back(Json{{"text", r.text}, {"extras", r.extras}, {"y", r.y}});
      out["list"] = Json{{"rows", std::move(rows)}, {"left", found->left},   {"top", found->top},
                         {"bottom", found->bottom}, {"right", found->right}, {"spacing", found->spacing}};
    }
  }
  return out;
}

// A player with nothing to play is silent whatever its preset says: Vero without an instrument,
// Breaker without a kit.
std::optional<std::string> nothing_loaded_note(const model::Plugin& device) {
  const dsp::BuiltinInfo* info = dsp::builtin_info(device.type);
  // Asks the built-in device itself, by its saved state. A type that is not built in, or has no
  // such check, yields no note.
  if (info == nullptr || info->nothing_loaded == nullptr) return std::nullopt;
  const std::string_view note = info->nothing_loaded(device.state);
  if (note.empty()) return std::nullopt;
  return std::string(note);
}

// Silence becomes -200 dB instead of minus infinity, so the answer carries a number.
double cmd_db(double amplitude) { return amplitude > 0 ? 20.0 * std::log10(amplitude) : -200.0; }

commands::CmdResult cmd_hear_check(engine::Engine& engine, const Json& args) {
  auto track = commands::req_str(args, "track");
  if (!track) return util::fail(track.error());
  std::string track_id, instrument;
  std::optional<std::string>
      nothing_loaded;  // why the instrument cannot sound, and the command that mends it
  double rate = 48000;
  {
    // The guard lives only in this block. render_notes takes the read lock itself, so it must be
    // released before that call, and everything needed later is copied out.
    const engine::ReadGuard state = engine.read_state();
    auto id = engine::find_track(state->project, *track);
    // The lookup's message for an unknown track is shortened to one fixed text; its other messages
    // are passed through.
    if (!id) return util::fail(id.error().starts_with("no track") ? "no such track" : id.error());
    track_id = *id;
    const model::Track& t = *state->project.track(track_id);
    if (!t.instrument) return util::fail("that track has no instrument");
    instrument = t.instrument->name;
    nothing_loaded = nothing_loaded_note(*t.instrument);
    rate = state->sample_rate;
  }
  Note note;
  // Out-of-range numbers are clamped, not refused: pitch 200 plays as 127. Velocity starts at 1
  // because a MIDI note-on with velocity 0 means note-off.
  note.pitch = static_cast<int>(std::clamp(commands::arg_f64(args, "pitch").value_or(60.0), 0.0, 127.0));
  note.velocity =
      static_cast<int>(std::clamp(commands::arg_f64(args, "velocity").value_or(100.0), 1.0, 127.0));
  note.end = std::clamp(commands::arg_f64(args, "length").value_or(1.4), 0.01, 30.0);
  // The extra 0.6 s lets the release be heard. The default note gives 2.0 s, and the longest, 30
  // s, gives 30.6 s, well within the render limit.
  const double seconds = note.end + 0.6;
  // The engine's own rate is asked for, so as a rule no resampling takes place.
  auto audio = render_notes(engine, track_id, {note}, seconds, rate);
  if (!audio) return util::fail(audio.error());
  double peak = 0, sum = 0;
  for (std::size_t i = 0; i < audio->left.size(); ++i) {
    const double l = audio->left[i], r = audio->right[i];
    peak = std::max({peak, std::fabs(l), std::fabs(r)});
    // Mean power of the two channels. Divided by all frames below, so the tail after the note
    // lowers the RMS level while the peak is unaffected.
    sum += 0.5 * (l * l + r * r);
  }
  const double rms = audio->left.empty() ? 0.0 : std::sqrt(sum / double(audio->left.size()));
  const bool heard = peak >= k_heard_peak;
  Json out{{"track_id", track_id},
           {"instrument", instrument},
           {"pitch", note.pitch},
           {"velocity", note.velocity},
           {"seconds", seconds},
           {"peak_db", util::finite_or_null(cmd_db(peak))},
           {"rms_db", util::finite_or_null(cmd_db(rms))},
           {"heard", heard}};
  // Silence is a result, not an error. When an empty device explains it, that reason replaces the
  // general hint.
  if (!heard)
    out["note"] = "'" + instrument + "' " +
                  nothing_loaded.value_or("made no sound for this note: check its preset, volume and range");
  return out;
}

}  // namespace

util::Result<commands::Rendered> render_notes(engine::Engine& engine, std::string_view track_id,
                                              const std::vector<Note>& notes, double length,
                                              double sample_rate) {
  // The negated form also refuses NaN, which would otherwise reach the frame count.
  if (!(length > 0 && length <= k_render_max_seconds))
    return util::fail("the length must be from 0 to 60 seconds");
  graph::NodePtr node;
  graph::NodeParamsPtr params;  // what the instrument plays with, handed over below if not yet
  double rate = 48000, bpm = 120;
  {
    const engine::ReadGuard state = engine.read_state();
    const model::Track* t = state->project.track(track_id);
    if (t == nullptr) return util::fail("no such track");
    if (!t->instrument) return util::fail("that track has no instrument");
    const auto it = state->nodes.find(t->instrument->id);
    // A node can be present without a processor, for which there is nothing to play; both cases
    // are reported as not running.
    if (it == state->nodes.end() || !it->second || !it->second->proc)
      return util::fail("'" + t->instrument->name + "' is not running");
    // The pointers are copied under the guard, since the render runs after its release and must
    // not reach into the state again.
    node = it->second;
    params = node->params;
    rate = state->sample_rate;
    bpm = state->project.bpm;
  }
  std::vector<commands::Timed> events;
  // Captures the rate by value, so it has to be defined after the state was read. Negative times
  // become frame 0; at 48000 Hz, 1.4 s is frame 67200.
  const auto frame = [rate](double s) {
    return static_cast<std::size_t>(std::llround(std::max(s, 0.0) * rate));
  };
  for (const Note& n : notes) {
    const auto pitch = static_cast<std::uint8_t>(std::clamp(n.pitch, 0, 127));
    // Kept at 1 or more, so the note-on below is not taken for a note-off.
    const auto velocity = static_cast<std::uint8_t>(std::clamp(n.velocity, 1, 127));
    events.push_back({frame(n.start), 0x90, pitch, velocity});
    // The end comes at least one frame after the start. A note of zero or negative length would
    // otherwise have its note-off sorted ahead of its note-on and hang until the render ends.
    events.push_back({std::max(frame(n.end), frame(n.start) + 1), 0x80, pitch, 0});
  }
  // In time; at one frame a note's end before another's start.
  std::stable_sort(events.begin(), events.end(), [](const commands::Timed& a, const commands::Timed& b) {
    // Take one pitch from 0 to 0.5 s and again from 0.5 s: both events fall on frame 24000 at
    // 48000 Hz. With the note-on first, the old note's end would cut off the new one.
    return a.frame != b.frame ? a.frame < b.frame : (a.status == 0x80 && b.status == 0x90);
  });
  commands::Rendered out;
  {
    // The live output is held quiet while its instrument plays here.
    io::OfflineSuspend quiet(engine.shared());
    // Declared after the suspension, so it is released first: the processor is free again by the
    // time live output resumes.
    std::lock_guard lock(node->mutex);
    graph::take_params(*node, params.get());
    // Set before the reset, so the processor starts the render from a clean state already in
    // offline mode.
    node->proc->set_offline(true);
    node->proc->reset();
    // No silence limit is given, so the render keeps its full length even when the instrument
    // falls silent early.
    out = commands::play_offline(*node->proc, events, frame(length), rate, bpm, std::nullopt);
    // Clears the voices and tails of the render, which would otherwise sound on in the live
    // output.
    node->proc->reset();
    node->proc->set_offline(false);
  }
  // Rates less than half a hertz apart count as equal. A requested rate of zero or below leaves
  // the audio at the engine's rate.
  if (std::fabs(sample_rate - rate) >= 0.5 && sample_rate > 0) {
    media::Channels ch = media::resample({std::move(out.left), std::move(out.right)}, rate, sample_rate);
    out.left = std::move(ch.at(0));
    out.right = std::move(ch.at(1));
  }
  return out;
}

::commands::CommandList command_list() {
  using ::commands::call;
  using commands::schema_object;
  using commands::schema_prop;
  // The helpers build a new schema value on each call, so the commands share wording without
  // sharing an object.
  const auto track = [] { return schema_prop("string", "Track (id or name) whose VST3 plugin is driven"); };
  const auto plugin = [] {
    return schema_prop("string", "Which VST3 plugin of the track (id or name); needed when it has several");
  };
  const auto fraction = [](const char* what) { return schema_prop("number", what); };
  const auto wait = [] {
    return schema_prop("number",
                       "Milliseconds to watch the plugin's parameters for the effect (default 1500)");
  };
  // Appended to the descriptions of the commands that end in cmd_drive, as it promises what that
  // function does: the commit and the list of moved parameters.
  const char* after =
      " Afterwards the plugin's state goes into the project as one undo step; the answer lists the "
      "parameters that moved.";
  ::commands::CommandList out;
  // The last argument of schema_object is true for capture, close, anatomy and hear_check, and
  // false for the commands that go through cmd_drive and may change the project.
  out.push_back(
      {.spec = schema_object(
           "plugin_editor_capture",
           "Look at a VST3 plugin's own window: opens it out of sight, saves a picture (`image`, a PNG file) "
           "and reads the text in it (`texts`, each with x, y, w, h as 0..1 fractions of the window from its "
           "top-left). Use those fractions with the other plugin_editor_* commands.",
           Json{{"track", track()},
                {"plugin", plugin()},
                {"text", schema_prop("boolean", "Read the text in the window (default true)")},
                {"scale", schema_prop("number", "Picture pixels per window point, 0.25..3 (default 2)")}},
           {"track"}, true),
       .handler = &call<&cmd_capture>});
  out.push_back(
      {.spec = schema_object("plugin_editor_click",
                             std::string("Click in a VST3 plugin's own window at x, y (0..1 fractions of the "
                                         "window from its top-left).") +
                                 after,
                             Json{{"track", track()},
                                  {"plugin", plugin()},
                                  {"x", fraction("0..1 from the left")},
                                  {"y", fraction("0..1 from the top")},
                                  {"double", schema_prop("boolean", "Double-click")},
                                  {"button", schema_prop("string", "\"left\" (default) or \"right\"")},
                                  {"wait_ms", wait()}},
                             {"track", "x", "y"}, false),
       .handler = &call<&cmd_click>});
  out.push_back({.spec = schema_object(
                     "plugin_editor_drag",
                     std::string("Drag in a VST3 plugin's own window from one point to another (each [x, y] "
                                 "as 0..1 fractions), e.g. to turn a knob or move a slider.") +
                         after,
                     Json{{"track", track()},
                          {"plugin", plugin()},
                          {"from", schema_prop("array", "[x, y], 0..1 fractions of the window")},
                          {"to", schema_prop("array", "[x, y], 0..1 fractions of the window")},
                          {"steps", schema_prop("number", "Intermediate mouse moves, 2..200 (default 16)")},
                          {"button", schema_prop("string", "\"left\" (default) or \"right\"")},
                          {"wait_ms", wait()}},
                     {"track", "from", "to"}, false),
                 .handler = &call<&cmd_drag>});
  // Only the track is required by the schema, because either key or text will do; cmd_key itself
  // refuses a call with neither.
  out.push_back(
      {.spec = schema_object(
           "plugin_editor_key",
           std::string(
               "Press a key (`key`: a character or return, escape, tab, space, delete, up, down, left, "
               "right, pageup, pagedown, home, end; `mods`: shift, ctrl, alt, cmd) or type `text` into a "
               "VST3 plugin's own window. A plugin that draws its own X11 window takes no keys on Linux.") +
               after,
           Json{{"track", track()},
                {"plugin", plugin()},
                {"key", schema_prop("string", "The key")},
                {"mods", schema_prop("array", "Modifier keys held")},
                {"text", schema_prop("string", "Text to type instead of one key")},
                {"wait_ms", wait()}},
           {"track"}, false),
       .handler = &call<&cmd_key>});
  // Here too the choice between pick and close is left to the handler, since the list of required
  // names cannot express it.
  out.push_back({.spec = schema_object(
                     "plugin_editor_menu",
                     std::string("Pick an entry of the menu open in a VST3 plugin's window (`pick`: its "
                                 "number from the top, from 1), or close the open menus (`close`).") +
                         after,
                     Json{{"track", track()},
                          {"plugin", plugin()},
                          {"pick", schema_prop("integer", "The entry's number from the top, from 1")},
                          {"close", schema_prop("boolean", "Close the open menus instead")},
                          {"wait_ms", wait()}},
                     {"track"}, false),
                 .handler = &call<&cmd_menu>});
  out.push_back(
      {.spec = schema_object("plugin_editor_scroll",
                             std::string("Turn the mouse wheel over x, y (0..1 fractions) in a VST3 plugin's "
                                         "own window: `dy` lines, negative scrolls down.") +
                                 after,
                             Json{{"track", track()},
                                  {"plugin", plugin()},
                                  {"x", fraction("0..1 from the left")},
                                  {"y", fraction("0..1 from the top")},
                                  {"dy", schema_prop("number", "Wheel lines; negative scrolls down")},
                                  {"dx", schema_prop("number", "Sideways wheel lines")},
                                  {"wait_ms", wait()}},
                             {"track", "x", "y", "dy"}, false),
       .handler = &call<&cmd_scroll>});
  out.push_back({.spec = schema_object(
                     "plugin_editor_close",
                     "Close the out-of-sight window of a VST3 plugin opened by the plugin_editor_* commands.",
                     Json{{"track", track()}, {"plugin", plugin()}}, {"track"}, true),
                 .handler = &call<&cmd_close>});
  out.push_back(
      {.spec = schema_object(
           "plugin_anatomy",
           "Map a VST3 plugin's own window: the text read in it, its parameters, and for each text that "
           "names a parameter the points (0..1 fractions) where its control most likely is; `list` is a "
           "list-like column of texts (such as a preset browser's names) when there is one.",
           Json{{"track", track()}, {"plugin", plugin()}}, {"track"}, true),
       .handler = &call<&cmd_anatomy>});
  out.push_back(
      {.spec = schema_object(
           "hear_check",
           "Play one test note through a track's instrument as it is set now and say whether it sounds: peak "
           "and RMS level in dBFS. Playback stops while it plays; the project is not changed.",
           Json{{"track", schema_prop("string", "Track (id or name)")},
                {"pitch", schema_prop("integer", "MIDI note (default 60)")},
                {"velocity", schema_prop("integer", "1..127 (default 100)")},
                {"length", schema_prop("number", "Seconds the note is held (default 1.4)")}},
           {"track"}, true),
       .handler = &call<&cmd_hear_check>});
  return out;
}

}  // namespace commands::plugdrive
