/*
 * Connects a hardware keyboard to the window. Once a frame kontrol_step takes the actions waiting
 * on the link, applies them as window actions, engine commands or a move of the selected track,
 * and then sends back a view of up to eight tracks and the transport. The bank of eight is not
 * stored: it is worked out from the selected track each time, so selecting a track in the window
 * or on the keyboard moves it. Actions go first so that the view sent in the same frame already
 * shows a moved selection.
 */
#include "app/app/kontrol_queue.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/app/app.h"
#include "app/app/replies.h"
#include "engine/io/kontrol.h"
#include "engine/io/kontrol_link.h"
#include "engine/model/fader_law.h"
#include "engine/model/project.h"
#include "engine/util/level_text.h"
#include "ui/actions/actions.h"

namespace app::app {

namespace {

// Keeps what must last between frames: whether the waker is set and whether a keyboard was
// connected at the last step.
KontrolState& kontrol_state(App& app) { return app.view_states.of<KontrolState>(); }

// The selected track's position (none without one), and the start of its bank of eight.
std::optional<std::size_t> focus_index(const model::Project& p, const std::optional<std::string>& focused) {
  // The test of `focused` in the loop condition guards the dereference below; without a selection
  // the loop never runs.
  for (std::size_t i = 0; focused && i < p.tracks.size(); ++i)
    if (p.tracks[i].id == *focused) return i;
  return std::nullopt;
}

// The keyboard works on the window's selected track, so a click in the window moves its bank.
const std::optional<std::string>& focused_of(const App& app) { return app.selection.selected_track; }

std::size_t bank_of(const model::Project& p, const std::optional<std::string>& focused) {
  // Integer division rounds down to a multiple of eight: position 10 gives 10 / 8 * 8 = 8, the
  // bank of positions 8 to 15. No selection, or an id that is gone, gives the first bank.
  const std::optional<std::size_t> i = focus_index(p, focused);
  return i ? *i / 8 * 8 : 0;
}

// With 10 tracks and bank 8, slots 0 and 1 hold tracks, while slot 2 gives 10 < 10 and so none,
// which the callers take as nothing to do.
std::optional<std::string> slot_track(const model::Project& p, std::size_t bank, std::size_t slot) {
  return bank + slot < p.tracks.size() ? std::optional<std::string>(p.tracks[bank + slot].id) : std::nullopt;
}

// The keyboard moves the window's selected track (its bank, slot and knobs follow it); the clip,
// device and picked tracks stay as they are.
void focus_track(App& app, const std::string& id) { app.selection.selected_track = id; }

std::uint8_t kind_code(model::TrackKind kind) {
  // There is no default case, so a compiler that checks enum switches can point out a track kind
  // added later.
  switch (kind) {
    case model::TrackKind::audio:
      return 3;
    case model::TrackKind::instrument:
      return 2;
    case model::TrackKind::bus:
      return 5;
  }
  return 0;
}

}  // namespace

std::string kontrol_device_name(std::string port) {
  // The tails are tried in this order, one after another, and " DAW" comes twice because it can
  // stand on either side of " - 1": "Keys - 1 DAW" and "Keys DAW - 1" both end as "Keys".
  for (std::string_view tail : {" DAW", " - 1", " DAW"})
    if (port.ends_with(tail)) port.erase(port.size() - tail.size());
  return port;
}

void apply_kontrol_action(App& app, const kontrol::Act& act) {
  using K = kontrol::ActKind;
  // Without a project no action has any effect, not even the transport's.
  if (!app.project) return;
  const model::Project& p = *app.project;
  const std::optional<std::string> focused = focused_of(app);
  // Worked out afresh for each action, so the second of two bank moves in one frame starts from
  // where the first one landed.
  const std::size_t bank = bank_of(p, focused);
  const auto run = [&](std::string_view id) { (void)shortcuts::run_action(app, id); };
  switch (act.kind) {
    // One unit of a knob's turn is 0.5 dB or 0.02 of pan, so a value of 3 raises the volume by 1.5
    // dB. The zero passed for the other setting means no command is sent for it.
    case K::selected_volume:
      return kontrol_ui::knob_to_track_mix(app, focused, 0.5 * act.value, 0);
    case K::selected_pan:
      return kontrol_ui::knob_to_track_mix(app, focused, 0, 0.02 * act.value);
    case K::slot_volume:
      return kontrol_ui::knob_to_track_mix(app, slot_track(p, bank, act.slot), 0.5 * act.value, 0);
    case K::slot_pan:
      return kontrol_ui::knob_to_track_mix(app, slot_track(p, bank, act.slot), 0, 0.02 * act.value);
    case K::toggle_selected_mute:
      return kontrol_ui::toggle_track_mute_solo(app, focused, "mute");
    case K::toggle_selected_solo:
      return kontrol_ui::toggle_track_mute_solo(app, focused, "solo");
    case K::mute_slot:
      return kontrol_ui::toggle_track_mute_solo(app, slot_track(p, bank, act.slot), "mute");
    case K::solo_slot:
      return kontrol_ui::toggle_track_mute_solo(app, slot_track(p, bank, act.slot), "solo");
    case K::select_slot:
      if (auto id = slot_track(p, bank, act.slot)) focus_track(app, *id);
      return;
    case K::navigate_banks: {
      if (p.tracks.empty()) return;
      const auto last = static_cast<std::int64_t>(p.tracks.size()) - 1;
      // Lands on the first track of the target bank, or on the last track when that lies past the
      // end. With 20 tracks and bank 8, a value of 1 selects position 16; a value of 2 gives 24,
      // clamped to 19.
      const std::int64_t to =
          std::clamp<std::int64_t>(static_cast<std::int64_t>(bank) + 8 * act.value, 0, last);
      return focus_track(app, p.tracks[static_cast<std::size_t>(to)].id);
    }
    case K::navigate_tracks: {
      // Only the sign of the value counts: one action moves one track, however large the value.
      run(act.value > 0 ? "track_down" : "track_up");
      return;
    }
    case K::move_transport:
      // One turn moves the playhead by eight bars at most, however fast the wheel spun.
      for (std::int32_t i = 0; i < std::min(std::abs(act.value), 8); ++i)
        run(act.value < 0 ? "back_bar" : "forward_bar");
      return;
    case K::play:
      // Play only starts: the window's play action would stop a running transport.
      if (!app.transport.playing && !app.transport.recording) run("play");
      return;
    case K::restart:
      // The move comes before the start, so playback begins at the beginning; a transport already
      // running is only moved.
      run("to_start");
      if (!app.transport.playing && !app.transport.recording) run("play");
      return;
    case K::record:
      return run("record");
    case K::count_in:
      return run("record_now");
    case K::stop:
      // Stops a running transport or a count-in; pressed again once all is still, it goes to the
      // start instead.
      if (app.transport.playing || app.transport.recording || app.transport.count_in)
        send_command(app, "transport_stop", nlohmann::json::object(), &on_transport_reply);
      else
        run("to_start");
      return;
    case K::loop:
      return run("loop");
    case K::metronome:
      return run("metronome");
    case K::undo:
      return run("undo");
    case K::redo:
      return run("redo");
    case K::quantize:
      return;  // no counterpart in the window
  }
}

kontrol::View kontrol_view(const App& app) {
  kontrol::View v;
  if (!app.project) return v;
  const model::Project& p = *app.project;
  const std::optional<std::string> focused = focused_of(app);
  const std::optional<std::size_t> at = focus_index(p, focused);
  const std::size_t bank = bank_of(p, focused);
  // Slots past the last track keep their default values.
  for (std::size_t n = 0; n < 8 && bank + n < p.tracks.size(); ++n) {
    const model::Track& t = p.tracks[bank + n];
    kontrol::TrackSlot& s = v.slots[n];
    s.name = t.name;
    s.volume_text = util::gain_text(t.volume_db) + " dB";
    s.pan_text = util::pan_text(t.pan);
    s.selected = at && *at == bank + n;
    s.mute = t.mute;
    s.solo = t.solo;
    s.armed = t.armed;
    s.kind = kind_code(t.kind);
    s.volume_knob = static_cast<std::uint32_t>(std::lround(model::fader_travel(t.volume_db, 12.0) * 127));
    // Maps pan -1..1 to 0..127: hard left gives 0, hard right 127, and the centre's 63.5 rounds
    // away from zero to 64.
    s.pan_knob = static_cast<std::uint32_t>(std::lround((std::clamp(t.pan, -1.0, 1.0) + 1) * 63.5));
  }
  v.playing = app.transport.playing || app.transport.recording;
  v.recording = app.transport.recording;
  v.loop = p.loop_enabled;
  v.metronome = p.metronome;
  // With no track selected there is no previous one, but a next one as long as the project has
  // tracks.
  v.prev_track = at && *at > 0;
  v.next_track = at ? *at + 1 < p.tracks.size() : !p.tracks.empty();
  v.prev_bank = bank > 0;
  v.next_bank = bank + 8 < p.tracks.size();
  return v;
}

void kontrol_step(App& app) {
  if (!app.engine) return;
  const std::shared_ptr<kontrol::Link> link = kontrol::link_of(*app.engine);
  KontrolState& k = kontrol_state(app);
  // The waker is handed over once, not each frame, and it lets the link ask for a repaint so that
  // this step runs.
  if (!k.waker_set) {
    k.waker_set = true;
    link->set_waker(kontrol_ui::repaint_waker(app.ui));
  }
  // Taken whether or not a keyboard is still connected, so actions already waiting are applied
  // after it is unplugged.
  for (const kontrol::Act& act : link->take_actions()) apply_kontrol_action(app, act);
  const auto linked = link->connected();
  // A keyboard is announced when the link goes from none to connected; a disconnect says nothing.
  if (linked.has_value() != k.connected) {
    k.connected = linked.has_value();
    if (linked)
      app.show_status(kontrol_device_name(linked->first) +
                          " connected: its transport, track buttons, knobs and screen work in Tembrix.",
                      false);
  }
  if (linked) link->update(kontrol_view(app));
}

}  // namespace app::app

namespace app::kontrol_ui {

namespace {

// The pointer is into `p` and is good only while that snapshot lives.
const model::Track* kontrol_track(const model::Project& p, const std::optional<std::string>& id) {
  if (!id) return nullptr;
  for (const model::Track& t : p.tracks)
    if (t.id == *id) return &t;
  return nullptr;
}

}  // namespace

std::function<void()> repaint_waker(std::weak_ptr<shell::Context> ui) {
  // Holds the context weakly, so a waker kept by the link neither keeps a closed window's context
  // alive nor touches it once gone.
  return [ui = std::move(ui)] {
    if (auto c = ui.lock()) c->request_repaint();
  };
}

void knob_to_track_mix(app::App& app, const std::optional<std::string>& track, double dv, double dp) {
  const model::Track* t = app.project ? kontrol_track(*app.project, track) : nullptr;
  if (t == nullptr) return;
  if (dv != 0) {
    // Clamps before rounding to a tenth of a dB: 11.8 + 0.5 = 12.3 becomes 12.0. The gesture name
    // stays the same for every turn on one track, and differs between volume and pan.
    const double v = std::round(std::clamp(t->volume_db + dv, -60.0, 12.0) * 10) / 10;
    app::send_command(app, "track_set",
                      {{"track", t->id}, {"volume_db", v}, {"gesture", "kontrol-vol-" + t->id}});
  }
  if (dp != 0) {
    const double p = std::round(std::clamp(t->pan + dp, -1.0, 1.0) * 100) / 100;
    app::send_command(app, "track_set", {{"track", t->id}, {"pan", p}, {"gesture", "kontrol-pan-" + t->id}});
  }
}

void toggle_track_mute_solo(app::App& app, const std::optional<std::string>& track, std::string_view which) {
  const model::Track* t = app.project ? kontrol_track(*app.project, track) : nullptr;
  if (t == nullptr) return;
  // `which` must be "mute" or "solo", since it is also the name of the field sent. The command
  // carries the wanted state, the opposite of the snapshot's, and not a request to toggle.
  const bool now = which == "mute" ? t->mute : t->solo;
  app::send_command(app, "track_set", {{"track", t->id}, {std::string(which), !now}});
}

}  // namespace app::kontrol_ui
