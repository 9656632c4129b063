#include "app/app/view_sink.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "app/actions/actions.h"
#include "app/actions/context_menus.h"
#include "app/app/app.h"
#include "app/app/audio_window.h"
#include "app/app/commands.h"
#include "app/app/replies.h"
#include "app/arrange/arrange_replies.h"
#include "app/arrange/arrange_state.h"
#include "app/arrange/instrument_slot.h"
#include "app/arrange/track_header.h"
#include "app/arrange/track_selection.h"
#include "app/menu/menu_draw.h"
#include "app/mixer/insert_drag.h"
#include "app/mixer/insert_transfer.h"
#include "app/mixer/mixer_panel.h"
#include "app/picker/picker.h"
#include "app/sounds/sound_library.h"
#include "app/tempo/meter_picker.h"
#include "app/ux/ux_state.h"
#include "app/views/view.h"
#include "engine/automation/param_desc.h"
#include "engine/commands/automation_cmds.h"
#include "engine/engine/engine.h"
#include "engine/engine/rec_live.h"
#include "engine/model/project.h"

namespace app::mixer {

MixerState& state(app::App& app) { return app.view_states.of<MixerState>(); }

}  // namespace app::mixer

namespace app::app {

namespace {

ReplyFn reply_to_view(views::CommandSink::Reply on_reply) {
  if (!on_reply) return report_command_error_fn();
  return [fn = std::move(on_reply)](App&, const commands::CmdResult& result) { fn(result); };
}

}  // namespace

views::Snapshot snapshot_of(const App& app) {
  return views::Snapshot{*app.project, app.selection, app.transport, app.frame_time, app.generation};
}

void AppSink::send(std::string_view name, nlohmann::json args, Reply on_reply) {
  send_command(app_, name, std::move(args), reply_to_view(std::move(on_reply)));
}

void AppSink::send_threaded(std::string_view name, nlohmann::json args, Reply on_reply) {
  send_command_threaded(app_, name, std::move(args), reply_to_view(std::move(on_reply)));
}

void AppSink::send_threaded_reporting(std::string_view name, nlohmann::json args, ReportingReply on_reply) {
  send_command_threaded(app_, name, std::move(args),
                        [fn = std::move(on_reply)](App& app, const commands::CmdResult& result) {
                          AppSink sink(app);
                          fn(sink, result);
                        });
}

void AppSink::send_reporting(std::string_view name, nlohmann::json args, ReportingReply on_reply) {
  send_command(app_, name, std::move(args),
               [fn = std::move(on_reply)](App& app, const commands::CmdResult& result) {
                 AppSink sink(app);
                 fn(sink, result);
               });
}

void AppSink::show_status(std::string text, bool error) { app_.show_status(std::move(text), error); }

void AppSink::request_repaint() {
  if (app_.ui) app_.ui->request_repaint();
}

void AppSink::request_repaint_after(double seconds) {
  if (app_.ui) app_.ui->request_repaint_after(seconds);
}

views::EngineReads::Tap AppEngineReads::fx_tap(std::string_view device_id) const {
  engine::Engine::TapAnswer answer = app_.engine->try_fx_tap(device_id);
  return Tap{answer.busy, std::move(answer.tap)};
}

std::shared_ptr<const pdc::LatencyInfo> AppEngineReads::latency() const { return app_.engine->latency(); }

std::optional<views::EngineReads::ExtStatuses> AppEngineReads::ext_statuses() const {
  return app_.engine->try_ext_statuses();
}

const MeterState* AppEngineReads::meter(std::string_view channel) const {
  const auto it = app_.meters.find(std::string(channel));
  return it == app_.meters.end() ? nullptr : &it->second;
}

std::optional<double> AppEngineReads::mix_short_term_lufs() const {
  if (!app_.engine) return std::nullopt;
  const nlohmann::json monitor = app_.engine->reference_monitor();
  const auto it = monitor.is_object() ? monitor.find("mix_short_term_lufs") : monitor.end();
  if (it != monitor.end() && it->is_number()) return it->get<double>();
  return std::nullopt;
}

std::optional<views::EngineReads::ParamList> AppEngineReads::automation_targets(
    std::string_view target) const {
  if (!app_.engine) return std::nullopt;
  auto listed = automation_cmd::automation_targets_opt(*app_.engine, target, false);
  return listed ? std::move(*listed) : ParamList{};
}

std::vector<std::string> AppEngineReads::midi_inputs() const { return audio_state(app_).midi_inputs; }

bool AppEngineReads::sync_live_take(rec_live::LiveCopy& copy) const {
  if (!app_.engine || !app_.engine->live()) return false;
  return app_.engine->live()->sync(copy);
}

void AppRequestSink::select_track(std::string_view track) { app::select_track(app_.selection, track); }

void AppRequestSink::select_device(std::string_view target, std::string_view device) {
  track_inserts::select_device(app_, std::string(target), std::string(device));
}

void AppRequestSink::select_device_in_place(std::string_view target, std::string_view device) {
  select_device_on(app_.selection, target, device);
}

void AppRequestSink::deselect_device() { app_.selection.device.reset(); }

void AppRequestSink::select_clip(std::string_view clip) {
  app::select_clip(app_.selection, *app_.project, clip);
}

views::CommandSink::Reply AppRequestSink::select_added_device(std::string track) {
  // The application outlives every reply it drains.
  return [&app = app_, fn = app::select_added_device(std::move(track))](const commands::CmdResult& result) {
    fn(app, result);
  };
}

void AppRequestSink::open_picker(bool effect, std::string target, std::optional<std::string> replace,
                                 const panels::Rect& anchor) {
  picker::open_picker(app_, effect ? picker::PickerMode::effect : picker::PickerMode::instrument,
                      std::move(target), std::move(replace), anchor);
}

void AppRequestSink::close_picker() { arrange::state(app_).picker_target.reset(); }

bool AppRequestSink::picker_open_for(bool effect, std::string_view target) const {
  return picker::picker_open_for(app_, effect ? picker::PickerMode::effect : picker::PickerMode::instrument,
                                 target);
}

bool AppRequestSink::picker_adds_effect_to(std::string_view target) const {
  return picker::picker_open_for(app_, picker::PickerMode::effect, target) &&
         !arrange::state(app_).picker_target->replace;
}

void AppRequestSink::open_plugin_window(std::string_view target, const model::Plugin& device) {
  track_inserts::open_plugin_window(app_, std::string(target), device);
}

void AppRequestSink::run_action(std::string_view id) { shortcuts::run_action(app_, id); }

void AppRequestSink::perform(const menu::MenuAction& action) { menu::perform(app_, action); }

void AppRequestSink::show_toast(std::string text) { arrange::show_toast(app_, std::move(text)); }

void AppRequestSink::aim_sounds_at_pad(std::string track, int note, std::string name, std::string search) {
  sounds::SoundsBrowserState& s = sounds::sounds(app_);
  s.pad_aim = sounds::PadAim{track, note, name + " pad"};
  s.search = std::move(search);
  s.selected.reset();
  const auto& filters = sounds::sound_filters();
  for (std::size_t i = 0; i < filters.size(); ++i)
    if (filters[i].label == std::string_view("Samples")) s.filter = static_cast<int>(i);
  s.focus_search = true;
  if (!app_.panels.sounds_open) {
    app_.panels.sounds_open = ux::state(app_).sounds_open = true;
    ux::save_ux_state(ux::state(app_));
  }
  select_track(track);
}

std::optional<mixer::InsertClip> AppRequestSink::copied_insert() const {
  return mixer::state(app_).insert_clip;
}

void AppRequestSink::layout_changed() { app_.layout_pending = app_.frame_time; }

layout::PanelState& AppRequestSink::panel_layout() { return app_.panels; }

bool AppRequestSink::audio_editor_shows_notes() const { return ux::ui_prefs(app_).audio_editor_notes; }

void AppRequestSink::draw_view(views::Slot slot, const views::Area& area) { views::view(slot)(app_, area); }

void AppRequestSink::click_track(std::string_view track, bool extend, bool toggle) {
  arrange::select_track_click(app_, extend, toggle, track);
}

void AppRequestSink::track_menu(const model::Track& track) { track_inserts::track_menu(app_, track); }

void AppRequestSink::chain_list(const model::Track& track, const panels::Rect& anchor) {
  track_inserts::chain_list(app_, track, anchor);
}

bool AppRequestSink::has_chip_menu(bool midi) const { return track_inserts::has_chip_menu(midi); }

void AppRequestSink::chip_menu(bool midi, const model::Track& track) {
  track_inserts::chip_menu(app_, midi, track);
}

void AppRequestSink::refresh_midi_devices() {
  send_command_threaded(app_, "midi_devices", nlohmann::json::object(), &on_midi_devices);
}

void AppRequestSink::tempo_lane_menus() { menu::tempo_lane_menus(app_, *app_.project); }

void AppRequestSink::meter_flag_menu(std::pair<std::uint32_t, std::uint32_t> sig, std::uint32_t bar_index) {
  tempo::meter_flag_menu(app_, sig, bar_index);
}

void AppRequestSink::send_requesting(std::string_view name, nlohmann::json args, RequestingReply on_reply,
                                     bool threaded) {
  ReplyFn reply = [fn = std::move(on_reply)](App& app, const commands::CmdResult& result) {
    AppSink sink(app);
    AppRequestSink requests(app);
    fn(sink, requests, result);
  };
  if (threaded)
    send_command_threaded(app_, name, std::move(args), std::move(reply));
  else
    send_command(app_, name, std::move(args), std::move(reply));
}

}  // namespace app::app
