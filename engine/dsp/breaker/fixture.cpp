/*
 * Renders a drum kit offline from the built-in devices and writes it as FLAC files and a kit.json.
 * For each row, layer and take, write_demo_kit gets a dry hit from close_hit and feeds it to
 * room_hit, keeping the audio in memory while it builds the matching pads. write_kit then fills a
 * working folder, which is renamed to its final name. The presence of kit.json marks a finished
 * kit, so it is written last and later calls look for it first.
 */
#include "engine/dsp/breaker/fixture.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine/dsp/breaker/library/flac24.h"
#include "engine/dsp/breaker/library/names.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/registry.h"

namespace dsp::breaker::fixture {
namespace fs = std::filesystem;

namespace {

// One pad of the demo kit and how to render it. note is where the pad sits in the kit, voice the
// note struck on the drum machine. They differ where a pad borrows a sound: Pedal Hat sits on 44
// but plays voice 42, tuned down and shortened.
struct Row {
  const char* name;
  const char* group;
  // Pads with this flag share choke group 1.
  bool hat;
  double kit;
  double tune;
  double decay;
  // Must be 1 to 3: layer_specs has no more than three entries and write_demo_kit indexes them up
  // to this count.
  int layers;
  uint8_t note;
  uint8_t voice;
  // Takes rendered per layer; the file names letter them from "a".
  int rr;
};

// Layers times takes add up to 52 hits over these rows, and each is written twice, close and room,
// which makes 104 sample files.
constexpr Row kRows[] = {
    {"Kick", "kick", false, 0, 0, 1.0, 3, 36, 36, 2},
    {"Side Stick", "snare", false, 0, 0, 1.0, 1, 37, 37, 2},
    {"Snare", "snare", false, 0, 0, 1.0, 3, 38, 38, 3},
    {"Clap", "snare", false, 2, 0, 1.0, 2, 39, 39, 2},
    {"Floor Tom", "tom", false, 1, 0, 1.0, 2, 41, 41, 1},
    {"Closed Hat", "hat", true, 0, 0, 1.0, 2, 42, 42, 3},
    {"Pedal Hat", "hat", true, 0, -2, 0.7, 1, 44, 42, 2},
    {"Mid Tom", "tom", false, 1, 0, 1.0, 2, 45, 45, 1},
    {"Open Hat", "hat", true, 0, 0, 1.0, 2, 46, 46, 2},
    {"High Tom", "tom", false, 1, 0, 1.0, 2, 48, 48, 1},
    {"Crash", "cymbal", false, 0, 0, 1.0, 1, 49, 49, 2},
    {"Ride", "cymbal", false, 0, 0, 1.0, 2, 51, 51, 2},
    {"Ride Bell", "cymbal", false, 0, 7, 0.8, 1, 53, 51, 1},
    {"Cowbell", "perc", false, 0, 0, 1.0, 1, 56, 56, 1},
    {"Shaker", "perc", false, 2, 5, 1.6, 1, 60, 42, 3},
    {"Tambourine", "perc", false, 2, 9, 0.5, 1, 62, 46, 2},
};

// A layer answers velocities lo to hi and is recorded at one velocity inside that range.
struct LayerSpec {
  uint8_t lo, hi, velocity;
};

// The ranges cover 1 to 127 without gap or overlap, so each playable velocity finds one layer.
std::vector<LayerSpec> layer_specs(int layers) {
  if (layers == 1) return {{1, 127, 112}};
  if (layers == 2) return {{1, 80, 70}, {81, 127, 120}};
  return {{1, 50, 45}, {51, 100, 85}, {101, 127, 124}};
}

BlockCtx transport() {
  BlockCtx ctx;
  ctx.bpm = 120;
  ctx.sig_num = 4;
  ctx.sig_den = 4;
  ctx.playing = true;
  ctx.position = 0;
  ctx.sample_rate = 48000;
  return ctx;
}

// One hit of the drum machine as the close mic hears it (mono), trimmed and faded.
std::vector<float> close_hit(const Row& row, int m, int t, uint8_t velocity) {
  // A new instance for each hit, so nothing carries over from the pad or take rendered before.
  auto drums = create("drums");
  drums->prepare(48000, 512);
  ParamMap p = spec_defaults(builtin_info("drums")->params);
  p["kit"] = row.kit;
  // Takes are detuned and lengthened a little so that they differ: take 2 is 0.16 higher and its
  // decay 6 % longer.
  p["tune_st"] = row.tune + 0.08 * t;
  p["decay"] = row.decay * (1 + 0.03 * t);
  p["drive"] = 0.1;
  p["gain_db"] = 0;
  drums->set_params(p);
  std::vector<float> l(512), r(512);
  BlockCtx ctx = transport();
  // Strikes played and thrown away before the recorded one. The count is different for each layer
  // and take of a pad (layer 2, take 1 gives 5), so their recorded hits follow different
  // histories.
  const int warm = m + 3 * t;
  if (warm > 0) {
    const MidiEvent on{0, {0x90, row.voice, 100}, 3};
    for (int k = 0; k < warm; ++k) {
      ctx.events = {&on, 1};
      drums->process(l, r, ctx);
    }
    ctx.events = {};
    // Lets the discarded strikes ring out, or their tail would be in the recording. It stops at
    // the first block whose left channel is silent and at the latest after 375 × 512 samples, 4 s.
    for (int b = 0; b < 375; ++b) {
      drums->process(l, r, ctx);
      if (std::all_of(l.begin(), l.end(), [](float x) { return std::fabs(x) < 1e-7f; })) break;
    }
  }
  // 2.5 s at 48 kHz, the longest hit that can be kept.
  std::vector<float> out(120000);
  const MidiEvent hit{0, {0x90, row.voice, velocity}, 3};
  for (std::size_t at = 0; at < out.size(); at += 512) {
    const std::size_t n = std::min<std::size_t>(512, out.size() - at);
    // The strike goes only into the first block; left in ctx, it would sound again every 512
    // samples.
    ctx.events = at == 0 ? std::span<const MidiEvent>(&hit, 1) : std::span<const MidiEvent>();
    drums->process({l.data(), n}, {r.data(), n}, ctx);
    for (std::size_t i = 0; i < n; ++i) out[at + i] = (l[i] + r[i]) * 0.5f;
  }
  // The length kept, 10 ms, when no sample rises above the threshold.
  std::size_t end = 480;
  for (std::size_t i = out.size(); i-- > 0;)
    if (std::fabs(out[i]) > 0.0002f) {
      // Keeps 480 samples from the last one above 0.0002 (about -74 dB), so the fade below falls
      // on the quiet tail.
      end = std::min<std::size_t>(i + 480, out.size());
      break;
    }
  out.resize(end);
  // Runs backwards from the last sample, which becomes exactly 0, over 5 ms.
  for (std::size_t k = 0; k < 240 && k < end; ++k) out[end - 1 - k] *= static_cast<float>(k) / 240.0f;
  return out;
}

// The same hit in a small room, stereo, 0.6 s longer.
std::vector<std::vector<float>> room_hit(const std::vector<float>& close) {
  auto reverb = create("reverb");
  reverb->prepare(48000, 512);
  ParamMap p = spec_defaults(builtin_info("reverb")->params);
  p["algo"] = 3;
  p["size"] = 0.45;
  p["decay_s"] = 0.9;
  p["mix"] = 1;
  p["predelay_ms"] = 6;
  p["low_cut"] = 120;
  p["high_cut"] = 8000;
  reverb->set_params(p);
  // The added 28800 samples also mean that the fade of 480 at the end needs no length check.
  const std::size_t len = close.size() + 28800;
  std::vector<float> l(len, 0.0f);
  for (std::size_t i = 0; i < close.size(); ++i) l[i] = 0.6f * close[i];
  std::vector<float> r = l;
  const BlockCtx ctx = transport();
  for (std::size_t at = 0; at < len; at += 512) {
    const std::size_t n = std::min<std::size_t>(512, len - at);
    reverb->process({l.data() + at, n}, {r.data() + at, n}, ctx);
  }
  for (std::size_t k = 0; k < 480; ++k) {
    l[len - 1 - k] *= static_cast<float>(k) / 480.0f;
    r[len - 1 - k] *= static_cast<float>(k) / 480.0f;
  }
  return {std::move(l), std::move(r)};
}

}  // namespace

kit::PadDef pad(uint8_t note, std::string name, std::string group, std::optional<int64_t> choke,
                std::vector<kit::LayerDef> layers) {
  kit::PadDef p;
  p.note = note;
  p.name = std::move(name);
  p.group = std::move(group);
  p.choke = choke;
  p.layers = std::move(layers);
  return p;
}

// Fills the fields fixtures rarely care about with fixed values; write_demo_kit replaces tags and
// about afterwards.
kit::Manifest manifest(std::string id, std::string name, std::vector<std::string> mics,
                       std::vector<kit::PadDef> pads) {
  kit::Manifest m;
  m.format = 1;
  m.id = std::move(id);
  m.name = std::move(name);
  m.category = "electronic";
  m.tags = {"test"};
  m.about = "Synthesized test kit";
  m.license = "CC0-1.0";
  m.source = "Tembrix";
  m.mics = std::move(mics);
  m.pads = std::move(pads);
  return m;
}

util::Result<fs::path> write_kit(const fs::path& dir, const kit::Manifest& m,
                                 const std::vector<File>& files) {
  std::error_code ec;
  // Only "samples" is created, so the relative paths in files should lie there or directly in dir.
  fs::create_directories(dir / "samples", ec);
  if (ec) return util::fail(ec.message());
  for (const auto& [rel, channels] : files)
    if (auto st = library::write_flac24((dir / rel).string(), channels, 48000); !st)
      return util::fail(st.error());
  std::string text;
  try {
    text = m.write();
  } catch (const nlohmann::json::exception& e) {  // a text that is not UTF-8
    return util::fail(e.what());
  }
  std::ofstream out(dir / "kit.json", std::ios::binary | std::ios::trunc);
  out << text;
  // Closing before the test flushes the buffer, so a full disk shows up in the stream state.
  out.close();
  if (!out) return util::fail(std::error_code(errno, std::generic_category()).message());
  return dir;
}

util::Result<fs::path> write_demo_kit(const fs::path& root) {
  const fs::path target = root / "breaker-workbench";
  std::error_code ec;
  // An existing kit is reused on the strength of its kit.json alone; the samples are not looked
  // at.
  if (fs::is_regular_file(target / "kit.json", ec)) return target;
  std::vector<kit::PadDef> pads;
  std::vector<File> files;
  for (const Row& row : kRows) {
    const std::string slug = library::slugify(row.name);
    std::vector<kit::LayerDef> layers;
    const auto specs = layer_specs(row.layers);
    for (int m = 0; m < row.layers; ++m) {
      kit::LayerDef layer;
      layer.vel = {specs[static_cast<std::size_t>(m)].lo, specs[static_cast<std::size_t>(m)].hi};
      for (int t = 0; t < row.rr; ++t) {
        const std::string stem = fmt::format("samples/{}-v{}-{}", slug, m + 1, static_cast<char>('a' + t));
        std::vector<float> close = close_hit(row, m, t, specs[static_cast<std::size_t>(m)].velocity);
        // Must come before close is moved into files below.
        auto room = room_hit(close);
        files.push_back({stem + "-close.flac", {std::move(close)}});
        files.push_back({stem + "-room.flac", std::move(room)});
        kit::RrDef rr;
        rr.files = {{"close", stem + "-close.flac"}, {"room", stem + "-room.flac"}};
        layer.rr.push_back(std::move(rr));
      }
      layers.push_back(std::move(layer));
    }
    pads.push_back(pad(row.note, row.name, row.group, row.hat ? std::optional<int64_t>(1) : std::nullopt,
                       std::move(layers)));
  }
  kit::Manifest m = manifest("breaker-workbench", "Workbench", {"close", "room"}, std::move(pads));
  m.tags = {"synthesized", "test", "tight"};
  m.about = "Synthesized kit made from Tembrix's own drum voices, close and room mics.";
  // Process and thread in the name keep writers running at the same time apart. Lying in root,
  // beside the target, it can be moved with a plain rename.
  const fs::path work = root / fmt::format(".writing-workbench-{}-{}", ::getpid(),
                                           std::hash<std::thread::id>{}(std::this_thread::get_id()));
  fs::remove_all(work, ec);
  if (auto w = write_kit(work, m, files); !w) return util::fail(w.error());
  // Renaming onto a folder that is not empty fails, which is how a kit finished meanwhile by
  // another writer is noticed.
  fs::rename(work, target, ec);
  // A second error code, so that the look at kit.json does not overwrite the result of the rename,
  // which is tested again below.
  std::error_code ignored;
  if (ec && !fs::is_regular_file(target / "kit.json", ignored)) {
    // Not another writer's kit but what is left of one whose kit.json was removed: the new
    // kit takes its place, or the folder handed back would be no kit at all.
    fs::remove_all(target, ec);
    fs::rename(work, target, ec);
  }
  if (ec) {
    fs::remove_all(work, ignored);  // another writer was first: its kit stands
    if (!fs::is_regular_file(target / "kit.json", ignored)) return util::fail(ec.message());
  }
  return target;
}

}  // namespace dsp::breaker::fixture
