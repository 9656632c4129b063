/*
 * Connects the menus to the application. Each popup function builds its menu afresh from the
 * present project, draws it, and hands a chosen row to perform as a MenuAction, which holds a
 * kind, a name and its arguments as JSON text. perform sends commands to the engine as they are
 * and carries out local actions by name, through the same functions as the key commands where
 * there are any. Port lists and new take lanes arrive later through reply callbacks, which write
 * into the shared state that the menus and views read.
 */
#include "app/app/menu/menu_app.h"

#include <imgui.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "app/app/app.h"
#include "app/app/arrange/arrange_replies_app.h"
#include "app/app/arrange/import_file.h"
#include "app/app/arrange/instrument_slot_app.h"
#include "app/app/arrange/track_selection_app.h"
#include "app/app/audio_window.h"
#include "app/app/commands.h"
#include "app/app/picker/picker_app.h"
#include "app/app/replies.h"
#include "app/app/shortcuts/add_track.h"
#include "app/app/view_sink.h"
#include "app/features/arrange/arrange_state.h"
#include "app/features/arrange/arrangement_panel.h"
#include "app/features/arrange/instrument_slot.h"
#include "app/features/arrange/track_header.h"
#include "app/features/arrange/track_selection.h"
#include "app/features/inspector/param_model.h"
#include "app/features/mixer/insert_transfer.h"
#include "app/features/mixer/mixer_panel.h"
#include "app/features/picker/picker.h"
#include "app/features/takes/take_comp.h"
#include "app/features/takes/take_lanes.h"
#include "app/features/tempo/meter_picker.h"
#include "app/features/views/view_io.h"
#include "engine/engine/command_table.h"
#include "engine/engine/engine.h"
#include "engine/model/project.h"
#include "engine/model/track.h"
#include "engine/platform/file_dialog.h"
#include "engine/tempo/tempo_record.h"
#include "ui/actions/actions.h"

namespace app::menu {
namespace {

using json = nlohmann::json;

// Asks for the port list again while an input menu stays open, at most every 2 s.
void refresh_midi_ports(app::App& app) {
  app::AudioState& audio = app::audio_state(app);
  if (!midi_ports_due(audio.midi_asked_at, app.frame_time)) return;
  // The time is noted when the question is sent, not when the answer comes, so a slow reply does
  // not lead to a request in every frame. Until on_midi_devices has run, the menu shows the list
  // known so far.
  audio.midi_asked_at = app.frame_time;
  app::send_command_threaded(app, "midi_devices", json::object(), &::app::app::on_midi_devices);
}

}  // namespace

// Arguments that do not parse drop the action, whatever its kind. Command and threaded actions
// pass name and arguments on untouched and differ only in how they are sent. A local action is
// matched by name below, and a name with no branch does nothing.
void perform(app::App& app, const MenuAction& action, const ChooseAudioFiles& choose) {
  const json args = json::parse(action.args, nullptr, false);
  if (args.is_discarded()) return;
  switch (action.kind) {
    case MenuAction::Kind::none:
      return;
    case MenuAction::Kind::command:
      app::send_command(app, action.name, args);
      return;
    case MenuAction::Kind::threaded:
      app::send_command_threaded(app, action.name, args);
      return;
    case MenuAction::Kind::local:
      break;
  }
  // A missing key reads as an empty string, but a value of another type makes value() throw, as do
  // arguments that are not an object. The code that builds a menu row must therefore write the
  // types read here.
  auto text = [&](const char* key) { return args.value(key, std::string()); };
  if (action.name == k_split_at_playhead) {
    shortcuts::run_action(app, "split");
  } else if (action.name == k_duplicate_clips) {
    shortcuts::run_action(app, "duplicate");
  } else if (action.name == k_open_editor) {
    app.panels.lower_tab = layout::LowerTab::editor;
  } else if (action.name == k_import_audio) {
    std::vector<std::string> files;
    // A caller can pass its own chooser in place of the system's file dialog. Only the dialog can
    // fail with an error, which goes to the status line.
    if (choose) {
      files = choose();
    } else {
      util::Result<std::vector<std::string>> chosen = platform::choose_files(
          "Import audio", "Audio", {"wav", "aif", "aiff", "flac", "mp3", "ogg", "m4a"});
      if (!chosen) return app.show_status(chosen.error(), true);
      files = std::move(*chosen);
    }
    // A cancelled choice imports nothing.
    if (!files.empty()) arrange::import_file(app, files, text("track"), args.value("time", 0.0));
  } else if (action.name == k_add_track) {
    // The pointer is good only during this call, since the string behind it is a temporary.
    arrange::add_track(app, text("kind").c_str());
  } else if (action.name == k_rename_track) {
    // Nothing is renamed yet: the track and the name go into the shared arrange state, where the
    // rename is taken up.
    app.shared_views.arrange.rename_track = arrange::RenameTrack{text("track"), text("name"), false};
  } else if (action.name == k_duplicate_track) {
    // As the key command: the reply selects the copy and names it in the status line.
    app::send_command(app, "track_duplicate", {{"track", text("track")}}, shortcuts::on_track_duplicated());
  } else if (action.name == k_toggle_inserts) {
    // As the key command: it flips the headers' inserts and says so in the status line.
    shortcuts::run_action(app, "track_inserts");
    // The headers' insert flag is part of the layout record, so the toggle starts the pause before
    // the layout is saved.
    app.layout_pending = app.frame_time;
  } else if (action.name == k_grid) {
    const std::vector<tempo_ui::Grid>& choices = tempo_ui::grid_choices();
    // The row is an index into grid_choices, so the menu has to list the grids in that same order.
    // A row past the end leaves the grid alone.
    const std::size_t row = args.value("row", std::size_t{0});
    if (row < choices.size()) app.shared_views.arrange.grid = choices[row];
  } else if (action.name == k_rename_marker) {
    app.shared_views.arrange.marker_rename = arrange::MarkerRename{text("marker"), text("name"), false};
  } else if (action.name == k_remove_tracks) {
    arrange_edit::remove_tracks(app, args.value("tracks", std::vector<std::string>{}));
  } else if (action.name == k_toggle_take_lanes) {
    const std::string track = text("track");
    // erase returns how many entries it removed: 1 means the lanes were shown and are now hidden,
    // 0 means they were hidden and the track is inserted.
    if (!app.shared_views.arrange.take_lanes_shown.erase(track))
      app.shared_views.arrange.take_lanes_shown.insert(track);
  } else if (action.name == k_comp_auto) {
    app::AppSink sink(app);
    takes_ui::comp_auto(sink, text("target"));
  } else if (action.name == k_take_from_clips) {
    // The new take lanes open at once and the clip the reply names is selected.
    const std::string track = text("track");
    // The callback holds its own copy of the track id, so it does not depend on this function's
    // variables when the reply comes.
    app::send_command(app, "takes_from_clips", args, [track](app::App& a, const commands::CmdResult& r) {
      takes_ui::on_from_clips_reply(track, a, r);
    });
  } else if (action.name == k_run_action) {
    shortcuts::run_action(app, text("id"));
  } else if (action.name == k_select_device) {
    track_inserts::select_device(app, text("target"), text("device"));
  } else if (action.name == k_open_picker) {
    // The picker appends; an insert position it cannot take yet is not passed on.
    const std::vector<float> a = args.value("anchor", std::vector<float>{});
    // Anything but exactly four numbers, taken as left, top, right and bottom, gives a default
    // rectangle.
    const panels::Rect anchor = a.size() == 4 ? panels::Rect{a[0], a[1], a[2], a[3]} : panels::Rect{};
    std::optional<std::string> replace;
    // Only the presence of "replace" tells the picker to exchange a device; without it `replace`
    // stays empty and the effect is added.
    if (args.contains("replace")) replace = text("replace");
    picker::open_picker(app, picker::PickerMode::effect, text("target"), replace, anchor);
  } else if (action.name == k_paste_insert) {
    std::optional<std::size_t> index;
    // The key is tested first because 0 is a real position: no "index" leaves the place open,
    // while an index of 0 asks for the front of the chain.
    if (args.contains("index")) index = args.value("index", std::size_t{0});
    app::AppRequestSink requests(app);
    app::AppSink sink(app);
    clone_ui::paste_insert(requests, sink, args.value("targets", std::vector<std::string>{}), index);
  } else if (action.name == k_copy_insert || action.name == k_copy_insert_to ||
             action.name == k_open_window || action.name == k_reload_plugin || action.name == k_isolate) {
    // The device as the snapshot holds it now, in the chain or the track's MIDI effect slot;
    // gone since the menu opened: nothing happens.
    const std::string target = text("target");
    const model::Track* t = app.project->track(target);
    // A target that is no track's id is looked up in the master chain. If a track was removed
    // while its menu was open, its device is not found there and the action ends at the null
    // check.
    const std::vector<model::Plugin>& chain = t ? t->chain : app.project->master.chain;
    const std::string device = text("device");
    const auto in_chain =
        std::find_if(chain.begin(), chain.end(), [&](const model::Plugin& p) { return p.id == device; });
    // The chain is searched first, then the single MIDI effect slot, which the master does not
    // have. `d` points into the project's own data, so it is used at once and not stored.
    const model::Plugin* d = in_chain != chain.end()                       ? &*in_chain
                             : t && t->midi_fx && t->midi_fx->id == device ? &*t->midi_fx
                                                                           : nullptr;
    if (d == nullptr) return;
    app::AppSink sink(app);
    if (action.name == k_copy_insert) {
      mixer::copy_insert(app.shared_views.mixer, sink, *app.project, target, *d);
    } else if (action.name == k_copy_insert_to) {
      // As a copy dropped with Alt held: fx_copy on its own thread, the reply reports the copy.
      app::AppRequestSink requests(app);
      clone_ui::move_or_copy_insert(requests, target, *d, text("to"), std::nullopt, false);
    } else if (action.name == k_open_window) {
      track_inserts::open_plugin_window(app, target, *d);
    } else if (action.name == k_reload_plugin) {
      track_inserts::reload_plugin(sink, target, *d);
    } else {
      // This last branch stands for k_isolate only because the outer condition lets in no other
      // name. A name added there needs its own branch, or it would change the device's isolation.
      // A missing "on" counts as false.
      inspector::set_plugin_isolation(sink, target, *d, args.value("on", false));
    }
  }
}

void arrange_context_popup(app::App& app, const model::Project& project) {
  const views::ArrangeShared& st = app.shared_views.arrange;
  // Tells the menu whether the clicked track's take lanes are open now. With no track under the
  // pointer it is false.
  const bool lanes = st.context_track && st.take_lanes_shown.count(*st.context_track) != 0;
  const Menu menu = arrange_context_menu(project, ::tempo::map_of(project),
                                         {st.context_clip, st.context_track, st.context_time, lanes});
  // draw_menu gives an action only when a row was chosen; in other frames the menu is just drawn
  // again from the current state.
  if (const std::optional<MenuAction> chosen = draw_menu(menu)) perform(app, *chosen);
}

void track_header_popup(app::App& app, const model::Track& track) {
  // Ports are asked for only on instrument tracks, and before the menu is built from the list held
  // so far.
  if (track.kind == model::TrackKind::instrument) refresh_midi_ports(app);
  const Menu menu =
      track_header_menu(track, arrange_edit::tracks_to_act_on(*app.project, app.selection, track.id),
                        !app.shared_views.arrange.headers_hide_inserts, app::audio_state(app).midi_inputs);
  if (const std::optional<MenuAction> chosen = draw_menu(menu)) perform(app, *chosen);
}

void hardware_input_popup(app::App& app, const model::Track& track, std::int64_t channels) {
  // `channels` is the number the caller gives for the hardware inputs; the rows are built from it
  // and from the track.
  if (const std::optional<MenuAction> chosen = draw_menu(hardware_input_menu(channels, track)))
    perform(app, *chosen);
}

void midi_popup_draw(app::App& app, const model::Track& track) {
  if (const std::optional<MenuAction> chosen =
          draw_menu(midi_popup(track, app::audio_state(app).midi_inputs)))
    perform(app, *chosen);
}

void tempo_lane_menus(app::App& app, const model::Project& project, const TempoMenuTarget& target) {
  // Named rather than temporary because the popup uses its io throughout the call.
  app::AppViewIo view(app);
  const std::optional<MenuAction> chosen =
      tempo_lane_popup(view.io(), app.view_states.of<tempo_ui::MeterPickerState>(), project, target);
  if (chosen) perform(app, *chosen);
}

bool video_commands_available(const app::App& app) {
  if (!app.engine) return false;
  const auto& table = app.engine->services().commands;
  // One command stands for the whole group: video counts as available when the engine's table
  // holds "video_remove". With no engine or no table the answer is false.
  return table && table->find("video_remove") != nullptr;
}

}  // namespace app::menu

namespace app::takes_ui {

// A failed command only reports its error and leaves the lanes as they were. After a success the
// lanes open even if the reply names no clip.
void on_from_clips_reply(const std::string& track, app::App& app, const commands::CmdResult& result) {
  if (!result) return app.show_status(result.error(), true);
  app.shared_views.arrange.take_lanes_shown.insert(track);
  // find gives end() for a reply that is not an object, so looking before the type check does no
  // harm. The clip is selected only if its id is a string.
  if (const auto it = result->find("clip"); result->is_object() && it != result->end() && it->is_string())
    app::AppRequestSink(app).select_clip(it->get_ref<const std::string&>());
}

}  // namespace app::takes_ui
