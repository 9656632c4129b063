// MIDI input: routing of played messages, the tracks that hear them, controller mappings
// with their scaling, MIDI learn and the module's commands.

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine/io/output_state.h"
#include "engine/midi_in/control.h"
#include "engine/midi_in/dispatch.h"
#include "engine/midi_in/input.h"
#include "engine/midi_in/learn.h"
#include "engine/midi_in/mapping.h"
#include "engine/midi_route/route.h"
#include "tests/engine/io/fixture.h"

namespace iotest {
namespace {

using nlohmann::json;

// Builds one mapping for the tests. A null port or channel 0 matches any source, and channels
// count from 1 to 16. The range is -60 to 6 whatever the parameter, which suits volume only, so a
// test that checks scaled values of another parameter has to overwrite min and max.
model::MidiMap mapping(std::optional<std::string> port, std::uint8_t ch, std::uint8_t cc,
                       std::string track = "t1", std::string param = "volume") {
  model::MidiMap m;
  m.port = std::move(port);
  m.ch = ch;
  m.cc = cc;
  m.track = std::move(track);
  m.param = std::move(param);
  m.min = -60;
  m.max = 6;
  return m;
}

// Empties the live-MIDI ring under its mutex and returns the entries in the order they were
// popped. Because nothing is left behind, a test can call it after each message and count only
// what that message added.
std::vector<io::LiveMidi> drain(io::Shared& sh) {
  std::vector<io::LiveMidi> out;
  std::lock_guard lock(sh.midi_rx.mutex);
  while (auto m = sh.midi_rx.value.pop()) out.push_back(*m);
  return out;
}

// Ids are compared with each other and not with fixed numbers, since they are handed out by name
// for the whole process and other tests may have asked for names before. An id that nobody was
// given has no name.
TEST(MidiRoute, PortIdsAreStableForTheProcess) {
  const std::uint8_t a = midi_route::port_id("Route Keys");
  const std::uint8_t b = midi_route::port_id("Route Pads");
  EXPECT_NE(a, b);
  EXPECT_EQ(midi_route::port_id("Route Keys"), a);
  EXPECT_EQ(midi_route::port_name(b), "Route Pads");
  EXPECT_EQ(midi_route::port_name(254), std::nullopt);
}

// A controller that is mapped, or any controller while learning, is taken out of the stream the
// tracks hear. The test sees this through the ring: one entry means the message went on to the
// tracks, none means it was kept for the mappings.
TEST(MidiRoute, MappedControllersLeaveTheTrackStream) {
  auto e = make_engine();
  const std::uint8_t keys = midi_route::port_id("Filter Keys");
  const std::uint8_t other = midi_route::port_id("Filter Other");
  edit_project(*e, [](model::Project& p) {
    // Three kinds of match: a port with channel 1, any port with any channel, and a port with
    // channel 16 at the upper end of the range.
    p.midi_map = {mapping("Filter Keys", 1, 7), mapping(std::nullopt, 0, 74), mapping("Filter Keys", 16, 20)};
  });
  struct Case {
    const char* what;
    std::uint8_t port;
    std::vector<std::uint8_t> bytes;
    bool learning;
    bool to_tracks;
  };
  // The low four bits of the status byte are the channel minus one. So 0xB1 is a controller on
  // channel 2 and misses the mapping for channel 1, while 0xBF is channel 16 and hits the third
  // one. Controller 121 lies in the mode message range 120-127, which goes to the tracks even
  // while learning is on.
  const Case cases[] = {
      {"mapped cc on its port and channel", keys, {0xB0, 7, 100}, false, false},
      {"mapped cc on another channel", keys, {0xB1, 7, 100}, false, true},
      {"mapped cc on another port", other, {0xB0, 7, 100}, false, true},
      {"channel 0 and no port answer everything", other, {0xB5, 74, 1}, false, false},
      {"channel 16 is status 0xBF", keys, {0xBF, 20, 1}, false, false},
      {"channel 16 mapping ignores channel 15", keys, {0xBE, 20, 1}, false, true},
      {"unmapped cc", keys, {0xB0, 8, 1}, false, true},
      {"learning takes every cc", other, {0xB3, 9, 1}, true, false},
      {"learning leaves notes", other, {0x90, 60, 1}, true, true},
      {"learning leaves pitch bend", other, {0xE0, 0, 64}, true, true},
      {"mode messages always reach tracks", keys, {0xB0, 121, 0}, true, true},
  };
  // One engine serves all cases, so the learning flag is set anew for each, and the drain inside
  // the check also clears the ring for the next case.
  for (const Case& c : cases) {
    e->shared().midi_control.set_learning(c.learning);
    midi_in::input_callback(e->shared(), c.port, c.bytes.data(), c.bytes.size());
    EXPECT_EQ(drain(e->shared()).size(), c.to_tracks ? 1u : 0u) << c.what;
  }
  e->shared().midi_control.set_learning(false);
}

// Six calls leave two entries. A two-byte program change is filled up with a zero and an overlong
// note is cut to three bytes. The clock byte, data bytes without a status, sysex and a message of
// length zero leave nothing in the ring.
TEST(MidiRoute, RingEntriesCarryPortAndThreeBytes) {
  auto e = make_engine();
  const std::uint8_t program[] = {0xC2, 5};
  const std::uint8_t clock[] = {0xF8};
  const std::uint8_t stray[] = {0x40, 0x40};
  const std::uint8_t sysex[] = {0xF0, 1, 2, 0xF7};
  const std::uint8_t long_note[] = {0x91, 60, 100, 7};
  midi_in::input_callback(e->shared(), 4, program, 2);
  midi_in::input_callback(e->shared(), 4, clock, 1);
  midi_in::input_callback(e->shared(), 4, stray, 2);
  midi_in::input_callback(e->shared(), 4, sysex, 4);
  midi_in::input_callback(e->shared(), 4, long_note, 4);
  // The same bytes as the accepted note, but with length 0: the length decides, not what the
  // pointer leads to.
  midi_in::input_callback(e->shared(), 4, long_note, 0);
  const auto got = drain(e->shared());
  // Stops the test on a wrong count, because the checks below index both entries.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].port, 4);
  EXPECT_EQ(got[0].msg, (std::array<std::uint8_t, 3>{0xC2, 5, 0}));
  EXPECT_EQ(got[1].msg, (std::array<std::uint8_t, 3>{0x91, 60, 100}));
}

// A played note reaches a synth track exactly when the track listens to that source and
// channel, and the track sounds.
TEST(MidiRoute, NotesReachTheTracksThatListen) {
  // A null source listens to any port and channel 0 to any channel; both conditions have to hold
  // for the track to sound.
  struct Case {
    std::optional<std::string> source;
    std::uint8_t channel;
    bool sounds;
  };
  // The note played is always channel 2 of "Play Keys". The fourth case names exactly that, the
  // third fails on the port alone and the last on the channel alone.
  const Case cases[] = {
      {std::nullopt, 0, true}, {"Play Keys", 0, true},  {"Play Other", 0, false},
      {"Play Keys", 2, true},  {"Play Keys", 3, false},
  };
  for (const Case& c : cases) {
    // A new engine for each case, so that neither a track nor a note still ringing from the case
    // before can make a silent one sound.
    auto e = make_engine();
    edit_project(*e, [&](model::Project& p) {
      auto t = synth_track("t", c.source);
      t.midi_ch = c.channel;
      p.tracks.push_back(t);
    });
    auto out = io::OutputState::create(e->shared_ptr(), 2);
    const std::uint8_t note[] = {0x91, 69, 110};  // channel 2
    // The note is queued before the only fill, so that one block has to both pick it up and sound
    // it.
    midi_in::input_callback(e->shared(), midi_route::port_id("Play Keys"), note, 3);
    std::vector<float> buf(2 * 1024);
    out->fill(buf.data(), buf.size());
    EXPECT_EQ(peak(buf) > 0.001f, c.sounds) << c.source.value_or("any") << " ch " << int(c.channel);
  }
}

// The controller value becomes a position t = value / 127 between min and max. Linear controls
// take min + (max - min) * t, log ones min * (max / min)^t, and stepped ones round to a whole
// number. mapping_command needs no engine: it returns the command's name and arguments, or an
// error.
TEST(MidiMapping, ControllerScaling) {
  struct Case {
    const char* what;
    double min, max;
    bool stepped, log;
    std::string param;
    std::uint8_t value;
    json expected;
  };
  // Volume at 60 gives -60 + 66 * 60 / 127, about -28.8. The stepped cases sit on both sides of
  // the middle: 64 / 127 is 0.504 and rounds to 1, 63 / 127 is 0.496 and rounds to 0. A log range
  // from 0 has no ratio max / min, so it falls back to linear. An infinite result becomes null, as
  // JSON has no number for it.
  const Case cases[] = {
      {"zero gives min", -60, 6, false, false, "volume", 0, -60.0},
      {"127 gives max", -60, 6, false, false, "volume", 127, 6.0},
      {"a volume moves linearly", -60, 6, false, false, "volume", 60, -60 + 66 * 60.0 / 127},
      {"stepped 64 rounds up", 0, 1, true, false, "p", 64, 1.0},
      {"stepped 63 rounds down", 0, 1, true, false, "p", 63, 0.0},
      {"log is geometric", 20, 20000, false, true, "p", 64, 20.0 * std::pow(1000.0, 64.0 / 127.0)},
      {"log with min 0 is linear", 0, 100, false, true, "p", 127, 100.0},
      {"mute below half is off", 0, 1, true, false, "mute", 63, false},
      {"mute from half is on", 0, 1, true, false, "mute", 64, true},
      {"arm sets armed", 0, 1, true, false, "arm", 127, true},
      {"not finite is null", 0, std::numeric_limits<double>::infinity(), false, false, "p", 127, nullptr},
  };
  for (const Case& c : cases) {
    model::MidiMap m = mapping(std::nullopt, 1, 1, "t1", c.param);
    m.min = c.min;
    m.max = c.max;
    m.stepped = c.stepped;
    m.log = c.log;
    const bool track_control = c.param == "volume" || c.param == "mute" || c.param == "arm";
    // The plugin decides the shape of the command. With one, the value sits under "params" by the
    // parameter's own name; without one, it is an argument of the track command, where volume is
    // called "volume_db" and arm is called "armed".
    if (!track_control) m.plugin = "fx_1";
    auto cmd = midi_in::mapping_command(m, c.value);
    ASSERT_TRUE(cmd) << c.what;
    const json& args = cmd->second;
    EXPECT_EQ(args["from_midi"], true);
    const json got = !track_control        ? args["params"][c.param]
                     : c.param == "volume" ? args["volume_db"]
                     : c.param == "arm"    ? args["armed"]
                                           : args[c.param];
    // Only floating-point expectations get a tolerance; booleans and null have to match exactly.
    // The is_number check comes first because get<double> throws on a null.
    if (c.expected.is_number_float()) {
      ASSERT_TRUE(got.is_number()) << c.what;
      EXPECT_NEAR(got.get<double>(), c.expected.get<double>(), 1e-9) << c.what;
    } else {
      EXPECT_EQ(got, c.expected) << c.what;
    }
  }
  // 20 Hz .. 20 kHz at 64 lands near 650 Hz, not near 10 kHz.
  model::MidiMap hz = mapping(std::nullopt, 1, 1, "t1", "cutoff");
  hz.plugin = "fx_1";
  hz.min = 20;
  hz.max = 20000;
  hz.log = true;
  EXPECT_NEAR(midi_in::mapping_command(hz, 64)->second["params"]["cutoff"].get<double>(), 650, 20);

  // The gesture name is made from the track and the parameter and not from the value, so
  // successive values of one knob carry the same name.
  const auto track = midi_in::mapping_command(mapping(std::nullopt, 1, 1, "t1", "volume"), 1);
  EXPECT_EQ(track->first, "track_set");
  EXPECT_EQ(track->second["gesture"], "midi-t1--volume");
  // Without a plugin only the known track controls are accepted; another name gives an error and
  // no command.
  EXPECT_EQ(midi_in::mapping_command(mapping(std::nullopt, 1, 1, "t1", "width"), 1).error(),
            "unknown track control 'width'");
  // A name read from a file is echoed cut short, not whole.
  EXPECT_EQ(midi_in::mapping_command(mapping(std::nullopt, 1, 1, "t1", std::string(300, 'w')), 1).error(),
            "unknown track control '" + std::string(40, 'w') + "\u2026'");
}

// Goes the opposite way to mapping_command: from a command that sets one control it derives which
// control that is, with its range and scaling, ready to be paired with a controller. Commands that
// don't point at exactly one learnable control give nothing.
TEST(MidiMapping, TargetsOfCommands) {
  auto e = make_engine();
  edit_project(*e, [](model::Project& p) {
    auto t = synth_track("t1", std::nullopt);
    t.name = "Lead";
    p.tracks.push_back(t);
    model::Track bus;
    bus.id = "b1";
    bus.name = "Bus";
    bus.kind = model::TrackKind::bus;
    p.tracks.push_back(bus);
    model::Plugin ext;
    ext.id = "fx_ext";
    ext.kind = model::PluginKind::external;
    ext.name = "Outside";
    // The plugin is added to the project's track, since push_back has copied t and a change to t
    // would no longer reach the project.
    p.tracks[0].chain.push_back(ext);
  });
  struct Case {
    const char* what;
    const char* name;
    json args;
    // Null means that the command names no control that can be learned.
    std::optional<std::tuple<std::string, double, double, bool, bool>>
        target;  // param, min, max, stepped, log
  };
  // The value sent plays no part; the range comes from the control. Pan wins although "mute" sorts
  // before it in the JSON object, so the choice doesn't follow key order. For built-in devices a
  // frequency is log and an enum stepped, and an unknown name is refused. The external plugin's
  // "x" is accepted with the plain range 0 to 1.
  const Case cases[] = {
      {"volume by track name",
       "track_set",
       {{"track", "Lead"}, {"volume_db", -3}},
       {{"volume", -60, 6, false, false}}},
      {"pan wins over mute",
       "track_set",
       {{"track", "t1"}, {"mute", true}, {"pan", 0}},
       {{"pan", -1, 1, false, false}}},
      {"arm", "track_set", {{"track", "t1"}, {"armed", true}}, {{"arm", 0, 1, true, false}}},
      {"a bus cannot be armed", "track_set", {{"track", "b1"}, {"armed", true}}, std::nullopt},
      {"no control key", "track_set", {{"track", "t1"}, {"name", "x"}}, std::nullopt},
      {"unknown track", "track_set", {{"track", "nope"}, {"pan", 0}}, std::nullopt},
      {"built-in Hz parameter",
       "fx_set",
       {{"target", "t1"}, {"plugin", "Basic Synth"}, {"params", {{"cutoff", 1}}}},
       {{"cutoff", 60, 18000, false, true}}},
      {"built-in enum parameter",
       "fx_set",
       {{"target", "t1"}, {"plugin", "fx_t1"}, {"params", {{"wave", 1}}}},
       {{"wave", 0, 3, true, false}}},
      {"device found by type, any case, as fx_set finds it",
       "fx_set",
       {{"target", "t1"}, {"plugin", "SYNTH"}, {"params", {{"cutoff", 1}}}},
       {{"cutoff", 60, 18000, false, true}}},
      {"the instrument by its slot name",
       "fx_set",
       {{"target", "t1"}, {"plugin", "instrument"}, {"params", {{"wave", 1}}}},
       {{"wave", 0, 3, true, false}}},
      {"external plugin",
       "fx_set",
       {{"target", "t1"}, {"plugin", "fx_ext"}, {"params", {{"x", 1}}}},
       {{"x", 0, 1, false, false}}},
      {"two parameters",
       "fx_set",
       {{"target", "t1"}, {"plugin", "fx_t1"}, {"params", {{"a", 1}, {"b", 2}}}},
       std::nullopt},
      {"unknown parameter",
       "fx_set",
       {{"target", "t1"}, {"plugin", "fx_t1"}, {"params", {{"zzz", 1}}}},
       std::nullopt},
      {"other command", "track_add", {{"track", "t1"}, {"pan", 0}}, std::nullopt},
  };
  for (const Case& c : cases) {
    auto got = midi_in::target_of_command(*e, c.name, c.args);
    // Has to be an ASSERT: after it, c.target holds a value whenever got does, which the unpacking
    // below relies on.
    ASSERT_EQ(got.has_value(), c.target.has_value()) << c.what;
    if (!got) continue;
    const auto& [param, min, max, stepped, log] = *c.target;
    EXPECT_EQ(got->param, param) << c.what;
    EXPECT_EQ(got->min, min) << c.what;
    EXPECT_EQ(got->max, max) << c.what;
    EXPECT_EQ(got->stepped, stepped) << c.what;
    EXPECT_EQ(got->log, log) << c.what;
    // The target holds the track's id even when the command gave the name "Lead".
    EXPECT_EQ(got->track, "t1") << c.what;
    // No controller is known yet; that half comes from the pairing.
    EXPECT_EQ(got->cc, 0) << c.what;
  }
}

// Plain controllers end at 119. Pitch bend and aftertouch are 128 and 129, above the 0-127 of real
// controller numbers, so they can share one field with them. Case, outer spaces, repeated "cc" and
// leading zeros don't matter, but a space inside the number or after the plus does. "256" has to
// be refused and must not wrap to 0 in the byte.
TEST(MidiMapping, ControllerNames) {
  const std::pair<const char*, std::optional<std::uint8_t>> cases[] = {
      {"cc 74", 74},           {"CC74", 74},
      {"cccc 74", 74},         {"+74", 74},
      {" Sustain Pedal ", 64}, {"mod", 1},
      {"bend", 128},           {"aftertouch", 129},
      {"cc 119", 119},         {"cc 120", std::nullopt},
      {"-1", std::nullopt},    {"", std::nullopt},
      {"knob", std::nullopt},  {"cc 1000", std::nullopt},
      {"cc 0074", 74},         {"256", std::nullopt},
      {"+ 74", std::nullopt},  {"7 4", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(midi_in::controller_num(text), expected) << text;
}

// A fake of the track and device commands that records what mappings send.
struct Sent {
  // Needed because the handler may run on the engine's control thread while the test thread reads
  // the list.
  std::mutex mutex;
  std::vector<std::pair<std::string, json>> commands;
};
// One recorder for the whole process, reached through a function because the handler is given no
// pointer to it. Its contents outlive a test, so a test that counts or reads commands clears it
// first.
Sent& sent() {
  static Sent s;
  return s;
}
// Reports success with an empty result and leaves the project alone, so tests with the fake look
// at the recorded arguments and not at track values.
commands::CmdResult record_sets(engine::Engine&, std::string_view name, const json& args) {
  std::lock_guard lock(sent().mutex);
  sent().commands.emplace_back(std::string(name), args);
  return json::object();
}
// The engine's track_set and fx_set records answered by the fake.
void fake_sets(commands::CommandList& list) {
  // Only the handler is swapped. The command entry around it still runs, which is what lets the
  // learn test below see touched controls.
  commands::record(list, "track_set").handler = &record_sets;
  commands::record(list, "fx_set").handler = &record_sets;
}

// Calls apply_batch directly, with no thread involved. Commands come out in the order of the
// mappings: channel 1 matches the first, channel 0 accepts any channel, and the one for channel 2
// stays quiet.
TEST(MidiControl, BatchesAppliedToEveryMatchingMapping) {
  auto e = make_engine(48000, &fake_sets);
  edit_project(*e, [](model::Project& p) {
    p.midi_map = {mapping(std::nullopt, 1, 7, "t1", "volume"), mapping(std::nullopt, 0, 7, "t2", "pan"),
                  mapping(std::nullopt, 2, 7, "t3", "volume")};
  });
  const std::vector<engine::Hit> batch = {engine::Hit{1, 1, 7, 9}, engine::Hit{1, 1, 8, 5}};
  sent().commands.clear();
  midi_in::apply_batch(*e, batch);
  ASSERT_EQ(sent().commands.size(), 2u);  // both mappings of cc 7 on channel 1, none for cc 8
  EXPECT_EQ(sent().commands[0].second["track"], "t1");
  // Value 9 on the volume range: -60 + 66 * 9 / 127, about -55.3.
  EXPECT_NEAR(sent().commands[0].second["volume_db"].get<double>(), -60 + 66.0 * 9 / 127, 1e-9);
  EXPECT_EQ(sent().commands[1].second["track"], "t2");
}

// Controllers played into the input callback travel through the engine's control queue and
// thread to the mapped control; the latest value of a burst wins.
TEST(MidiControl, ThreadTurnsMappedControllersIntoCommands) {
  auto e = make_engine(48000, &fake_sets);
  edit_project(*e, [](model::Project& p) {
    p.midi_map = {mapping("Thread Keys", 0, 21, "t9", "pan")};
    // Pan's own range replaces the helper's -60 to 6; with that one, the value 127 would arrive as
    // 6 and not as 1.
    p.midi_map[0].min = -1;
    p.midi_map[0].max = 1;
  });
  {
    std::lock_guard lock(sent().mutex);
    sent().commands.clear();
  }
  const std::uint8_t port = midi_route::port_id("Thread Keys");
  for (std::uint8_t v : {0, 50, 127}) {
    // 0xB4 is channel 5, which the mapping accepts through its channel 0.
    const std::uint8_t cc[] = {0xB4, 21, v};
    midi_in::input_callback(e->shared(), port, cc, 3);
  }
  std::vector<std::pair<std::string, json>> got;
  // Polls for up to 200 * 5 ms, one second, and ends early once something arrives. The sleep comes
  // before the lock, so the control thread can get the mutex to record.
  for (int i = 0; i < 200 && got.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::lock_guard lock(sent().mutex);
    got = sent().commands;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a late part of the burst
  {
    std::lock_guard lock(sent().mutex);
    got = sent().commands;
  }
  // How many commands the three values turn into depends on timing, so only the last one is
  // checked: 127, the end of the burst, is pan 1.0.
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back().first, "track_set");
  EXPECT_EQ(got.back().second["track"], "t9");
  EXPECT_EQ(got.back().second["pan"], 1.0);
  EXPECT_EQ(got.back().second["gesture"], "midi-t9--pan");
}

// The command entry makes a control moved by hand (not by a controller) the pending target.
TEST(MidiLearn, TouchedControlsBecomeTheTarget) {
  auto e = make_engine(48000, &fake_sets);
  edit_project(*e, [](model::Project& p) { p.tracks.push_back(synth_track("t1", std::nullopt)); });
  ASSERT_TRUE(e->command("midi_learn", json{{"on", true}}));
  // The from_midi mark keeps this command from counting as a touch, so learn still waits for
  // "either" half. Without the mark, a controller that is already mapped would make its own
  // control the pending target.
  ASSERT_TRUE(e->command("track_set", json{{"track", "t1"}, {"pan", 0.5}, {"from_midi", true}}));
  EXPECT_EQ((*e->command("midi_learn_state", json::object()))["waiting_for"], "either");
  ASSERT_TRUE(e->command("track_set", json{{"track", "t1"}, {"mute", true}}));
  auto state = e->command("midi_learn_state", json::object());
  // The control half is now known, so only the controller is missing.
  EXPECT_EQ((*state)["waiting_for"], "cc");
  EXPECT_EQ((*state)["touched"]["param"], "mute");
  ASSERT_TRUE(e->command("midi_learn", json{{"on", false}}));
}

// Passes its own times to learn_touch and learn_hit, so the limit on how far apart the two halves
// may lie is tested without waiting: 20 s still pairs, 25 s doesn't.
TEST(MidiLearn, PairsATouchedControlWithAMovedController) {
  auto e = make_engine();
  edit_project(*e, [](model::Project& p) { p.tracks.push_back(synth_track("t1", std::nullopt)); });
  ASSERT_TRUE(e->command("midi_learn", json{{"on", true}}));
  const auto now = midi_in::LearnClock::now();
  const std::uint8_t keys = midi_route::port_id("Learn Keys");
  // Only works out the target; learn_touch below is what makes it pending.
  auto target = midi_in::target_of_command(*e, "track_set", json{{"track", "t1"}, {"pan", 0.5}});
  ASSERT_TRUE(target);
  midi_in::learn_touch(*e, *target, now);
  midi_in::learn_hit(*e, engine::Hit{keys, 1, 74, 64}, now + std::chrono::seconds(20));
  auto state = e->command("midi_learn_state", json::object());
  ASSERT_TRUE(state);
  // The pair has been used up, so both halves are open again, yet learning stays on for the next
  // control.
  EXPECT_EQ((*state)["waiting_for"], "either");
  EXPECT_EQ((*state)["learning"], true);
  EXPECT_EQ((*state)["last"]["port"], "Learn Keys");
  EXPECT_EQ((*state)["last"]["cc"], 74);
  EXPECT_EQ((*state)["last"]["ch"], 1);
  EXPECT_EQ(e->project().midi_map.size(), 1u);
  EXPECT_EQ(e->project().midi_map[0].param, "pan");

  // A hit 25 s before the touch is dropped; the target waits for a controller.
  midi_in::learn_hit(*e, engine::Hit{keys, 1, 75, 1}, now);
  // The order is turned round here: the controller moved first and the control was touched later.
  midi_in::learn_touch(*e, *target, now + std::chrono::seconds(25));
  state = e->command("midi_learn_state", json::object());
  EXPECT_EQ((*state)["waiting_for"], "cc");
  // The stale hit is also gone from the state, so it can't pair with a later touch.
  EXPECT_TRUE((*state)["move"].is_null());
  EXPECT_EQ(e->project().midi_map.size(), 1u);
  ASSERT_TRUE(e->command("midi_learn", json{{"on", false}}));
}

// Naming the control in the command fills in that half from the start, so learn waits only for a
// controller, and the first hit both stores the mapping and switches learning off.
TEST(MidiLearn, OneShotLearnEndsWithItsPairing) {
  auto e = make_engine();
  edit_project(*e, [](model::Project& p) { p.tracks.push_back(synth_track("t1", std::nullopt)); });
  auto on = e->command("midi_learn", json{{"param", "volume"}, {"track", "t1"}, {"on", true}});
  ASSERT_TRUE(on) << on.error();
  EXPECT_EQ(*on, (json{{"learning", true}, {"one", true}}));
  EXPECT_EQ((*e->command("midi_learn_state", json::object()))["waiting_for"], "cc");
  midi_in::learn_hit(*e, engine::Hit{midi_route::port_id("Learn Keys"), 3, 11, 1});
  EXPECT_FALSE(e->shared().midi_control.learning());
  ASSERT_EQ(e->project().midi_map.size(), 1u);
  EXPECT_EQ(e->project().midi_map[0].param, "volume");
  EXPECT_EQ(e->project().midi_map[0].ch, 3);

  struct Case {
    json args;
    std::string error;
  };
  // A refused request must not leave learning on, or controllers would go on being withheld from
  // the tracks.
  const Case refused[] = {
      {{{"param", "width"}, {"track", "t1"}, {"on", true}}, "no control 'width' on that track or plugin"},
      {{{"param", "volume"}, {"on", true}}, "track is required with param"},
  };
  for (const Case& c : refused) {
    auto r = e->command("midi_learn", c.args);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
    EXPECT_FALSE(e->shared().midi_control.learning());
  }
  // These three lines depend on their order. A value that isn't a boolean counts as off, and a
  // call without "on" flips the current state: off to on, then on to off.
  EXPECT_EQ((*e->command("midi_learn", json{{"on", "yes"}}))["learning"], false);
  EXPECT_EQ((*e->command("midi_learn", json::object()))["learning"], true);
  EXPECT_EQ((*e->command("midi_learn", json::object()))["learning"], false);
}

// Follows one list of mappings through its life; the counts build on each other, so the order of
// the steps matters. A new mapping pushes out an old one that holds the same control, and also one
// that answers the same controller.
TEST(MidiMapCommands, AddReplacesListAndRemoves) {
  auto e = make_engine();
  edit_project(*e, [](model::Project& p) {
    auto t = synth_track("t1", std::nullopt);
    t.name = "Lead";
    p.tracks.push_back(t);
  });
  auto add = [&](json map) { return e->command("midi_map_add", json{{"map", std::move(map)}}); };
  const json base = {{"cc", 74}, {"ch", 3}, {"track", "t1"}, {"param", "volume"}, {"min", -60}, {"max", 6}};
  ASSERT_TRUE(add(base));
  json pan = base;
  // Channel 0 covers channel 3, so the same cc 74 would move both volume and pan; the volume
  // mapping gives way and one mapping is left.
  pan["ch"] = 0;
  pan["param"] = "pan";
  EXPECT_EQ((*add(pan))["mappings"], 1);  // channel 0 takes over the channel-3 control
  json other = base;
  other["cc"] = 10;
  other["plugin"] = "fx_t1";
  other["param"] = "cutoff";
  EXPECT_EQ((*add(other))["mappings"], 2);
  // The cutoff moves from cc 10 to cc 11. Its old mapping goes, so the count stays at 2.
  other["cc"] = 11;
  EXPECT_EQ((*add(other))["mappings"], 2);  // same control: replaced
  json high = base;
  high["cc"] = 120;
  EXPECT_EQ(add(high).error(), "CC 120-127 are channel mode messages and cannot be learned");
  // The highest controller that can be learned. It puts volume back in the list as the third
  // mapping.
  high["cc"] = 119;
  EXPECT_TRUE(add(high));
  json no_min = base;
  no_min.erase("min");
  auto missing = add(no_min);
  ASSERT_FALSE(missing);
  // Pins only the prefix and the name of the absent field, not the whole wording.
  EXPECT_TRUE(missing.error().starts_with("map: ")) << missing.error();
  EXPECT_NE(missing.error().find("min"), std::string::npos) << missing.error();
  EXPECT_EQ(e->command("midi_map_add", json::object()).error(), "map is required");

  auto list = e->command("midi_map_list", json::object());
  ASSERT_TRUE(list);
  // The order is pan, cutoff, volume. The list shows the names of track and plugin, although the
  // mappings were added by id.
  ASSERT_EQ((*list)["mappings"].size(), 3u);
  EXPECT_EQ((*list)["mappings"][0]["track"], "Lead");
  EXPECT_EQ((*list)["mappings"][1]["plugin"], "Basic Synth");

  // Indexes start at 0, so 3 is one past the last of the three.
  EXPECT_EQ(e->command("midi_map_remove", json{{"index", 3}}).error(), "no such mapping");
  EXPECT_EQ(e->command("midi_map_remove", json::object()).error(),
            "give index (see midi_map_list), a control (track, plugin, param) or all=true");
  EXPECT_EQ(e->command("midi_map_remove", json{{"param", "pan"}}).error(), "track is required with param");
  EXPECT_EQ(e->command("midi_map_remove", json{{"param", "solo"}, {"track", "Lead"}}).error(),
            "nothing is learned to that control");
  // Removes pan and leaves cutoff and volume; index 0 then is the cutoff, and "all" clears the
  // volume that remains.
  EXPECT_EQ((*e->command("midi_map_remove", json{{"param", "pan"}, {"track", "Lead"}}))["mappings"], 2);
  EXPECT_EQ((*e->command("midi_map_remove", json{{"index", 0}}))["mappings"], 1);
  EXPECT_EQ((*e->command("midi_map_remove", json{{"all", true}}))["mappings"], 0);
}

// Setting a lane replaces the points of that one controller in the clip and leaves the other
// controllers' points alone. The result is kept in order of time.
TEST(MidiMapCommands, ControllerLanes) {
  auto e = make_engine();
  edit_project(*e, [](model::Project& p) {
    auto t = synth_track("t1", std::nullopt);
    model::Clip m;
    m.id = "clip_m";
    m.kind = model::ClipKind::midi;
    m.length = 2;
    // Stored out of order on purpose: the later point comes first. The sustain point at 0.25 will
    // be replaced below, the mod point at 0.5 has to survive.
    m.ctl = {model::Ctl{0.5, 1, 10}, model::Ctl{0.25, 64, 127}};
    t.clips.push_back(m);
    model::Clip a;
    a.id = "clip_a";
    a.kind = model::ClipKind::audio;
    t.clips.push_back(a);
    p.tracks.push_back(t);
  });
  auto set = [&](const char* controller, json points, const char* clip = "clip_m") {
    return e->command("midi_ctl_set",
                      json{{"controller", controller}, {"points", std::move(points)}, {"clip", clip}});
  };
  // Five entries go in and three are kept: the string and the array with three numbers are passed
  // over without an error. The returned count is that of the kept points.
  auto bend = set("bend", json::array({json::array({0, -1}), json::array({1, 0}), json::array({2, 1}), "junk",
                                       json::array({3, 0.5, 7})}));
  ASSERT_TRUE(bend) << bend.error();
  EXPECT_EQ(*bend, (json{{"controller", "Pitch bend"}, {"points", 3}}));
  // Out-of-range points are pulled in and not dropped: time -1 becomes 0, value 200 becomes 127
  // and -3 becomes 0.
  auto sustain = set("sustain", json::array({json::array({-1, 200}), json::array({3, -3})}));
  EXPECT_EQ((*sustain)["points"], 2);
  const auto ctl = e->project().tracks[0].clips[0].ctl;
  std::vector<std::tuple<double, int, int>> got;
  for (const auto& c : ctl) got.emplace_back(c.at, c.num, c.val);
  // A bend is stored as 8192 + 8191 * value, so -1 gives 1 and not 0, 0 gives 8192 and 1 gives
  // 16383. At time 0 the bend, which was set first, stays ahead of the sustain although its number
  // is higher.
  const std::vector<std::tuple<double, int, int>> expected = {{0, 128, 1},    {0, 64, 127},    {0.5, 1, 10},
                                                              {1, 128, 8192}, {2, 128, 16383}, {3, 64, 0}};
  EXPECT_EQ(got, expected);
  // "cc 64" is the same lane as "sustain", and an empty list of points clears it.
  EXPECT_EQ((*set("cc 64", json::array()))["points"], 0);
  // Stored values keep their whole part: a bend of 0.5 is 12287.5 before the cut.
  ASSERT_TRUE(set("bend", json::array({json::array({0, 0.5}), json::array({1, -0.5})})));
  ASSERT_TRUE(set("mod", json::array({json::array({0, 63.5}), json::array({1, 2.4})})));
  const auto after = e->project().tracks[0].clips[0].ctl;
  std::vector<int> stored;
  for (const auto& c : after) stored.push_back(c.val);
  // Bend and mod alternate at times 0 and 1. The negative bend is 8192 - 4095.5 = 4096.5, cut to
  // 4096. The four values also show that the earlier points of both lanes and the cleared sustain
  // are gone.
  EXPECT_EQ(stored, (std::vector<int>{12287, 63, 4096, 2}));
  EXPECT_EQ(set("bend", json::array(), "clip_a").error(), "not a MIDI clip");
  EXPECT_EQ(set("bend", json::array(), "nope").error(), "no clip 'nope'");
  EXPECT_EQ(set("knob", json::array()).error(),
            "controller: sustain, bend, mod, aftertouch, expression, or \"cc N\" (0-119)");
  // Points are absent too, but the clip is what gets reported.
  EXPECT_EQ(e->command("midi_ctl_set", json{{"controller", "mod"}}).error(), "clip is required");
}

}  // namespace
}  // namespace iotest
