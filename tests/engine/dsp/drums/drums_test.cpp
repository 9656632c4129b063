// The drum kit on rendered audio, and its pad names.
#include "engine/dsp/drums/drums.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/dsp/registry.h"
#include "engine/dsp/tap/fx_tap.h"
#include "tests/support/device_signals.h"

namespace {

// Renders `frames` with the given events in the first block (64-frame blocks).
std::pair<std::vector<float>, std::vector<float>> play(dsp::Processor& kit,
                                                       std::vector<dsp::MidiEvent> events,
                                                       std::size_t frames) {
  std::vector<float> l(frames, 0.5f), r(frames, 0.5f);  // the input is discarded
  for (std::size_t at = 0; at < frames; at += 64) {
    dsp::BlockCtx ctx;
    if (at == 0) ctx.events = events;
    const std::size_t len = std::min<std::size_t>(64, frames - at);
    kit.process(std::span(l.data() + at, len), std::span(r.data() + at, len), ctx);
  }
  return {l, r};
}

dsp::MidiEvent note_on(std::uint8_t note, std::uint8_t velocity = 127, std::uint32_t offset = 0) {
  return {offset, {0x90, note, velocity}, 3};
}

TEST(DrumKit, PadsSoundOnTheirNotesOnly) {
  for (int note = 30; note <= 64; ++note) {
    auto kit = test::make_device("drums");
    const auto [l, r] = play(*kit, {note_on(static_cast<std::uint8_t>(note))}, 4800);
    const bool sounds = test::peak(l) > 1e-3 || test::peak(r) > 1e-3;
    EXPECT_EQ(sounds, dsp::drums::pad_of_note(note).has_value()) << note;
  }
  // Note off and silence: nothing.
  auto kit = test::make_device("drums");
  const auto [l, r] = play(*kit, {{0, {0x80, 36, 0}, 3}}, 4800);
  EXPECT_EQ(test::peak(l), 0.0);
  // A group at -60 dB is muted.
  auto muted = test::make_device("drums", {{"kick_db", -60}});
  EXPECT_EQ(test::peak(play(*muted, {note_on(36)}, 4800).first), 0.0);
}

TEST(DrumKit, KickSweepsDownCentredAndEnds) {
  auto kit = test::make_device("drums", {{"drive", 0}});
  const auto [l, r] = play(*kit, {note_on(36)}, 144000);
  EXPECT_EQ(l, r);  // centred
  // Zero crossings: the first cycles are far shorter than those 150 ms in.
  const auto period_at = [&](std::size_t from) {
    std::size_t a = from;
    while (!(l[a] <= 0 && l[a + 1] > 0)) ++a;
    std::size_t b = a + 1;
    while (!(l[b] <= 0 && l[b + 1] > 0)) ++b;
    return double(b - a);
  };
  EXPECT_LT(period_at(100), period_at(7200) * 0.75);
  EXPECT_NEAR(48000.0 / period_at(7200), 48.0, 6.0);
  // The 0.26 s tone decay reaches -80 dB after about 2.4 s; then the voice ends.
  EXPECT_EQ(test::peak(test::tail(l, 120000)), 0.0);
  EXPECT_EQ(kit->tap()->bin(0), 0.0f);  // the pad's light is out
}

TEST(DrumKit, ClosedHatChokesTheOpenHatAndRetriggersFade) {
  auto ringing = test::make_device("drums");
  const auto open = play(*ringing, {note_on(46)}, 9600).first;
  auto choked = test::make_device("drums");
  const auto cut = play(*choked, {note_on(46), note_on(42, 127, 10)}, 9600).first;
  EXPECT_GT(test::rms(test::tail(open, 4800)), 10 * test::rms(test::tail(cut, 4800)));
  // A second kick on a ringing kick starts without a jump bigger than the sound itself makes.
  auto kit = test::make_device("drums", {{"drive", 0}});
  const auto [l, r] = play(*kit, {note_on(36), note_on(36, 127, 2000)}, 4000);
  float jump = 0;
  for (std::size_t i = 1990; i < 2010; ++i) jump = std::max(jump, std::fabs(l[i + 1] - l[i]));
  float typical = 0;
  for (std::size_t i = 10; i < 1990; ++i) typical = std::max(typical, std::fabs(l[i + 1] - l[i]));
  EXPECT_LE(jump, typical * 1.5f);
}

TEST(DrumKit, KitsAndPadNames) {
  EXPECT_EQ(dsp::drums::kit_recipes(3)[0].tone_decay_s, 0.26f * 0.8f);
  EXPECT_NEAR(dsp::drums::kit_recipes(3)[4].metal_hz, 34.4f, 1e-3f);
  EXPECT_NEAR(dsp::drums::kit_recipes(3)[10].metal_hz, 53.32f, 1e-3f);
  // kit 2.5 and 9 are Dusty.
  auto dusty = test::make_device("drums", {{"kit", 3}}), half = test::make_device("drums", {{"kit", 2.5}}),
       nine = test::make_device("drums", {{"kit", 9}});
  const auto a = play(*dusty, {note_on(38)}, 4800).first;
  EXPECT_EQ(a, play(*half, {note_on(38)}, 4800).first);
  EXPECT_EQ(a, play(*nine, {note_on(38)}, 4800).first);

  const struct {
    const char* text;
    int pad;
  } names[] = {{"Hi-Hat", 4},   {"open hi hat", 5}, {"Low Tom", 6},   {"+36", 0},
               {"52", -1},      {"cowbell", 11},    {"floor tom", 6}, {" SD ", 1},
               {"nothing", -1}, {"300", -1},        {"0036", 0},      {"99999999999", -1}};
  for (const auto& n : names) {
    const auto pad = dsp::drums::pad_named(n.text);
    EXPECT_EQ(pad ? static_cast<int>(*pad) : -1, n.pad) << n.text;
  }
}

}  // namespace
