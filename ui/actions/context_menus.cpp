/*
 * Builds context menus and popups as lists of MenuEntry values from the model state passed in. An
 * entry's action holds a name, its arguments as JSON text and a kind: command, local or threaded.
 * The builders change nothing in the project themselves; queued_commands later unpacks an action
 * into the commands it stands for. Larger menus are put together from smaller ones: the track
 * header and the MIDI popup share the input and channel rows, and the clip menu takes its take
 * rows from takes_menu. Several of them rely on the order or count of the rows they receive.
 */
#include "ui/actions/context_menus.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <nlohmann/json.hpp>
#include <span>

#include "engine/model/ctl.h"
#include "engine/step_text/step_text.h"
#include "engine/util/json_number.h"
#include "engine/util/unicode.h"
#include "ui/actions/actions.h"
#include "ui/actions/marker_sections.h"
#include "ui/actions/menu_sizes.h"
#include "ui/view_calc/ruler_grid.h"
#include "ui/view_calc/tune_payload.h"

namespace app::menu {
namespace {

using json = nlohmann::json;
using Kind = MenuEntry::Kind;

constexpr std::int64_t k_max_inputs = 32;  // input channels offered at most

// Leaves the kind at its default, which video_rows_need_commands tests as Kind::item. Callers that
// want a selectable row or a chip change the kind afterwards and keep the action.
MenuEntry item(std::string text, MenuAction action) {
  MenuEntry e;
  e.text = std::move(text);
  e.action = std::move(action);
  return e;
}
MenuEntry separator() {
  MenuEntry e;
  e.kind = Kind::separator;
  return e;
}
// The arguments are turned into text here, so an entry is a snapshot: it holds no reference to the
// track or clip it was built from.
MenuAction command(std::string_view name, const json& args) {
  return {MenuAction::Kind::command, std::string(name), args.dump()};
}
MenuAction local(std::string_view name, const json& args = json::object()) {
  return {MenuAction::Kind::local, std::string(name), args.dump()};
}

using shortcuts::key_hint;

// A number the commands read, or null when it is not finite.
using util::finite_or_null;

void add_track_entries(Menu& menu) {
  menu.push_back(item("Add audio track", local(k_add_track, {{"kind", "audio"}})));
  menu.push_back(item("Add instrument track", local(k_add_track, {{"kind", "instrument"}})));
  menu.push_back(item("Add bus", local(k_add_track, {{"kind", "bus"}})));
}

// Expects `clip` to belong to `track`: the Current row and the take rows act on the track, the
// others on the clip or through local actions that carry no arguments.
void clip_menu(Menu& menu, const model::Track& track, const model::Clip& clip, bool take_lanes_shown) {
  const bool audio = clip.kind == model::ClipKind::audio;
  MenuEntry name;
  name.kind = Kind::label;
  name.text = clip.name;
  menu.push_back(std::move(name));
  menu.push_back(separator());
  menu.push_back(item(with_key_hint("Split at playhead", key_hint("split")), local(k_split_at_playhead)));
  menu.push_back(item(with_key_hint("Duplicate", key_hint("duplicate")), local(k_duplicate_clips)));
  menu.push_back(
      item(clip.muted ? "Unmute" : "Mute", command("clip_set", {{"clip", clip.id}, {"muted", !clip.muted}})));
  if (audio) {
    menu.push_back(
        item("Reverse", {MenuAction::Kind::threaded, "audio_reverse", json{{"clip", clip.id}}.dump()}));
    if (clip.original_asset)
      menu.push_back(item("Revert processing", command("clip_revert", {{"clip", clip.id}})));
  }
  menu.push_back(item("Open in editor", local(k_open_editor)));
  // Offered on a clip that is not audio while the track's Current effect is active. The argument
  // is the track id, so the command reaches beyond the clip that was clicked.
  if (!audio && track.midi_fx && track.midi_fx->type == "current" && !track.midi_fx->bypass) {
    MenuEntry print = item("Print Current chords to notes", command("current_print", {{"track", track.id}}));
    print.hover =
        "Replace the trigger keys in every clip on this track with the chords Current plays, then bypass "
        "Current";
    menu.push_back(std::move(print));
  }
  // Adds its own leading separator, and adds nothing for a clip without takes that no other clip
  // of its kind overlaps. The separator below is therefore right in both cases.
  takes_ui::takes_menu(menu, track, clip, take_lanes_shown);
  menu.push_back(separator());
  menu.push_back(item("Delete", command("clip_delete", {{"clip", clip.id}})));
}

}  // namespace

std::string with_key_hint(std::string_view name, std::string_view hint) {
  std::string s(name);
  // Eight spaces set the hint apart from the name. The hint becomes part of the entry's text, so
  // find_entry, which compares whole texts, has to be given it too.
  if (!hint.empty()) s.append(8, ' ').append(hint);
  return s;
}

Menu arrange_context_menu(const model::Project& project, const ::tempo::TempoMap& map,
                          const ArrangeTarget& target) {
  Menu menu;
  // A clip takes precedence over the track under it. An id that matches no clip falls through to
  // the track rows instead of giving an empty menu.
  if (target.clip) {
    for (const model::Track& t : project.tracks)
      for (const model::Clip& c : t.clips)
        if (c.id == *target.clip) {
          clip_menu(menu, t, c, target.take_lanes_shown);
          return menu;
        }
  }
  const model::Track* track = nullptr;
  if (target.track) {
    auto it = std::find_if(project.tracks.begin(), project.tracks.end(),
                           [&](const model::Track& t) { return t.id == *target.track; });
    if (it != project.tracks.end()) track = &*it;
  }
  if (track != nullptr) {
    // NaN needs its own test because std::max(NaN, 0.0) compares false and returns NaN. Times
    // before 0 become 0.
    const double time = std::isnan(target.time) ? 0.0 : std::max(target.time, 0.0);
    if (track->kind == model::TrackKind::audio) {
      menu.push_back(
          item("Import audio here\u2026", local(k_import_audio, {{"track", track->id}, {"time", time}})));
    } else if (track->kind == model::TrackKind::instrument) {
      // The new clip takes the start and length of the bar at the clicked time, not the clicked
      // time itself.
      const tempo_ui::BarSpan bar = tempo_ui::bar_span_at(map, time);
      menu.push_back(
          item("New MIDI clip here", command("midi_clip_create", {{"track", track->id},
                                                                  {"start", finite_or_null(bar.start)},
                                                                  {"length", finite_or_null(bar.length)}})));
    }
    menu.push_back(separator());
  }
  add_track_entries(menu);
  return menu;
}

Menu track_header_menu(const model::Track& track, const std::vector<std::string>& selected_tracks,
                       bool show_inserts, const std::vector<std::string>& midi_ports) {
  Menu menu;
  menu.push_back(item("Rename", local(k_rename_track, {{"track", track.id}, {"name", track.name}})));
  MenuEntry swatches;
  swatches.kind = Kind::swatches;
  swatches.action = command("track_set", {{"track", track.id}});
  menu.push_back(std::move(swatches));
  menu.push_back(item(with_key_hint("Duplicate track", key_hint("duplicate_track")),
                      local(k_duplicate_track, {{"track", track.id}})));
  menu.push_back(track_inserts::header_inserts_toggle(show_inserts));
  // An empty result means the track is not an instrument track; testing it here keeps a stray
  // separator out of the menu.
  if (Menu midi = midi_ui::midi_input_chip(track, midi_ports); !midi.empty()) {
    menu.push_back(separator());
    for (MenuEntry& e : midi) menu.push_back(std::move(e));
  }
  menu.push_back(separator());
  // With no selection the track of this header stands in, so the list is never empty. The same
  // list gives the label its count: three ids read "Delete 3 tracks".
  const std::vector<std::string> ids =
      selected_tracks.empty() ? std::vector<std::string>{track.id} : selected_tracks;
  menu.push_back(
      item(arrange_edit::delete_tracks_label(ids.size()), local(k_remove_tracks, {{"tracks", ids}})));
  return menu;
}

// Mono rows come first, then stereo pairs that do not overlap. Five channels give Input 1 to Input
// 5, then 1+2 and 3+4; the fifth has no partner. A count of 0 or less leaves just the caption.
Menu hardware_input_menu(std::int64_t channels, const model::Track& track) {
  Menu menu;
  MenuEntry caption;
  caption.kind = Kind::caption;
  caption.text = "HARDWARE INPUT";
  menu.push_back(std::move(caption));
  const std::int64_t n = std::clamp<std::int64_t>(channels, 0, k_max_inputs);
  auto choice = [&](std::string text, std::vector<std::uint64_t> input) {
    MenuEntry e = item(std::move(text), command("track_set", {{"track", track.id}, {"input", input}}));
    e.kind = Kind::selectable;
    // Compares the whole channel list, so a track on inputs 1+2 checks the stereo row and neither
    // mono row.
    e.checked = track.input == input;
    menu.push_back(std::move(e));
  };
  for (std::int64_t i = 0; i < n; ++i)
    choice("Input " + std::to_string(i + 1) + " (mono)", {static_cast<std::uint64_t>(i)});
  for (std::int64_t i = 0; i + 1 < n; i += 2)
    choice("Inputs " + std::to_string(i + 1) + "+" + std::to_string(i + 2) + " (stereo)",
           {static_cast<std::uint64_t>(i), static_cast<std::uint64_t>(i + 1)});
  return menu;
}

std::string bar_beat_text(const ::tempo::TempoMap& map, double seconds) {
  // An infinite time is shown as the position of 0 s.
  return step_text::bar_beat_text(map, std::isinf(seconds) ? 0.0 : seconds);
}

Menu marker_menu(const automation::Marker& marker, const ::tempo::TempoMap& map, double section_end) {
  Menu menu;
  MenuEntry head;
  head.kind = Kind::label;
  head.text = marker.name + "  \u00b7  " + bar_beat_text(map, marker.time);
  menu.push_back(std::move(head));
  menu.push_back(separator());
  menu.push_back(item("Rename", local(k_rename_marker, {{"marker", marker.id}, {"name", marker.name}})));
  // Both ends go through finite_or_null, since JSON has no infinity or NaN: a section end that is
  // not finite is sent as null.
  menu.push_back(
      item("Loop this section", command("transport_set", {{"loop_start", finite_or_null(marker.time)},
                                                          {"loop_end", finite_or_null(section_end)},
                                                          {"loop_enabled", true}})));
  menu.push_back(item("Delete marker", command("marker_remove", {{"marker", marker.id}})));
  return menu;
}

Menu ruler_marker_menu(const model::Project& project, const ::tempo::TempoMap& map, double time) {
  Menu menu;
  // The number is the marker count plus one, whatever the markers are called: three markers give
  // "Section 4".
  const std::string name = "Section " + std::to_string(project.markers.size() + 1);
  menu.push_back(item("Add marker at " + bar_beat_text(map, time),
                      command("marker_add", {{"name", name}, {"time", finite_or_null(time)}})));
  MenuEntry named;
  named.kind = Kind::submenu;
  named.text = "Add\u2026";
  named.children = actions::marker_section_menu(project, time);
  menu.push_back(std::move(named));
  menu.push_back(separator());
  menu.push_back(item("Find sections from the arrangement",
                      command("sections_suggest", {{"apply", true}, {"replace", true}})));
  if (!project.markers.empty())
    menu.push_back(item("Remove all markers", command("marker_remove", {{"all", true}})));
  return menu;
}

namespace {

// Rows that need the engine's video commands stay visible but cannot be chosen while the
// engine has none; their hover says why.
void video_rows_need_commands(Menu& menu, bool available) {
  // Has to run after the rows are in place: it changes the entries it finds and overwrites any
  // enabled state and hover set before.
  if (available) return;
  for (MenuEntry& e : menu) {
    // Separators and other kinds have nothing to disable, and showing or hiding the viewer is a
    // local action that needs no engine command.
    if (e.kind != Kind::item || e.action.name == k_toggle_viewer) continue;
    e.enabled = false;
    e.hover = std::string(k_no_video_commands);
  }
}

}  // namespace

// Tonic and scale are separate project_set commands, each naming one field, so setting one leaves
// the other out of the message. Chips and rows keep the popup open, which lets both be chosen in
// one visit. A key or scale that is not in the lists checks nothing.
Menu key_popup(std::string_view key, std::string_view scale) {
  Menu menu;
  MenuEntry tonic;
  tonic.kind = Kind::caption;
  tonic.text = "TONIC";
  menu.push_back(tonic);
  for (std::string_view k : k_key_names) {
    MenuEntry chip = item(std::string(k), command("project_set", {{"key", k}}));
    chip.kind = Kind::chip;
    chip.per_row = 4;
    chip.width = 30;
    chip.height = 20;
    chip.gap = 3;
    chip.colour = 0xe3a545;
    chip.kit_chip = true;
    chip.checked = k == key;
    chip.close_on_click = false;
    menu.push_back(std::move(chip));
  }
  MenuEntry caption;
  caption.kind = Kind::caption;
  caption.text = "SCALE";
  caption.space_before = 8;
  menu.push_back(caption);
  for (std::string_view s : k_scale_names) {
    MenuEntry row = item(std::string(s), command("project_set", {{"scale", s}}));
    row.kind = Kind::selectable;
    row.checked = s == scale;
    row.close_on_click = false;
    menu.push_back(std::move(row));
  }
  return menu;
}

Menu midi_input_menu(const model::Track& track, const std::vector<std::string>& ports) {
  Menu menu;
  auto choice = [&](std::string text, std::string_view value, bool selected) {
    MenuEntry e = item(std::move(text), command("track_set", {{"track", track.id}, {"midi_in", value}}));
    e.kind = Kind::selectable;
    e.checked = selected;
    menu.push_back(std::move(e));
  };
  // A track without a stored input listens to all of them; the value sent for that choice is the
  // word "all", not null.
  choice("All inputs", "all", !track.midi_in);
  std::vector<std::string> names = ports;
  // A stored port that is not connected now still gets a row, or the menu would show no choice as
  // selected.
  if (track.midi_in && std::find(ports.begin(), ports.end(), *track.midi_in) == ports.end())
    names.push_back(*track.midi_in);
  for (const std::string& name : names) {
    const bool connected = std::find(ports.begin(), ports.end(), name) != ports.end();
    // The suffix goes into the label alone. The value sent stays the plain port name, so choosing
    // the row again keeps the stored input.
    choice(connected ? name : name + " (not connected)", name, track.midi_in == name);
  }
  // Depends on the connected ports, so the note also appears below the row of a stored port that
  // is absent.
  if (ports.empty()) {
    MenuEntry none;
    none.kind = Kind::label;
    none.text = "No MIDI inputs connected";
    menu.push_back(std::move(none));
  }
  return menu;
}

// Returns 17 rows in which the index is the channel number, 0 standing for all channels.
// midi_popup and midi_channel_grid rely on that order, so a row added in front would shift their
// numbers.
Menu midi_channel_menu(const model::Track& track) {
  Menu menu;
  for (int n = 0; n <= 16; ++n) {
    MenuEntry e = item(n == 0 ? "All channels" : "Channel " + std::to_string(n),
                       command("track_set", {{"track", track.id}, {"midi_channel", n}}));
    e.kind = Kind::selectable;
    e.checked = track.midi_ch == n;
    menu.push_back(std::move(e));
  }
  return menu;
}

namespace {
// The MIDI popup's channel cells 1 to 16, each showing its number alone, the track's channel
// selected; a click sets the channel and leaves the popup open.
void midi_channel_grid(Menu& menu, const model::Track& track) {
  Menu channels = midi_channel_menu(track);
  // Starts at 1 because midi_popup has already placed row 0 across the full width. Each entry
  // keeps its command; just the text shrinks, from "Channel 5" to "5".
  for (std::size_t n = 1; n < channels.size(); ++n) {
    MenuEntry e = std::move(channels[n]);
    e.close_on_click = false;
    e.kind = Kind::chip;
    e.text = std::to_string(n);
    menu.push_back(std::move(e));
  }
}
}  // namespace

Menu midi_popup(const model::Track& track, const std::vector<std::string>& ports) {
  Menu menu;
  MenuEntry caption;
  caption.kind = Kind::caption;
  caption.text = "MIDI INPUT";
  menu.push_back(caption);
  // The returned menu lives until the loop ends, so its entries can be moved out of it.
  for (MenuEntry& e : midi_input_menu(track, ports)) {
    e.close_on_click = false;
    menu.push_back(std::move(e));
  }
  menu.push_back(separator());
  // The caption was pushed as a copy above, so it still has its kind and can be used again with a
  // new text.
  caption.text = "CHANNEL";
  menu.push_back(caption);
  Menu channels = midi_channel_menu(track);
  // front() is valid because midi_channel_menu returns its 17 rows for any track.
  channels.front().close_on_click = false;
  menu.push_back(std::move(channels.front()));
  midi_channel_grid(menu, track);
  return menu;
}

std::string midi_chip_label(const model::Track& track) {
  std::string text;
  if (track.midi_in) {
    const std::string& in = *track.midi_in;
    constexpr const char* k_space = " \t\r\n\f\v";
    const auto first = in.find_first_not_of(k_space);
    // Trims both ends. A name made of white space leaves the text empty, and the label is then
    // chosen as if no port were set.
    if (first != std::string::npos) text = in.substr(first, in.find_last_not_of(k_space) - first + 1);
    for (std::string_view maker : {"Arturia ", "Native Instruments ", "Akai ", "AKAI ", "Novation ",
                                   "Roland ", "Korg ", "KORG ", "Yamaha ", "M-Audio ", "Nektar "})
      if (text.starts_with(maker)) text.erase(0, maker.size());
  }
  // Channel 0 means all and is not shown. A port "Keys" on channel 3 reads "Keys · 3"; without a
  // port the label is "Ch 3", or "All" for channel 0.
  if (!text.empty()) return track.midi_ch == 0 ? text : text + " \u00b7 " + std::to_string(track.midi_ch);
  return track.midi_ch != 0 ? "Ch " + std::to_string(track.midi_ch) : "All";
}

bool midi_ports_due(double last_request, double now) noexcept {
  // Written as a negation so that 0, a negative time and NaN all count as never asked. With a last
  // request at 10.0 the next is due at 12.0, not at 11.9.
  return !(last_request > 0) || now - last_request >= 2.0;
}

std::vector<std::string> midi_input_names(std::string_view result_json) {
  std::vector<std::string> names;
  // Parsing with exceptions off turns malformed text into a discarded value, which is not an
  // object, so the list comes back empty.
  const json result = json::parse(result_json, nullptr, false);
  // contains() must come before the lookup: operator[] on a const json requires the key to exist.
  if (!result.is_object() || !result.contains("inputs") || !result["inputs"].is_array()) return names;
  for (const json& e : result["inputs"])
    if (e.is_string()) names.push_back(e.get<std::string>());
  return names;
}

Menu tempo_lane_menu(const model::Project& project, const ::tempo::TempoMap& map,
                     const TempoMenuTarget& target) {
  Menu menu;
  auto threaded = [](std::string_view name, const json& args) {
    return MenuAction{MenuAction::Kind::threaded, std::string(name), args.dump()};
  };
  auto label = [&](std::string text) {
    MenuEntry e;
    e.kind = Kind::label;
    e.text = std::move(text);
    menu.push_back(std::move(e));
    menu.push_back(separator());
  };
  // The map counts bars from 0 and the menu from 1. A beat that is not finite is read as beat 0.
  auto bar_number = [&](double beat) { return map.bar_pos(std::isfinite(beat) ? beat : 0.0).bar + 1; };
  std::vector<::tempo::TempoPoint> points = project.tempo.points;
  // A project without tempo points still has a tempo. Its bpm stands in as a point at beat 0, so
  // the list is never empty and index 0 can be shown.
  if (points.empty()) points.push_back({0, project.bpm, false});
  if (target.point) {
    const std::size_t i = *target.point;
    // An index past the end shows the last point, so the label can be built even when the target
    // no longer matches the list.
    const ::tempo::TempoPoint& shown = points[std::min(i, points.size() - 1)];
    label(fmt::format("{:.1f} bpm at bar {}", shown.bpm, bar_number(shown.beat)));
    // Hold and glide describe the way to the next point, which the last point does not have. Both
    // rows send the ramp value they stand for, so choosing the checked one repeats the present
    // state.
    if (i + 1 < points.size()) {
      const bool ramp = i < points.size() && points[i].ramp;
      MenuEntry hold =
          item("Hold until the next point", threaded("tempo_point_set", {{"index", i}, {"ramp", false}}));
      hold.kind = Kind::selectable;
      hold.checked = !ramp;
      menu.push_back(std::move(hold));
      MenuEntry glide =
          item("Glide to the next point", threaded("tempo_point_set", {{"index", i}, {"ramp", true}}));
      glide.kind = Kind::selectable;
      glide.checked = ramp;
      menu.push_back(std::move(glide));
    }
    // The first point gets no delete row.
    if (i != 0) menu.push_back(item("Delete point", threaded("tempo_point_remove", {{"index", i}})));
    return menu;
  }
  const std::int64_t n = bar_number(target.beat);
  label("Bar " + std::to_string(n));
  // Rounds the beat to four decimals, so 3.33333 is sent as 3.3333.
  const double qn = std::round((std::isfinite(target.beat) ? target.beat : 0.0) * 10000) / 10000;
  menu.push_back(item(fmt::format("Add tempo point  ({:.1f} bpm)", target.bpm),
                      threaded("tempo_point_set", {{"qn", qn}, {"bpm", finite_or_null(target.bpm)}})));
  // Goes from the bar to its first beat and back to a position, to read the signature in force
  // there. The meter entry starts from those numbers even when the change itself was made in an
  // earlier bar.
  const ::tempo::BarPos at = map.bar_pos(map.bar_to_beat(n - 1));
  MenuEntry meter;
  meter.kind = Kind::meter;
  meter.text = "Meter from bar " + std::to_string(n);
  meter.action = local("meter_from_bar", {{"bar", n}, {"num", at.num}, {"den", at.den}});
  menu.push_back(std::move(meter));
  const bool change_here =
      std::any_of(project.tempo.sigs.begin(), project.tempo.sigs.end(),
                  [&](const ::tempo::SigPoint& s) { return static_cast<std::int64_t>(s.bar) == n - 1; });
  if (change_here)
    menu.push_back(
        item("Remove the signature change here", threaded("time_sig_set", {{"bar", n}, {"remove", true}})));
  // Offered when there is a tempo point or a signature change to drop. The empty time_sigs array
  // is sent along with the song's bpm.
  if (!project.tempo.points.empty() || !project.tempo.sigs.empty()) {
    menu.push_back(separator());
    menu.push_back(item(fmt::format("One tempo for the whole song  ({:.1f})", project.bpm),
                        threaded("tempo_set", {{"bpm", project.bpm}, {"time_sigs", json::array()}})));
  }
  return menu;
}

// Lists the tracks in project order, then the master, and leaves out the source itself, which may
// also be "master".
Menu copy_to_menu(const model::Project& project, std::string_view source, std::string_view device) {
  Menu menu;
  auto add = [&](const std::string& id, const std::string& name) {
    if (id == source) return;
    menu.push_back(item(name, local(k_copy_insert_to, {{"target", source}, {"device", device}, {"to", id}})));
  };
  for (const model::Track& t : project.tracks) add(t.id, t.name);
  add("master", "Master");
  return menu;
}

namespace {

// The lanes a key has on the target; null when it has none.
const automation::Lane* automation_lane_of(const automation::Automation* a, std::string_view key) {
  if (a == nullptr) return nullptr;
  for (const automation::Lane& l : a->lanes)
    if (l.param == key) return &l;
  return nullptr;
}

MenuEntry automation_param_row(const AutomationMenuInput& in, const AutomationParam& p,
                               const LaneArgs& lane_args) {
  const automation::Lane* lane = automation_lane_of(in.automation, p.key);
  // Having points and being shown are independent: a lane can hold points while hidden, or be
  // shown while still empty. The dot follows the points, the check mark the visibility.
  const bool automated = lane != nullptr && !lane->points.empty();
  const bool shown = lane != nullptr && lane->shown;
  json args = json::parse(lane_args(p.key), nullptr, false);
  // lane_args returns JSON text. When that is not an object, the target and the parameter key are
  // used, so the row still has a command to send.
  if (!args.is_object()) args = json{{"target", in.target}, {"param", p.key}};
  // The engine names the lane's visibility "shown"; a parameter without a lane gets one shown.
  args["shown"] = !shown;
  MenuEntry row = item(p.label + (automated ? "   \u25cf" : ""), command("automation_lane", args));
  row.kind = Kind::selectable;
  row.checked = shown;
  row.hover = std::string(automated ? "Automated" : "No automation yet") + "  \u00b7  now " + p.value_text;
  return row;
}

// The rows of group `group`'s parameters, appended to `rows`; how many of them have a lane with
// points.
std::size_t automation_group_rows(Menu& rows, const AutomationMenuInput& in, const std::string& group,
                                  const LaneArgs& lane_args) {
  std::size_t automated = 0;
  for (const AutomationParam& p : in.params) {
    if (p.group != group) continue;
    const automation::Lane* lane = automation_lane_of(in.automation, p.key);
    if (lane != nullptr && !lane->points.empty()) ++automated;
    rows.push_back(automation_param_row(in, p, lane_args));
  }
  return automated;
}

}  // namespace

Menu automation_menu(const AutomationMenuInput& in, const LaneArgs& lane_args) {
  Menu menu;
  MenuEntry caption;
  caption.kind = Kind::caption;
  caption.text = "AUTOMATION  \u00b7  " + util::unicode_upper(in.name);
  menu.push_back(std::move(caption));
  // A target without automation data is shown in read mode.
  const std::string mode(in.automation ? automation::to_string(in.automation->mode) : "read");
  for (MenuEntry& chip : mode_chips(mode, in.target)) menu.push_back(std::move(chip));
  menu.push_back(item("Show automated lanes",
                      command("automation_lane", {{"target", in.target}, {"show_automated", true}})));
  // One row has to send one command per shown lane, so they are packed into a single k_queue
  // action, which queued_commands takes apart again.
  if (in.any_shown && in.automation != nullptr) {
    json commands = json::array();
    for (const automation::Lane& l : in.automation->lanes) {
      if (!l.shown) continue;
      json args = json::parse(lane_args(l.param), nullptr, false);
      // No fallback arguments here, unlike in automation_param_row: a lane whose arguments do not
      // parse is left out of the batch.
      if (!args.is_object()) continue;
      args["shown"] = false;
      commands.push_back({{"name", "automation_lane"}, {"args", std::move(args)}});
    }
    menu.push_back(item("Hide all lanes", local(k_queue, {{"commands", std::move(commands)}})));
  }
  menu.push_back(separator());
  // Groups in the order of their first parameter.
  std::vector<std::string> groups;
  for (const AutomationParam& p : in.params)
    if (std::find(groups.begin(), groups.end(), p.group) == groups.end()) groups.push_back(p.group);
  for (const std::string& g : groups) {
    // These three groups are listed straight in the menu under a caption; other groups get a
    // submenu of their own.
    const bool mixer = g == "Master" || g == "Track" || g == "Sends";
    if (mixer) {
      MenuEntry cap;
      cap.kind = Kind::caption;
      cap.text = util::unicode_upper(g);
      menu.push_back(std::move(cap));
    }
    MenuEntry sub;
    sub.kind = Kind::submenu;
    // The call adds the rows as well as counting them, so it must run before the mixer groups
    // leave the loop. For those it writes into the menu itself and `sub` is dropped unused.
    const std::size_t automated = automation_group_rows(mixer ? menu : sub.children, in, g, lane_args);
    if (mixer) continue;
    // The count is of parameters with points, so a group "Filter" with two of them ends in a dot
    // and 2.
    sub.text = automated > 0 ? g + "   \u25cf " + std::to_string(automated) : g;
    sub.min_width = views::k_automation_menu_width;
    sub.scroll_height = views::k_automation_menu_height;
    menu.push_back(std::move(sub));
  }
  menu.push_back(separator());
  MenuEntry follow =
      item("Automation moves with clips", command("automation_mode", {{"follow_clips", !in.follows_clips}}));
  follow.kind = Kind::selectable;
  follow.checked = in.follows_clips;
  menu.push_back(std::move(follow));
  return menu;
}

std::vector<std::pair<std::string, std::string>> queued_commands(const MenuAction& action) {
  // A command gives one pair and a k_queue action one for each well-formed entry, in order.
  // Threaded and other local actions give an empty list, so the caller has to handle those kinds
  // itself.
  std::vector<std::pair<std::string, std::string>> out;
  if (action.kind == MenuAction::Kind::command) {
    out.emplace_back(action.name, action.args);
  } else if (action.kind == MenuAction::Kind::local && action.name == k_queue) {
    const json args = json::parse(action.args, nullptr, false);
    if (!args.is_object() || !args.contains("commands") || !args["commands"].is_array()) return out;
    for (const json& c : args["commands"])
      if (c.is_object() && c.value("name", json()).is_string() && c.contains("args"))
        out.emplace_back(c["name"].get<std::string>(), c["args"].dump());
  }
  return out;
}

namespace {

Menu tune_list(std::span<const std::string_view> names, std::string_view field, std::size_t current) {
  Menu menu;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const bool selected = i == current;
    MenuEntry e =
        item(std::string(names[i]),
             selected ? MenuAction{} : local(k_tune_change, {{"field", field}, {"value", names[i]}}));
    e.kind = Kind::selectable;
    e.checked = selected;
    menu.push_back(std::move(e));
  }
  return menu;
}

}  // namespace

Menu key_list_popup(std::size_t key) { return tune_list(notes::k_keys, "key", key); }

Menu scale_list_popup(std::string_view scale) {
  const auto it = std::find(notes::k_scales.begin(), notes::k_scales.end(), scale);
  // A scale that is not in the list gives the list's size as its index, which no row has, so
  // nothing is checked.
  return tune_list(notes::k_scales, "scale", static_cast<std::size_t>(it - notes::k_scales.begin()));
}

Menu mode_chips(std::string_view mode, std::string_view target) {
  struct Mode {
    std::string_view value, label;
    std::uint32_t colour;
    std::string_view hover;
  };
  static constexpr Mode k_modes[] = {
      {"read", "Read", 0xe3a545, "Lanes play back. Moving a control only changes its resting value."},
      {"touch", "Touch", 0x4fb3c8,
       "While playing: records while a control is moved, then glides back to the lane."},
      {"latch", "Latch", 0xd9b83c, "While playing: records from the first move until playback stops."},
      {"write", "Write", 0xdc4a41,
       "While playing: overwrites every lane of this track until playback stops."},
  };
  Menu menu;
  for (const Mode& m : k_modes) {
    // The command carries the mode's value and the chip shows its label. A mode that matches none
    // of the four values leaves them unchecked.
    MenuEntry chip =
        item(std::string(m.label), command("automation_mode", {{"target", target}, {"mode", m.value}}));
    chip.kind = Kind::chip;
    chip.checked = m.value == mode;
    chip.hover = m.hover;
    chip.colour = m.colour;
    chip.width = 48;
    chip.height = 19;
    chip.gap = 3;
    chip.per_row = 4;
    chip.kit_chip = true;
    menu.push_back(std::move(chip));
  }
  return menu;
}

Menu snap_menu(const tempo_ui::Grid& current) {
  Menu menu;
  const std::vector<tempo_ui::Grid>& choices = tempo_ui::grid_choices();
  for (std::size_t i = 0; i < choices.size(); ++i) {
    // The action sends the position in grid_choices(), so whatever handles it must read the same
    // list in the same order.
    MenuEntry e = item(tempo_ui::grid_label(choices[i]), local(k_grid, {{"row", i}}));
    e.kind = Kind::selectable;
    e.checked = choices[i] == current;
    menu.push_back(std::move(e));
  }
  return menu;
}

Menu take_rating_menu(std::uint8_t rating, std::string_view clip, std::size_t position) {
  Menu menu;
  MenuEntry caption;
  caption.kind = Kind::label;
  caption.text = "Rating";
  menu.push_back(std::move(caption));
  for (int r = 0; r <= 5; ++r) {
    MenuEntry e = item(r == 0 ? "\u2013" : std::to_string(r),
                       command("take_set", {{"target", clip}, {"take", position + 1}, {"rating", r}}));
    e.kind = Kind::selectable;
    e.checked = rating == r;
    menu.push_back(std::move(e));
  }
  return menu;
}

std::vector<std::uint8_t> cc_choices() {
  std::vector<std::uint8_t> out;
  // Stops at 119 because MIDI keeps 120 to 127 for channel mode messages. With the four numbers
  // left out, 116 remain.
  for (int n = 0; n < 120; ++n)
    if (n != 1 && n != 2 && n != 11 && n != 64) out.push_back(static_cast<std::uint8_t>(n));
  return out;
}

MenuEntry cc_picker(std::uint8_t controller) {
  MenuEntry sub;
  sub.kind = Kind::submenu;
  sub.text = "Other CC";
  sub.scroll_height = views::k_controller_menu_height;
  for (const std::uint8_t n : cc_choices()) {
    MenuEntry e = item(model::Ctl::label(n), local(k_lane_controller, {{"controller", n}}));
    e.kind = Kind::selectable;
    // A controller that cc_choices leaves out checks no row in this submenu.
    e.checked = n == controller;
    sub.children.push_back(std::move(e));
  }
  return sub;
}

Menu mic_channel_menu(std::uint32_t channels, std::uint32_t chosen) {
  Menu menu;
  auto choice = [&](std::string text, std::uint32_t channel) {
    MenuEntry e = item(std::move(text), local("mic_channel", {{"channel", channel}}));
    e.kind = Kind::selectable;
    e.checked = channel == chosen;
    menu.push_back(std::move(e));
  };
  // Counts up to the chosen channel even when the device offers fewer, so the choice stays
  // visible: 2 channels with 4 chosen list In 1 to In 4, as far as the cap allows.
  const std::uint32_t n = std::min(std::max(channels, chosen), k_mic_channels_max);
  for (std::uint32_t k = 1; k <= n; ++k) choice("In " + std::to_string(k), k);
  // A choice above the cap gets one row of its own, without the channels in between.
  if (chosen > n) choice("In " + std::to_string(chosen), chosen);
  // Channel 0 stands for all, so this row is checked when nothing else was chosen.
  choice("All", 0);
  return menu;
}

std::optional<std::string> heard_from_click(const std::optional<std::string>& answer, std::string_view id) {
  // Clicking the id already held clears the answer; clicking another replaces it. With "a" held,
  // "a" gives nullopt and "b" gives "b".
  if (answer && *answer == id) return std::nullopt;
  return std::string(id);
}

std::string cleanup_duration(double seconds) {
  // Negative and non-finite lengths read as 0.0 s. The finite test comes first because std::max
  // would let NaN through.
  const double d = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
  if (d < 60) return fmt::format("{:.1f} s", d);
  // Rounded to tenths before splitting, so 119.96 s reads 2:00.0 rather than 1:60.0.
  const double tenths = std::round(d * 10) / 10;
  const double minutes = std::floor(tenths / 60);
  // The width of 4 with zero padding keeps two digits before the point: 65.2 s reads 1:05.2.
  return fmt::format("{}:{:04.1f}", static_cast<std::int64_t>(minutes), tenths - minutes * 60);
}

const MenuEntry* find_entry(const Menu& menu, std::string_view text) {
  // Looks at the top level alone, not into submenus, and gives the first entry with exactly this
  // text. The pointer is valid until the menu is changed.
  for (const MenuEntry& e : menu)
    if (e.text == text) return &e;
  return nullptr;
}

}  // namespace app::menu

namespace app::video_ui {

menu::Menu video_lane_menu(const menu::VideoLaneState& video) {
  using namespace ::app::menu;
  Menu menu;
  menu.push_back(item("Drop hit point at playhead (H)", local(k_video_action, {{"action", "video_hit"}})));
  MenuEntry cuts = item(video.cut_search_running ? "Finding picture cuts\u2026" : "Find picture cuts",
                        local(k_video_action, {{"action", "video_cuts"}}));
  // Disabled during a running search, so a second one cannot be started from this row.
  cuts.enabled = video.has_video && !video.cut_search_running;
  cuts.hover = "Drop a hit point on every shot change";
  menu.push_back(std::move(cuts));
  MenuEntry clear = item("Delete all hit points", command("video_hit_remove", {{"all", true}}));
  clear.enabled = video.hit_points > 0;
  if (!clear.enabled) clear.hover = "No hit points yet: drop one with H or by double-clicking the lane";
  menu.push_back(std::move(clear));
  menu.push_back(separator());
  menu.push_back(item(video.viewer_hidden ? "Show viewer" : "Hide viewer", local(k_toggle_viewer)));
  menu.push_back(
      item("Move video to playhead", command("video_offset", {{"start", finite_or_null(video.playhead)}})));
  menu.push_back(item("Find video file\u2026", local(k_relink_video)));
  menu.push_back(item("Export with video\u2026", local(k_video_action, {{"action", "video_export"}})));
  menu.push_back(separator());
  menu.push_back(item("Remove video", command("video_remove", json::object())));
  if (video.sound_track)
    menu.push_back(item("Remove video and its sound track", command("video_remove", {{"audio", true}})));
  // Must stay last: without the engine's commands it disables the rows above and replaces their
  // hovers, including the one about missing hit points.
  video_rows_need_commands(menu, video.commands_available);
  return menu;
}

menu::Menu hit_point_menu(std::string_view hit_id, bool commands_available) {
  using namespace ::app::menu;
  Menu menu{item("Delete hit point", command("video_hit_remove", {{"hit", hit_id}}))};
  video_rows_need_commands(menu, commands_available);
  return menu;
}

}  // namespace app::video_ui

namespace app::takes_ui {

void takes_menu(menu::Menu& menu, const model::Track& track, const model::Clip& clip, bool lanes_shown) {
  using namespace ::app::menu;
  if (!clip.takes) {
    const double end = clip.start + clip.length;
    // Looks for another clip of the same kind that shares time with this one. The comparisons are
    // strict, so a clip from 0 to 4 and one that starts at 4 do not count as stacked.
    const bool stacked = std::any_of(track.clips.begin(), track.clips.end(), [&](const model::Clip& c) {
      return c.id != clip.id && c.kind == clip.kind && c.start < end && clip.start < c.start + c.length;
    });
    if (!stacked) return;
    menu.push_back(separator());
    menu.push_back(
        item("Make takes from the clips stacked here",
             local(k_take_from_clips, {{"track", track.id}, {"start", clip.start}, {"end", end}})));
    return;
  }
  menu.push_back(separator());
  menu.push_back(item(lanes_shown ? "Hide take lanes" : "Show take lanes",
                      local(k_toggle_take_lanes, {{"track", track.id}})));
  // Once flattened, the comp rows no longer apply, so the way back to the takes is the one row
  // offered besides the lane toggle.
  if (clip.takes->flat_at) {
    menu.push_back(item("Unflatten (back to takes)", command("takes_unflatten", {{"target", clip.id}})));
    return;
  }
  // The analysis reads every take on a thread of its own; its reply says what the comp uses.
  if (clip.kind == model::ClipKind::audio)
    menu.push_back(item("Comp automatically", local(k_comp_auto, {{"target", clip.id}})));
  // Threaded, unlike the command that undoes it.
  menu.push_back(
      item("Flatten comp", {MenuAction::Kind::threaded, "takes_flatten", json{{"target", clip.id}}.dump()}));
}

}  // namespace app::takes_ui

namespace app::arrange_edit {

std::string delete_tracks_label(std::size_t count) {
  // The number appears for any count but 1, and the key hint of "delete_track" follows in both
  // cases.
  const std::string name = count == 1 ? "Delete track" : "Delete " + std::to_string(count) + " tracks";
  return menu::with_key_hint(name, shortcuts::key_hint("delete_track"));
}

}  // namespace app::arrange_edit

namespace app::midi_ui {

menu::Menu midi_input_chip(const model::Track& track, const std::vector<std::string>& midi_ports) {
  menu::Menu menu;
  // Other kinds of track get an empty menu, which track_header_menu takes as the sign to add
  // neither rows nor a separator.
  if (track.kind != model::TrackKind::instrument) return menu;
  menu::MenuEntry inputs;
  inputs.kind = menu::MenuEntry::Kind::submenu;
  inputs.text = "MIDI input: " + (track.midi_in ? *track.midi_in : std::string("all"));
  inputs.children = menu::midi_input_menu(track, midi_ports);
  menu.push_back(std::move(inputs));
  menu::MenuEntry channels;
  channels.kind = menu::MenuEntry::Kind::submenu;
  // The submenu titles show the present setting, so it can be read without opening them. Channel 0
  // reads "all", as does a track without a stored input.
  channels.text =
      "MIDI channel: " + (track.midi_ch != 0 ? std::to_string(track.midi_ch) : std::string("all"));
  channels.children = menu::midi_channel_menu(track);
  menu.push_back(std::move(channels));
  return menu;
}

}  // namespace app::midi_ui

namespace app::track_inserts {

menu::MenuEntry header_inserts_toggle(bool shown) {
  menu::MenuEntry inserts;
  inserts.kind = menu::MenuEntry::Kind::checkbox;
  inserts.text = "Show inserts in track headers";
  inserts.checked = shown;
  // The action carries empty arguments and no wanted state, so its handler has to flip the
  // setting. menu::local is in an unnamed namespace, so this function has to stay in the same
  // source file.
  inserts.action = menu::local(menu::k_toggle_inserts);
  return inserts;
}

}  // namespace app::track_inserts
