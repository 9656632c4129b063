#pragma once
// A small generated instrument for the player tests: every sample a sine whose pitch tells
// which sample sounded. Articulation "sus" (keyswitch 20): a low zone (root 48, keys 40-55)
// with a soft layer (200 Hz) and a loud layer of two round robins (300 and 400 Hz), and a
// looped high zone (root 72, keys 56-90, 500 Hz); its release companion "sus-rel" (700 Hz);
// "shot" (keyswitch 21), a one-shot of 600 Hz over every key.

#include <string>

#include "engine/dsp/sampled/state.h"
#include "tests/engine/dsp/sampled/corpus.h"

namespace sampled_corpus {

// Periods per loop of the looped sample: 500 Hz over a 4800-frame loop.
inline constexpr std::size_t k_loop = 4800;

inline std::filesystem::path write_test_instrument(const std::filesystem::path& root,
                                                   const std::string& id = "test-keys") {
  const fs::path dir = root / id;
  write_wav(dir / "samples" / "a.wav", tone(200, 48000), 48000);
  write_wav(dir / "samples" / "b.wav", tone(300, 48000), 48000);
  write_wav(dir / "samples" / "c.wav", tone(400, 48000), 48000);
  write_wav(dir / "samples" / "d.wav", loopable(50, k_loop, 24000), 48000);
  write_wav(dir / "samples" / "e.wav", tone(600, 9600), 48000);
  write_wav(dir / "samples" / "r.wav", tone(700, 4800, 48000, 0.2), 48000);
  auto s = [](const char* f) { return std::string("{\"files\":{\"main\":\"samples/") + f + "\"}}"; };
  const std::string text = std::string(R"({"id":")") + id +
                           R"(","name":"Test Keys","family":"keys","tags":["test"],"play":{"release_ms":60},
    "articulations":[
     {"id":"sus","name":"Sustain","kind":"sustain","keyswitch":20,"zones":[
       {"root":48,"keys":[40,55],"layers":[{"vel":[1,64],"rr":[)" +
                           s("a.wav") + R"(]},
                                          {"vel":[65,127],"rr":[)" +
                           s("b.wav") + "," + s("c.wav") + R"(]}]},
       {"root":72,"keys":[56,90],"layers":[{"vel":[1,127],"rr":[{"files":{"main":"samples/d.wav"},"loop_frames":[4800,19200]}]}]}]},
     {"id":"shot","name":"Shot","kind":"oneshot","keyswitch":21,"zones":[
       {"root":60,"keys":[0,127],"layers":[{"vel":[1,127],"rr":[)" +
                           s("e.wav") + R"(]}]}]},
     {"id":"sus-rel","name":"Sustain release","kind":"release","for":"sus","zones":[
       {"root":60,"keys":[0,127],"layers":[{"vel":[1,127],"rr":[)" +
                           s("r.wav") + R"(]}]}]}]})";
  write_text(dir / "instrument.json", text);
  return dir;
}

inline std::string state_of(const fs::path& dir, const char* articulation = nullptr) {
  dsp::sampled::state::State s;
  s.instrument = dir.string();
  if (articulation != nullptr) s.articulation = articulation;
  return *s.encode();
}

}  // namespace sampled_corpus
