/*
 * Checks the table of built-in devices and the functions that read it: lookup, creation, default
 * parameters and merging edits. Some tests pin table contents, so a change to a device's rows,
 * flags or names has to be matched here. Others walk the whole table, create each built device and
 * run audio through it, which brings a new entry under test as soon as it is listed in kBuilt.
 * Those runs look for allocations, non-finite or subnormal samples, tails that outlive a reset and
 * settings that arrive late.
 */
#include "engine/dsp/registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/dsp/eq/param_message.h"
#include "engine/dsp/processor.h"
#include "tests/support/alloc_counter.h"

namespace {

// Types whose devices this build makes. Grows as devices arrive; every other entry must
// answer none from create.
const std::set<std::string> kBuilt = {
    "utility", "click", "synth", "tide", "compressor", "gate", "deesser", "limiter", "delay", "eq", "imager",
    "transient", "tremolo", "phaser", "chorus", "flanger", "reverb", "saturator", "multiband", "amp", "fet",
    "opto", "buscomp", "clipper", "bassenh", "tubeeq", "retro", "drums", "videz", "breaker", "chop",
    "salvage", "sampled", "halftime", "tune", "resonance", "voice", "rider", "vocoder", "current", "tonecast",
    // The Tide rack units offered on their own.
    "shimmer", "ott", "distortion", "shifter", "gater", "autowah", "pump"};

TEST(Registry, TablesAreWellFormed) {
  std::size_t rows = 0;
  std::set<std::string_view> types;
  for (const dsp::BuiltinInfo& entry : dsp::builtins()) {
    SCOPED_TRACE(std::string(entry.name));
    EXPECT_TRUE(types.insert(entry.name).second) << "type listed twice";
    EXPECT_FALSE(entry.display.empty());
    EXPECT_FALSE(entry.description.empty());
    std::set<std::string_view> names;
    for (const dsp::ParamSpec& row : entry.params) {
      EXPECT_TRUE(names.insert(row.name).second) << "repeated row " << row.name;
      // The default must lie within the row's own range; a default outside it would be a value
      // that a merge could not store.
      EXPECT_LE(row.min, row.default_value) << row.name;
      EXPECT_LE(row.default_value, row.max) << row.name;
      EXPECT_FALSE(row.help.empty()) << row.name;
    }
    rows += entry.params.size();
  }
  // Exact totals: adding or removing a device or a row means updating these two numbers along with
  // the table.
  EXPECT_EQ(dsp::builtins().size(), 48u);
  EXPECT_EQ(rows, 1413u);
}

TEST(Registry, EntriesByKind) {
  struct Case {
    const char* type;
    const char* display;
    std::size_t rows;
    bool instrument;
  };
  const Case cases[] = {
      {"eq", "EQ", 244, false},          {"compressor", "Compressor", 10, false},
      {"synth", "Basic Synth", 8, true}, {"tide", "Tide", 501, true},
      {"videz", "Videz", 195, true},     {"click", "Click", 5, true},
      {"utility", "Utility", 4, false},  {"current", "Current", 27, false},
      {"pump", "Pump", 6, false},        {"rider", "Dered Evavi", 6, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const dsp::BuiltinInfo* entry = dsp::builtin_info(c.type);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->display, c.display);
    EXPECT_EQ(entry->params.size(), c.rows);
    EXPECT_EQ(entry->instrument, c.instrument);
  }
  // The data pointers are compared, so the two types must share one table and not merely hold
  // equal rows.
  EXPECT_EQ(dsp::builtin_info("chop")->params.data(), dsp::builtin_info("salvage")->params.data());
}

// The layers that treat kinds of device alike read these flags; each list is in table order.
TEST(Registry, TraitsNameTheirDevices) {
  const std::pair<dsp::Trait, const char*> cases[] = {
      {dsp::k_keyed, "compressor, gate, multiband, buscomp, vocoder, pump"},
      {dsp::k_reduces_gain, "compressor, gate, deesser, limiter, fet, opto, buscomp"},
      {dsp::k_dynamics,
       "compressor, gate, deesser, saturator, limiter, amp, tonecast, multiband, transient, fet, opto, "
       "buscomp, clipper, tubeeq, retro, bassenh"},
      {dsp::k_follows_key, "tune, voice, vocoder"},
      {dsp::k_master_limiter, "limiter"},
      {dsp::k_offered,
       "eq, compressor, gate, deesser, saturator, limiter, delay, reverb, amp, tonecast, multiband, imager, "
       "transient, chorus, tune, synth, tide, drums, breaker, chop, salvage, sampled, videz, click, fet, "
       "opto, "
       "buscomp, clipper, utility, tubeeq, retro, bassenh, voice, resonance, rider, halftime, vocoder, "
       "phaser, "
       "flanger, tremolo"},
      {dsp::k_drum_kit, "drums, breaker"},
      {dsp::k_pads, "breaker, chop"},
      {dsp::k_bands, "eq"},
      {dsp::k_counted, "tonecast, tide, breaker, videz, current"},
  };
  // The names come back as one string, so a single comparison checks which devices carry the
  // trait, their order and that no other device has it.
  for (const auto& [trait, names] : cases) EXPECT_EQ(dsp::builtin_names(trait), names) << trait;
  EXPECT_TRUE(dsp::builtin_has("pump", dsp::k_keyed));
  EXPECT_FALSE(dsp::builtin_has("Compressor", dsp::k_keyed));  // type names are exact
  EXPECT_FALSE(dsp::builtin_has("nosuch", dsp::k_dynamics));
  // The rows that stand in for a device's own handling elsewhere: each on the devices it names.
  std::vector<std::string> own;
  // Collected in table order, with up to four entries for a device. A device that gains or loses
  // one of these fields changes the list and fails the comparison below.
  for (const dsp::BuiltinInfo& e : dsp::builtins()) {
    if (e.automation_rows != nullptr) own.push_back(std::string(e.name) + " automation");
    if (!e.rows_sentence.empty()) own.push_back(std::string(e.name) + " sentence");
    if (e.read_text != nullptr) own.push_back(std::string(e.name) + " texts");
    if (!e.sample_command.empty()) own.push_back(std::string(e.name) + " " + std::string(e.sample_command));
  }
  EXPECT_EQ(own, (std::vector<std::string>{"eq automation", "eq sentence", "tide automation",
                                           "breaker breaker_sample_assign", "videz texts"}));
}

// The rows an entry names must be rows of its own table: a misspelt one would read as absent.
TEST(Registry, RowFieldsNameRowsOfTheirTable) {
  for (const dsp::BuiltinInfo& info : dsp::builtins()) {
    // listed_rows may equal the table size but not pass it, since it counts rows of that same
    // table.
    EXPECT_LE(info.listed_rows, info.params.size()) << info.name;
    // An empty bend_row means the device names no such row, so there is nothing to look up.
    if (info.bend_row.empty()) continue;
    EXPECT_TRUE(std::any_of(info.params.begin(), info.params.end(), [&](const dsp::ParamSpec& row) {
      return row.name == info.bend_row;
    })) << info.name;
  }
  const dsp::BuiltinInfo* tune = dsp::builtin_info("tune");
  const dsp::BuiltinInfo* vocoder = dsp::builtin_info("vocoder");
  // These fields are callables that an entry may leave empty, so each is asserted before it is
  // called.
  ASSERT_TRUE(tune && tune->steered && vocoder && vocoder->steered);
  EXPECT_TRUE(tune->steered({{"midi_target", 1}}));
  // With no midi_target in the map the device counts as not steered.
  EXPECT_FALSE(tune->steered({}));
  EXPECT_TRUE(vocoder->steered({{"notes", 2}}));   // midi
  EXPECT_FALSE(vocoder->steered({{"notes", 3}}));  // harmony
  const dsp::BuiltinInfo* breaker = dsp::builtin_info("breaker");
  ASSERT_TRUE(breaker && breaker->nothing_loaded);
  EXPECT_NE(breaker->nothing_loaded(std::nullopt), "");
  const dsp::BuiltinInfo* rig = dsp::builtin_info("tonecast");
  ASSERT_TRUE(rig && rig->ab_asset);
  EXPECT_EQ(rig->ab_asset(std::nullopt), std::nullopt);
}

TEST(Registry, LookupByName) {
  // This alias is matched in any letter case and leads to the entry named videz. Type names get no
  // such leniency: "Compressor" below finds nothing.
  EXPECT_EQ(dsp::builtin_info("DerAzir")->name, "videz");
  EXPECT_EQ(dsp::builtin_info("derazir")->name, "videz");
  EXPECT_EQ(dsp::builtin_info("Compressor"), nullptr);
  EXPECT_EQ(dsp::builtin_info("dimension"), nullptr);
  EXPECT_EQ(dsp::builtin_info("nosuch"), nullptr);
  EXPECT_EQ(dsp::builtin_info(""), nullptr);
  // The whole text has to match; an alias with one more letter is unknown.
  EXPECT_EQ(dsp::builtin_info("derazirx"), nullptr);

  // create takes exact type names only. The alias that builtin_info resolves gives no device here,
  // so a caller holding an alias has to use the name from the entry it finds.
  EXPECT_EQ(dsp::create("DerAzir"), nullptr);
  EXPECT_EQ(dsp::create("Compressor"), nullptr);  // type names are exact
  EXPECT_EQ(dsp::create("dimension"), nullptr);
  EXPECT_EQ(dsp::create("nosuch"), nullptr);
}

TEST(Registry, LookupAllocatesNothing) {
  // Covers a type name, the alias in another letter case and a miss, so neither folding case nor
  // failing may touch the heap.
  test::AllocScope scope;
  EXPECT_NE(dsp::builtin_info("current"), nullptr);
  EXPECT_NE(dsp::builtin_info("DERAZIR"), nullptr);
  EXPECT_EQ(dsp::builtin_info("nosuch"), nullptr);
  EXPECT_EQ(scope.count(), 0u);
}

// False at the first NaN or infinity; an empty buffer counts as finite.
bool all_finite(const std::vector<float>& samples) {
  for (float s : samples) {
    if (!std::isfinite(s)) return false;
  }
  return true;
}

// Every registered type: described, and where built, run through the engine's calling
// order with silence, an impulse and noise at several block lengths.
TEST(Registry, EveryTypeIsDescribedAndEveryBuiltDeviceRunsWithoutAllocating) {
  // A fixed seed gives the same noise on each run, so a failure can be repeated.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
  for (const dsp::BuiltinInfo& entry : dsp::builtins()) {
    const std::string type(entry.name);
    SCOPED_TRACE(type);
    std::unique_ptr<dsp::Processor> device = dsp::create(type);
    if (!kBuilt.contains(type)) {
      EXPECT_EQ(device, nullptr);
      continue;
    }
    ASSERT_NE(device, nullptr);
    // 1024 is the longest block used below, so no later call exceeds the size the device was
    // prepared for.
    device->prepare(48000, 1024);
    (void)device->tap();
    device->set_state(std::nullopt);
    const dsp::ParamMap params = dsp::default_params(type);
    device->set_params(params);

    // Each block starts and ends a note, so instruments sound and MIDI effects have work.
    const std::vector<dsp::MidiEvent> events = {{0, {0x90, 60, 100}, 3}, {0, {0x80, 60, 0}, 3}};
    dsp::BlockCtx ctx;
    ctx.playing = true;
    std::vector<dsp::MidiEvent> midi_out;
    // Room for the fullest case: two block events plus the two live ones passed to process_midi.
    // Reserving before the scope opens keeps the appends from allocating.
    midi_out.reserve(4);
    std::vector<float> left(1024), right(1024);
    for (const std::size_t frames : {1u, 17u, 64u, 1024u}) {
      for (int signal = 0; signal < 3; ++signal) {
        SCOPED_TRACE(testing::Message() << frames << " frames, signal " << signal);
        // Processing is in place, so the buffers still hold the previous signal's output and must
        // be cleared before the next signal is written.
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        if (signal == 1) left[0] = right[0] = 1.0f;
        if (signal == 2) {
          for (std::size_t i = 0; i < frames; ++i) left[i] = noise(random), right[i] = noise(random);
        }
        // Opened after the trace message and the buffer fills, so that only the device calls are
        // counted.
        test::AllocScope scope;
        // The input is not written again between blocks: from the second block on, the device is
        // fed its own previous output.
        for (int block = 0; block < 8; ++block) {
          // Even blocks carry only the note-on and odd blocks both events. Pointing the context at
          // events again also has to come before midi_out is cleared, because the view set in the
          // last round refers to that vector.
          ctx.events = std::span(events).first(block % 2 == 0 ? 1 : 2);
          midi_out.clear();
          device->process_midi(static_cast<std::uint32_t>(frames), ctx, events, false, midi_out);
          // What process_midi let through becomes the event list that process sees, so the two
          // calls must stay in this order.
          ctx.events = midi_out;
          device->process(std::span(left.data(), frames), std::span(right.data(), frames), ctx);
          // The position runs on across blocks, signals and block lengths, as the context outlives
          // all three loops.
          ctx.position += frames;
        }
        device->set_params(params);  // the same names again: in place
        // Each row goes to its maximum and then back to its default, so an extreme value does not
        // carry over into the next signal. The result is ignored because a device may decline the
        // call, as the base class does.
        for (std::uint32_t row = 0; row < entry.params.size(); ++row) {
          device->set_param_real(row, entry.params[row].max);
          device->set_param_real(row, entry.params[row].default_value);
        }
        device->set_param_index(0, 0.5);
        device->reset();
        EXPECT_EQ(scope.count(), 0u);
        EXPECT_TRUE(all_finite(left) && all_finite(right));
      }
    }
  }
}

// Zero is classed apart from subnormal numbers, so true silence gives false.
bool has_subnormal(const std::vector<float>& samples) {
  for (float s : samples) {
    if (std::fpclassify(s) == FP_SUBNORMAL) return true;
  }
  return false;
}

// Every built effect: loud noise, then two seconds of silence, gives finite output and no
// subnormal numbers; after reset, silence in gives silence out (no tail survives).
TEST(Registry, EveryBuiltEffectDiesAwayCleanlyAndResetClearsItsTail) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> noise(-2.0f, 2.0f);
  for (const dsp::BuiltinInfo& entry : dsp::builtins()) {
    const std::string type(entry.name);
    // Instruments are left out because they sound from notes and not from the audio input, which
    // is all this test supplies.
    if (!kBuilt.contains(type) || entry.instrument || type == "click") continue;
    SCOPED_TRACE(type);
    std::unique_ptr<dsp::Processor> device = dsp::create(type);
    device->prepare(48000, 1024);
    device->set_params(dsp::default_params(type));
    dsp::BlockCtx ctx;
    std::vector<float> left(256), right(256);
    // 200 blocks of 256 frames are 51200 frames, a little over a second at 48 kHz. The noise
    // reaches 2.0, twice full scale.
    for (int block = 0; block < 200; ++block) {
      for (std::size_t i = 0; i < left.size(); ++i) left[i] = noise(random), right[i] = noise(random);
      device->process(left, right, ctx);
    }
    // 375 blocks of 256 frames make 96000 frames, the two seconds of silence at 48 kHz.
    for (int block = 0; block < 375; ++block) {
      std::fill(left.begin(), left.end(), 0.0f);
      std::fill(right.begin(), right.end(), 0.0f);
      device->process(left, right, ctx);
      // Stops at the first bad block, since a NaN caught in a feedback path would otherwise fail
      // every block after it.
      ASSERT_TRUE(all_finite(left) && all_finite(right)) << "block " << block;
    }
    // The buffers now hold the last block only, so this looks at the very end of the decay.
    EXPECT_FALSE(has_subnormal(left) || has_subnormal(right));

    // The silence above has let the tail die, so the device is filled with noise again to give
    // reset something to clear.
    for (int block = 0; block < 20; ++block) {
      for (std::size_t i = 0; i < left.size(); ++i) left[i] = noise(random), right[i] = noise(random);
      device->process(left, right, ctx);
    }
    device->reset();
    float peak = 0.0f;
    for (int block = 0; block < 4; ++block) {
      std::fill(left.begin(), left.end(), 0.0f);
      std::fill(right.begin(), right.end(), 0.0f);
      device->process(left, right, ctx);
      for (std::size_t i = 0; i < left.size(); ++i)
        peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
    }
    // The peak covers both channels over four blocks, 1024 frames. The limit of 1e-6 is 120 dB
    // below full scale.
    EXPECT_LT(peak, 1e-6f);
  }
}

// Every built effect, given its state and a setting away from its defaults right after
// prepare (the engine's order for a new device, as in every export), sounds them from the
// first sample: its first blocks equal those of a device that had them before it was
// prepared. A device that fades or glides into its first state would open every export so.
TEST(Registry, EveryBuiltEffectSoundsItsFirstStateFromTheFirstSample) {
  constexpr std::size_t k_frames = 2048;
  std::vector<float> tone(k_frames);
  // A steady tone of about 314 Hz at 48 kHz: 0.0411 radians a frame times 48000, divided by two
  // pi. Both runs get the same samples, so any difference comes from the device.
  for (std::size_t i = 0; i < k_frames; ++i) tone[i] = 0.3f * std::sin(0.0411f * static_cast<float>(i));
  for (const dsp::BuiltinInfo& entry : dsp::builtins()) {
    const std::string type(entry.name);
    if (!kBuilt.contains(type) || entry.instrument || type == "click") continue;
    SCOPED_TRACE(type);
    dsp::ParamMap params = dsp::default_params(type);
    for (const dsp::ParamSpec& row : entry.params) {
      // Switches, choices and band numbers stay at their defaults, because a fraction of their
      // range need not be a valid value.
      if (row.unit == "bool" || row.unit == "enum" || row.unit == "band") continue;
      // Moves 30 percent of the way from default to maximum: default 2 and maximum 9 give 4.1. A
      // row whose default is its maximum does not move.
      params[std::string(row.name)] = row.default_value + 0.3 * (row.max - row.default_value);
    }
    // Renders the tone with a new device and returns its output. The flag decides only whether
    // state and parameters arrive before or after prepare.
    const auto run = [&](bool state_first) {
      std::unique_ptr<dsp::Processor> device = dsp::create(type);
      if (state_first) {
        device->set_state(std::nullopt);
        device->set_params(params);
      }
      device->prepare(48000, 1024);
      if (!state_first) {
        device->set_state(std::nullopt);
        device->set_params(params);
      }
      // Reset follows in both orders, so the runs differ in nothing but what prepare already knew.
      device->reset();
      dsp::BlockCtx ctx;
      std::vector<float> left(512), right(512), out;
      for (std::size_t at = 0; at < k_frames; at += 512) {
        std::copy_n(tone.begin() + static_cast<std::ptrdiff_t>(at), 512, left.begin());
        std::copy(left.begin(), left.end(), right.begin());
        ctx.position = at;
        device->process(left, right, ctx);
        // Each block appends 512 left samples and then 512 right ones, and the index in a failure
        // message counts in that layout. Index 1500 lies 476 into the second block, which is left
        // frame 988.
        out.insert(out.end(), left.begin(), left.end());
        out.insert(out.end(), right.begin(), right.end());
      }
      return out;
    };
    const std::vector<float> engine_order = run(false), given_first = run(true);
    float worst = 0.0f;
    std::size_t at = 0;
    for (std::size_t i = 0; i < engine_order.size(); ++i) {
      // Only a strictly larger difference moves the index, so it names the first place where the
      // worst one occurs.
      if (std::fabs(engine_order[i] - given_first[i]) > worst)
        worst = std::fabs(engine_order[i] - given_first[i]), at = i;
    }
    EXPECT_LT(worst, 1e-5f) << "at " << at;
  }
}

TEST(MergeParams, ClampsAndStores) {
  dsp::ParamMap params;
  ASSERT_TRUE(dsp::merge_params("compressor", params, {{"ratio", 50}}).ok());
  // The ratio is held to the row's maximum of 20. The next merge touches only the threshold, so
  // the ratio is still there afterwards.
  EXPECT_EQ(params["ratio"], 20);
  ASSERT_TRUE(dsp::merge_params("compressor", params, {{"threshold_db", -90}}).ok());
  EXPECT_EQ(params["threshold_db"], -60);
  EXPECT_EQ(params["ratio"], 20);
}

TEST(MergeParams, SnapsTheSteppedControlsOfTheClassicDynamics) {
  struct Case {
    const char* type;
    const char* param;
    double value;
    double stored;
  };
  // Values are clamped to the row's range and then go to the nearest step by ratio, not by
  // difference. Between 2 and 4 the border is sqrt(8), about 2.83, where a linear rule would put
  // it at 3; between 0.1 and 0.3 it is sqrt(0.03), about 0.1732. Switches round at one half, with
  // 0.5 going up. Rows without steps, such as the compressor's ratio, keep the value as given.
  const Case cases[] = {
      {"buscomp", "ratio", 5, 4},
      {"buscomp", "attack_ms", 2, 3},
      {"buscomp", "release_s", 0.45, 0.6},
      {"buscomp", "auto_release", 0.4, 0},
      {"buscomp", "auto_release", 0.5, 1},
      {"buscomp", "ratio", 1, 2},
      // Either side of the logarithmic midpoint sqrt(8) = 2.8284271247..., closer than a float
      // resolves.
      {"buscomp", "ratio", 2.82842713, 4},
      {"buscomp", "ratio", 2.82842711, 2},
      {"buscomp", "attack_ms", 0.173205082, 0.3},
      {"fet", "ratio", 5.65685425, 8},
      {"fet", "ratio", 6, 8},
      {"fet", "ratio", 100, 20},
      {"fet", "all", 0.7, 1},
      {"opto", "limit", 0.49, 0},
      {"clipper", "delta", 0.9, 1},
      {"compressor", "ratio", 5.5, 5.5},
      {"buscomp", "attack_ms", 0.1, 0.1},
      {"buscomp", "threshold_db", -3.3, -3.3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.param << " " << c.value);
    // A new map for each case, so no value stored by an earlier one can satisfy the check.
    dsp::ParamMap params;
    ASSERT_TRUE(dsp::merge_params(c.type, params, {{c.param, c.value}}).ok());
    EXPECT_DOUBLE_EQ(params[c.param], c.stored);
  }
}

TEST(MergeParams, UnknownNamesAreRefusedWithTheValidList) {
  dsp::ParamMap params;
  const util::Status status = dsp::merge_params("compressor", params, {{"ratio", 3}, {"zzz", 1}});
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(
      status.error(),
      "'compressor' has no parameter 'zzz'. Valid: threshold_db, ratio, attack_ms, release_ms, knee_db, "
      "makeup_db, mix, range_db, key_hpf_hz, key_listen");
  EXPECT_EQ(params, (dsp::ParamMap{{"ratio", 3}}));  // edits before the failing name stay

  const util::Status gate = dsp::merge_params("gate", params, {{"a", 1}});
  EXPECT_EQ(gate.error(),
            "'gate' has no parameter 'a'. Valid: threshold_db, range_db, attack_ms, hold_ms, release_ms");
}

TEST(MergeParams, UnknownTypes) {
  dsp::ParamMap params = {{"x", 1}};
  EXPECT_EQ(dsp::merge_params("nosuch", params, {}).error(), "unknown builtin 'nosuch'");
  EXPECT_EQ(dsp::merge_params("Gate", params, {{"x", 2}}).error(), "unknown builtin 'Gate'");
  // Only the names being edited are checked, so an entry x that gate has no row for is no error
  // and stays. The value 1 also shows that the refused merge above wrote nothing.
  ASSERT_TRUE(dsp::merge_params("gate", params, {}).ok());
  EXPECT_EQ(params, (dsp::ParamMap{{"x", 1}}));
}

TEST(MergeParams, EqualiserNamesItsParametersItsOwnWay) {
  // The message folds the bands into one pattern: 24 bands of ten rows, plus the four names listed
  // first, make the 244 rows of the table.
  const std::string bands =
      ", and for each band b1\u2026b24: bN_on, bN_type, bN_freq, bN_gain, bN_q, bN_slope, bN_place, "
      "bN_dyn_thresh, bN_dyn_range, bN_bypass (see fx_params)";
  EXPECT_EQ(dsp::eq::bad_param_message("gain"),
            "'eq' has no parameter 'gain'. Valid: output_db, auto_gain, scale, solo_band" + bands);
  EXPECT_EQ(dsp::eq::bad_param_message(""),
            "'eq' has no parameter ''. Valid: output_db, auto_gain, scale, solo_band" + bands);
  dsp::ParamMap params;
  // The general merge must hand this type's refusals to its own wording instead of listing every
  // row.
  EXPECT_EQ(dsp::merge_params("eq", params, {{"gain", 1}}).error(), dsp::eq::bad_param_message("gain"));
}

TEST(DefaultParams, ByType) {
  // tide has 501 rows and still gives an empty map, just as an unknown type does. An empty result
  // therefore does not tell whether the type exists.
  EXPECT_TRUE(dsp::default_params("tide").empty());
  EXPECT_TRUE(dsp::default_params("nosuch").empty());
  EXPECT_EQ(
      dsp::default_params("gate"),
      (dsp::ParamMap{
          {"threshold_db", -45}, {"range_db", -40}, {"attack_ms", 1}, {"hold_ms", 60}, {"release_ms", 120}}));
  EXPECT_EQ(dsp::default_params("videz").size(), 195u);
  // Defaults can be asked for by alias, whereas create refuses it.
  EXPECT_EQ(dsp::default_params("derazir"), dsp::default_params("videz"));
  EXPECT_EQ(dsp::default_params("salvage"), dsp::default_params("chop"));

  const dsp::ParamMap eq = dsp::default_params("eq");
  ASSERT_EQ(eq.size(), 244u);
  EXPECT_EQ(eq.at("scale"), 1);
  EXPECT_EQ(eq.at("b1_freq"), 300);
  EXPECT_EQ(eq.at("b24_freq"), 100);
  EXPECT_EQ(eq.at("b13_on"), 0);
  EXPECT_EQ(eq.at("b7_slope"), 12);
  EXPECT_EQ(eq.at("b2_dyn_thresh"), -30);
}

TEST(DefaultParams, SpecDefaultsLetTheLaterOfTwoRowsWin) {
  // The numbers are minimum, maximum and default. Row b appears twice, with 0.5 and then 1, and
  // the result keeps 1; a ParamMap built from such a list would keep the first.
  const dsp::ParamSpec rows[] = {{"b", 0, 1, 0.5, "", "x"}, {"a", 0, 9, 2, "", "x"}, {"b", 0, 1, 1, "", "x"}};
  EXPECT_EQ(dsp::spec_defaults(rows), (dsp::ParamMap{{"a", 2}, {"b", 1}}));
}

TEST(Tables, StepsOfTheClassicDynamicsKeepTheirRanges) {
  // Returns a copy of the named row, or an empty spec if the table has none. The type itself must
  // exist, because the lookup result is used at once.
  const auto row = [](const char* type, std::string_view name) {
    for (const dsp::ParamSpec& spec : dsp::builtin_info(type)->params) {
      if (spec.name == name) return spec;
    }
    return dsp::ParamSpec{};
  };
  // The range ends at the outermost steps, so clamping lands on a step: the ratio of 1 merged
  // earlier is stored as 2.
  EXPECT_EQ(row("buscomp", "ratio").min, 2);
  EXPECT_EQ(row("buscomp", "ratio").max, 10);
  EXPECT_EQ(row("buscomp", "attack_ms").min, 0.1);
  EXPECT_EQ(row("buscomp", "attack_ms").max, 30);
  EXPECT_EQ(row("buscomp", "release_s").max, 1.2);
  EXPECT_EQ(row("fet", "ratio").min, 4);
  // The same row of two oscillators can have different defaults, 0 here and 1 for the first, so
  // their rows are not plain copies.
  EXPECT_EQ(row("tide", "osc2_warp_src").default_value, 0);
  EXPECT_EQ(row("tide", "osc1_warp_src").default_value, 1);
  EXPECT_EQ(row("tide", "env3_attack_ms").help, "modulation envelope 3: attack");
  EXPECT_EQ(row("videz", "osc3_wave").max, 5);
  EXPECT_EQ(row("videz", "osc2_fine").default_value, 6);
}

}  // namespace
