// Voice Shifter on rendered audio: the pitch ratio measured, the formant shift seen in the
// spectral envelope, the blend against the delayed dry voice; and the map it hands its Tune.
#include "engine/dsp/vocal_rhythm/voice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/support/device_signals.h"
#include "tests/support/sung_voice.h"

namespace {

using dsp::vocal_rhythm::voice::Voice;

// Sends a synthetic sung A3 through the shifter and measures the pitch and the spectral balance of
// what comes out. The mix test uses a single impulse instead, and the last test plays no audio but
// reads the map derived from the settings.
constexpr double k_vc_rate = 48000;

std::vector<float> vc_run(const dsp::ParamMap& params, const std::vector<float>& voice) {
  Voice device;
  device.prepare(static_cast<float>(k_vc_rate), 64);
  device.set_params(params);
  std::vector<float> left = voice, right = voice;
  test::run(device, left, right, 64);
  return left;
}

// The centre of gravity of the harmonics of A3 up to 5 kHz: where the formants sit.
double vc_centroid(std::span<const float> x) {
  // Weighting by the squared level lets the strong harmonics decide. The harmonics stay in place
  // while the pitch does, so a change in the result comes from their levels, that is from the
  // envelope.
  double weighted = 0, total = 0;
  for (double f = 220; f <= 5000; f += 220) {
    const double level = test::level_at(x, f, k_vc_rate);
    weighted += f * level * level;
    total += level * level;
  }
  return weighted / total;
}

TEST(VoiceShifter, PitchMovesByTheGivenSemitones) {
  const test::SungNote notes[] = {{57, 1.2}};
  const std::vector<float> voice = test::sung_voice(notes, k_vc_rate);
  // The sung note is MIDI 57, so the medians expected are 52, 60 and 64, each within 8 cents.
  for (const double semitones : {-5.0, 3.0, 7.0}) {
    SCOPED_TRACE(semitones);
    const std::vector<float> out = vc_run({{"pitch", semitones}}, voice);
    EXPECT_NEAR(test::median_midi(out, k_vc_rate, 0.2, 1.1), 57 + semitones, 0.08);
  }
  // Quantize lands a fractional shift on the key (C major by default): 57 + 2.3 = 59.3 → B3.
  const std::vector<float> snapped = vc_run({{"pitch", 2.3}, {"quantize", 1}, {"follow_project", 0}}, voice);
  EXPECT_NEAR(test::median_midi(snapped, k_vc_rate, 0.3, 1.1), 59, 0.08);
  // Robot sings only its one note, in the octave nearest the voice.
  const std::vector<float> robot = vc_run({{"robot", 1}, {"robot_note", 0}}, voice);
  // Note 0 is C. From 57 the C at 60 is 3 semitones away and the one at 48 is 9, so 60 is sung.
  EXPECT_NEAR(test::median_midi(robot, k_vc_rate, 0.3, 1.1), 60, 0.08);
}

TEST(VoiceShifter, FormantShiftMovesTheEnvelopeAndKeepsThePitch) {
  const test::SungNote notes[] = {{57, 1.2}};
  const std::vector<float> voice = test::sung_voice(notes, k_vc_rate);
  const std::vector<float> plain = vc_run({}, voice);
  const std::vector<float> up = vc_run({{"formant", 5}}, voice);
  const std::vector<float> down = vc_run({{"formant", -5}}, voice);
  const auto mid = [](const std::vector<float>& x) {
    return std::span<const float>(x).subspan(24000, 24000);
  };
  EXPECT_NEAR(test::median_midi(up, k_vc_rate, 0.3, 1.1), 57, 0.08);
  EXPECT_NEAR(test::median_midi(down, k_vc_rate, 0.3, 1.1), 57, 0.08);
  // Five semitones are a factor of 2^(5/12), about 1.33; the bounds 1.15 and 0.87 (about 1/1.15)
  // ask for only part of that. The reference is the device's own unshifted output, so whatever it
  // does to the sound at its defaults does not count as a shift.
  EXPECT_GT(vc_centroid(mid(up)), 1.15 * vc_centroid(mid(plain)));
  EXPECT_LT(vc_centroid(mid(down)), 0.87 * vc_centroid(mid(plain)));
}

TEST(VoiceShifter, MixBlendsWithTheDryVoiceAlignedToTheLatency) {
  Voice device;
  device.set_params({{"mode", 1}, {"voice", 2}, {"mix", 0}});
  EXPECT_EQ(device.latency(), 480u);
  device.prepare(48000, 512);
  device.set_params({{"mode", 1}, {"voice", 2}, {"mix", 0}});
  device.reset();
  std::vector<float> left(2048, 0.0f), right(2048, 0.0f);
  // An impulse at sample 5 must come out at 5 + 480 = 485, seven blocks of 64 later, so the dry
  // delay has to carry across block borders.
  left[5] = right[5] = 1.0f;
  test::run(device, left, right, 64);
  EXPECT_NEAR(left[485], 1.0f, 1e-6f);
  EXPECT_NEAR(right[485], 1.0f, 1e-6f);
}

TEST(VoiceShifter, TuneMapForEachMode) {
  Voice device;
  // The map is fetched anew at each call, so it shows the latest settings; a missing key throws
  // and fails the test.
  const auto at = [&](const char* key) { return device.tune_params().at(key); };
  EXPECT_EQ(device.tune_params().size(), Voice::k_tune_keys);
  EXPECT_EQ(at("amount"), 0.0);
  // Note 9 is A, so note_a is on and note_c off.
  device.set_params({{"robot", 1}, {"robot_note", 9}});
  EXPECT_EQ(at("scale"), 13.0);
  EXPECT_EQ(at("follow_project"), 0.0);
  EXPECT_EQ(at("note_a"), 1.0);
  EXPECT_EQ(at("note_c"), 0.0);
  EXPECT_EQ(at("hard_tune"), 1.0);
  EXPECT_EQ(at("vibrato"), 0.0);
  // Robot is absent from this map and so off again. The detune is the pitch negated in cents: 2.5
  // x −100 = −250.
  device.set_params({{"quantize", 1}, {"pitch", 2.5}});
  EXPECT_EQ(at("detune"), -250.0);
  EXPECT_EQ(at("transpose"), 2.5);
  EXPECT_EQ(at("speed_ms"), 12.0);
  device.set_params({{"_pkey", 4}, {"_pscale", 1}});
  // Unlike the ordinary settings, the project's key and scale outlive a map that leaves them out.
  device.set_params({});
  EXPECT_EQ(at("_pkey"), 4.0);
  EXPECT_EQ(at("_pscale"), 1.0);
  // A new key without a scale does not keep the earlier scale 1; the scale then reads 2.
  device.set_params({{"_pkey", 2}});
  EXPECT_EQ(at("_pscale"), 2.0);
  device.set_params({{"drive_db", 30}});
  EXPECT_EQ(device.drive_db(), 30.0f);
  device.prepare(48000, 512);
  EXPECT_EQ(device.dry_length(), 4096u);
  // A block of 4,096 would fill a history of 4,096 and leave no room for delayed samples; the
  // length doubles.
  device.prepare(48000, 4096);
  EXPECT_EQ(device.dry_length(), 8192u);
}

}  // namespace
