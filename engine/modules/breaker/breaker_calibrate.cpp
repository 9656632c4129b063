/*
 * Renders a fixed four-bar beat through a kit offline, measures its loudness and true peak, and
 * can rewrite the kit's manifest so that it meets a target under a peak ceiling. The kit's own
 * level is settled first on the raw sound and each mix's bus level second, because a new kit level
 * also changes what the mixes work on. Each round reads the manifest from disk again, so it
 * measures what the round before wrote. The command at the end does this for one installed kit or
 * all of them, and a kit that fails becomes an entry in the report without stopping the others.
 */
#include "engine/modules/breaker/breaker_calibrate.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/analysis/loudness.h"
#include "engine/analysis/true_peak.h"
#include "engine/catalog/args.h"
#include "engine/dsp/breaker/kit/table.h"
#include "engine/dsp/breaker/library/kits.h"
#include "engine/dsp/breaker/library/names.h"
#include "engine/dsp/breaker/mod.h"
#include "engine/dsp/registry.h"
#include "engine/engine/engine.h"
#include "engine/modules/breaker/breaker_cmds.h"
#include "engine/modules/breaker/breaker_kit_edit.h"
#include "engine/modules/breaker/breaker_render.h"
#include "engine/util/json_number.h"

namespace dsp::breaker::calibrate {

namespace fs = std::filesystem;
namespace br = dsp::breaker;
using Ordered = nlohmann::ordered_json;
using ::commands::play_offline;
using ::commands::Rendered;
using ::commands::Timed;
using ::commands::breaker::fresh_breaker;

namespace {

// Equals 60 / k_bpm / 4. Hits are placed by this value while the render is given k_bpm, so the two
// have to change together.
constexpr double k_sixteenth_s = 0.15625;  // a sixteenth note at 96 bpm
constexpr double k_bpm = 96;
constexpr double k_load_wait_s = 300;

// Any character without a velocity here, such as '.', gives 0, which standard_beat takes as no
// hit.
int step_velocity(char c) {
  if (c == 'x') return 100;
  if (c == 'X') return 122;
  if (c == 'o') return 58;
  return 0;
}

// The manifest's mixes list as the manifest writer writes it.
Ordered mixes_json(const br::kit::Manifest& m) {
  // Parsing with exceptions off turns bad text into a value that is not an object, and so into an
  // empty list here. The ordered type keeps the keys in their written order when the list is saved
  // again.
  const Ordered whole = Ordered::parse(m.write(), nullptr, false);
  return whole.is_object() && whole.contains("mixes") ? whole["mixes"] : Ordered::array();
}

struct Named {
  std::string state;
  Measure m;
};

// The raw sound comes first and the mixes follow in manifest order; calibrate() relies on this
// when it takes the front and second entries. One failed measurement fails the whole list.
util::Result<std::vector<Named>> measure_all(const fs::path& dir, const br::kit::Manifest& m,
                                             const dsp::ParamMap& params, double rate) {
  std::vector<Named> out;
  auto raw = measure(params, raw_state(dir, m), m, rate);
  if (!raw) return util::fail(raw.error());
  out.push_back({"raw", *raw});
  for (const auto& mix : m.mixes) {
    auto r = measure(params, mix_state(dir, m, mix.name), m, rate);
    if (!r) return util::fail(r.error());
    out.push_back({mix.name, *r});
  }
  return out;
}

Json rows_of(const std::vector<Named>& list, double target) {
  Json rows = Json::array();
  for (const Named& n : list)
    rows.push_back({{"state", n.state},
                    {"lufs", util::rounded(n.m.lufs, 1)},
                    {"true_peak", util::rounded(n.m.true_peak, 1)},
                    {"below_target", util::rounded(std::max(target - n.m.lufs, 0.0), 1)}});
  return rows;
}

// Nothing above the absolute gate of the loudness measure (-70 LUFS).
bool silent(const Measure& m) { return !(m.lufs > -70); }

}  // namespace

// The beat depends on the manifest alone, so renders before and after a level change can be
// compared. Kick, snare and a hat must all be found for the main pattern; a crash is optional.
Beat standard_beat(const br::kit::Manifest& manifest) {
  std::vector<std::pair<std::uint8_t, std::string_view>> rows;
  const auto kick = br::pad_note(manifest, "kick");
  const auto snare = br::pad_note(manifest, "snare");
  auto hat = br::pad_note(manifest, "closed hat");
  if (!hat) hat = br::pad_note(manifest, "hat");
  Beat beat;
  if (kick && snare && hat) {
    rows = {{*kick, "x.......x.x....."}, {*snare, "....x.......x..."}, {*hat, "x.x.x.x.x.x.x.xo"}};
    if (const auto crash = br::pad_note(manifest, "crash")) rows.emplace_back(*crash, "x...............");
  } else {
    // Each row is shifted by one step, so four pads together sound on every sixteenth.
    static constexpr std::string_view k_fallback[4] = {"x...x...x...x...", ".x...x...x...x..",
                                                       "..x...x...x...x.", "...x...x...x...x"};
    for (std::size_t i = 0; i < std::min<std::size_t>(manifest.pads.size(), 4); ++i)
      rows.emplace_back(manifest.pads[i].note, k_fallback[i]);
    beat.fallback = true;
  }
  // Step 4 of bar 1 falls at (16 + 4) * 0.15625 = 3.125 s. A hit lasts 0.15 s, just under one
  // step, so a pad is released before its next hit even on neighbouring steps.
  for (int bar = 0; bar < 4; ++bar)
    for (const auto& [note, pattern] : rows)
      for (int step = 0; step < 16; ++step)
        if (const int v = step_velocity(pattern[std::size_t(step)]); v > 0)
          beat.hits.push_back({(16 * bar + step) * k_sixteenth_s, note, std::uint8_t(v), 0.15});
  // Hits were gathered row by row, so they are put in time order here; the stable sort keeps row
  // order among hits at the same moment.
  std::stable_sort(beat.hits.begin(), beat.hits.end(),
                   [](const Hit& a, const Hit& b) { return a.time < b.time; });
  for (const auto& [note, pattern] : rows) {
    Voice v{note, {}};
    for (const auto& pad : manifest.pads)
      if (pad.note == note) {
        v.pad = pad.name;
        break;
      }
    beat.voices.push_back(std::move(v));
  }
  return beat;
}

br::state::State raw_state(const fs::path& dir, const br::kit::Manifest& manifest) {
  br::state::State s;
  s.kit = br::library::valid_text(dir.string());
  s.kit_id = manifest.id;
  // A kit without mixes is measured with this flag off.
  s.raw = !manifest.mixes.empty();
  return s;
}

br::state::State mix_state(const fs::path& dir, const br::kit::Manifest& manifest, const std::string& mix) {
  br::state::State s = raw_state(dir, manifest);
  s.mix = mix;
  s.raw = false;
  return s;
}

util::Result<std::vector<std::vector<float>>> render(const br::state::State& state,
                                                     const dsp::ParamMap& params, const Beat& beat,
                                                     double rate) {
  // Each render gets its own device, so nothing still sounding in one measurement reaches the
  // next.
  auto device = fresh_breaker(state.encode(), params, rate);
  if (!device->wait_loaded(k_load_wait_s)) return util::fail("the kit did not load");
  {
    // A block of no frames lets the device take the kit its slot holds.
    dsp::BlockCtx ctx;
    ctx.sample_rate = float(rate);
    device->process({}, {}, ctx);
  }
  // The wait can end without a usable kit, so a failed load is caught here.
  if (device->current_kit() == nullptr) return util::fail("the kit could not be loaded");
  std::vector<Timed> events;
  events.reserve(beat.hits.size() * 2);
  for (const Hit& h : beat.hits) {
    // At 48000 Hz a hit at 3.125 s starts on frame 150000.
    events.push_back({std::size_t(h.time * rate), 0x90, h.note, h.velocity});
    events.push_back({std::size_t((h.time + h.length) * rate), 0x80, h.note, 0});
  }
  // Note-offs were pushed right after their note-ons, ahead of other hits that start earlier than
  // they do, so the list is not yet in frame order.
  std::stable_sort(events.begin(), events.end(),
                   [](const Timed& a, const Timed& b) { return a.frame < b.frame; });
  Rendered out = play_offline(*device, events, std::size_t(beat.duration * rate), rate, k_bpm, std::nullopt);
  return std::vector<std::vector<float>>{std::move(out.left), std::move(out.right)};
}

util::Result<Measure> measure(const dsp::ParamMap& params, const br::state::State& state,
                              const br::kit::Manifest& manifest, double rate) {
  auto channels = render(state, params, standard_beat(manifest), rate);
  if (!channels) return util::fail(channels.error());
  const auto& ch = *channels;
  Measure m;
  m.lufs = analysis::loudness(ch[0], ch[1], float(rate)).integrated_lufs;
  // Starting from 0 and skipping values that are not finite leaves silence at 0; the 1e-9 floor
  // below then gives -180 dB where the logarithm would be minus infinity.
  float peak = 0;
  for (const auto& c : ch)
    if (const float p = analysis::true_peak(c); std::isfinite(p)) peak = std::max(peak, p);
  m.true_peak = 20 * std::log10(std::max(double(peak), 1e-9));
  return m;
}

// Without `write` both correction loops are skipped and the second measurement is of an unchanged
// kit. An error part-way returns at once, and manifest writes made before it stay.
util::Result<Json> calibrate(const fs::path& dir, const dsp::ParamMap& params, bool write, float rate,
                             double target, double ceiling) {
  const double cap = ceiling - 0.05;
  auto manifest = br::kit::Manifest::read(dir);
  if (!manifest) return util::fail(manifest.error());
  const double level_before = manifest->level_db;
  auto before = measure_all(dir, *manifest, params, rate);
  if (!before) return util::fail(before.error());

  bool capped = false;
  if (write) {
    // The sound need not follow the level exactly, so up to four rounds measure and correct; a
    // step under 0.05 dB ends them early.
    for (int attempt = 0; attempt < 4; ++attempt) {
      auto m = br::kit::Manifest::read(dir);
      if (!m) return util::fail(m.error());
      auto raw = measure(params, raw_state(dir, *m), *m, rate);
      if (!raw) return util::fail(raw.error());
      // A kit that sounds nothing above the loudness gate has no level to match: raising it
      // would only leave a huge gain for the samples it gets later.
      if (silent(*raw)) break;
      const double level = m->level_db;
      // With target -18, a measured -24.33 LUFS, a true peak of -6 and a level of -3, wanted is
      // 3.33 and peak_at_zero is -3. Their sum, 0.33, is over a cap of -1.05, so the level is
      // limited to 1.95 and becomes 1.9.
      const double wanted = target - raw->lufs + level;
      const double peak_at_zero = raw->true_peak - level;
      capped = peak_at_zero + wanted > cap;
      // Rounding down to a tenth keeps the rounding itself from lifting the peak over the cap.
      const double next = std::floor(10 * (capped ? cap - peak_at_zero : wanted)) / 10;
      if (std::fabs(next - level) < 0.05) break;
      if (auto w = write_level_db(dir, next); !w) return util::fail(w.error());
      if (m->mixes.empty()) continue;
      // The mixes' pad compressors follow the level, so they keep working on the same signal.
      Ordered mixes = mixes_json(*m);
      for (Ordered& mix : mixes) {
        if (!mix.is_object() || !mix.contains("pads") || !mix["pads"].is_object()) continue;
        for (auto& [pad, settings] : mix["pads"].items()) {
          if (!settings.is_object() || !settings.contains("comp_threshold_db") ||
              !settings["comp_threshold_db"].is_number())
            continue;
          // The threshold moves by as many dB as the level: -20 becomes -15.1 when the level goes
          // from -3 to 1.9. It is held within -48 to 0, and pads that state no threshold are left
          // alone.
          const double t = settings["comp_threshold_db"].get<double>();
          settings["comp_threshold_db"] =
              std::round(10 * std::min(std::max(t + (next - level), -48.0), 0.0)) / 10;
        }
      }
      if (auto w = write_top_key(dir, "mixes", mixes); !w) return util::fail(w.error());
    }
    for (int pass = 0; pass < 3; ++pass) {
      auto m = br::kit::Manifest::read(dir);
      if (!m) return util::fail(m.error());
      if (m->mixes.empty()) break;
      Ordered mixes = mixes_json(*m);
      bool changed = false;
      // The parsed mixes and their JSON entries are paired by index, so both must be in the same
      // order; the second bound covers a list that came back empty.
      for (std::size_t i = 0; i < m->mixes.size() && i < mixes.size(); ++i) {
        auto r = measure(params, mix_state(dir, *m, m->mixes[i].name), *m, rate);
        if (!r) return util::fail(r.error());
        // One silent mix is passed over and the rest are still corrected, unlike the raw loop,
        // which ends.
        if (silent(*r)) continue;
        // For target -18, a measured -21.04 LUFS and a true peak of -3, the gain of 3.04 would
        // pass a cap of -1.05, so it is cut to 1.95. Added to a trim of -3 this gives -1.05,
        // rounded down to -1.1.
        double gain = target - r->lufs;
        if (r->true_peak + gain > cap) gain = cap - r->true_peak;
        const auto bus = m->mixes[i].bus.find("level_db");
        // A mix that states no bus level is reckoned at -3 dB.
        const double trim = bus != m->mixes[i].bus.end() ? bus->second : -3.0;
        const double next = std::clamp(std::floor(10 * (gain + trim)) / 10, -36.0, 6.0);
        if (std::fabs(next - trim) < 0.05) continue;
        if (!mixes[i].contains("bus") || !mixes[i]["bus"].is_object()) mixes[i]["bus"] = Ordered::object();
        mixes[i]["bus"]["level_db"] = next;
        changed = true;
      }
      if (!changed) break;
      if (auto w = write_top_key(dir, "mixes", mixes); !w) return util::fail(w.error());
    }
  }

  auto last = br::kit::Manifest::read(dir);
  if (!last) return util::fail(last.error());
  auto after = measure_all(dir, *last, params, rate);
  if (!after) return util::fail(after.error());
  // The front entry is the raw sound. Ending more than 0.3 below the target also sets the flag,
  // whatever the cause: -18.4 against -18 does.
  if (after->front().m.lufs < target - 0.3) capped = true;

  // Stays 0 unless the kit is loaded at this moment; 13,000,000 bytes are reported as 12.4.
  double memory = 0;
  if (auto spec = br::spec_for(raw_state(dir, *last), rate)) {
    const br::kit::Status loaded = br::kit::status(spec->key());
    if (const auto* ready = std::get_if<br::kit::Ready>(&loaded))
      memory = std::round(10 * double(ready->kit->bytes) / 1048576.0) / 10;
  }
  const Beat beat = standard_beat(*last);

  // The headline figures come from the first mix where there is one, otherwise from the raw sound.
  const Named& b = before->size() > 1 ? (*before)[1] : before->front();
  const Named& a = after->size() > 1 ? (*after)[1] : after->front();
  Json trims = Json::array();
  for (const auto& mix : last->mixes) {
    const auto it = mix.bus.find("level_db");
    trims.push_back(
        {{"mix", mix.name}, {"level_db", it != mix.bus.end() ? Json(it->second) : Json(nullptr)}});
  }
  Json voices = Json::array();
  for (const Voice& v : beat.voices) voices.push_back(v.pad + " (" + std::to_string(v.note) + ")");
  return Json{{"kit", last->id},
              {"name", last->name},
              {"lufs_before", util::rounded(b.m.lufs, 1)},
              {"true_peak_before", util::rounded(b.m.true_peak, 1)},
              {"level_db_before", util::rounded(level_before, 1)},
              {"level_db", util::rounded(last->level_db, 1)},
              {"lufs_after", util::rounded(a.m.lufs, 1)},
              {"true_peak_after", util::rounded(a.m.true_peak, 1)},
              {"raw_capped", capped},
              {"before", rows_of(*before, target)},
              {"renders", rows_of(*after, target)},
              {"mix_trims", trims},
              {"fallback_beat", beat.fallback},
              {"beat", voices},
              {"memory_mb", memory},
              {"written", write}};
}

}  // namespace dsp::breaker::calibrate

namespace commands::breaker {

namespace fs = std::filesystem;

CmdResult calibrate_command(engine::Engine& engine, const Json& args) {
  const fs::path root = dsp::breaker::library::kits_root();
  std::vector<fs::path> dirs;
  // A true 'all' wins over 'kit', which is then not looked at.
  if (arg_bool(args, "all") == std::optional<bool>(true)) {
    for (const auto& k : dsp::breaker::library::installed(root)) dirs.push_back(k.path);
  } else {
    const auto kit = arg_str(args, "kit");
    if (!kit) return util::fail("missing 'kit'");
    const auto found = dsp::breaker::library::find_installed(root, *kit);
    if (!found) return util::fail("no kit '" + *kit + "'");
    dirs.push_back(found->path);
  }
  const double rate = engine.read_state()->sample_rate;
  const dsp::ParamMap params = dsp::default_params("breaker");
  const double target = arg_f64(args, "target_lufs").value_or(-18);
  const double ceiling = arg_f64(args, "ceiling_dbtp").value_or(-1);
  // Writing is the default; only an explicit false turns it off.
  const bool write = arg_bool(args, "write") != std::optional<bool>(false);
  Json kits = Json::array();
  for (const fs::path& dir : dirs) {
    auto report = dsp::breaker::calibrate::calibrate(dir, params, write, float(rate), target, ceiling);
    if (report) {
      kits.push_back(std::move(*report));
    } else {
      // A path that ends in a separator has an empty filename, so the folder's name is then taken
      // from its parent path.
      const std::string last =
          dir.filename().empty() ? dir.parent_path().filename().string() : dir.filename().string();
      kits.push_back({{"kit", last.empty() ? Json(nullptr) : Json(dsp::breaker::library::valid_text(last))},
                      {"error", report.error()}});
    }
  }
  // JSON has no infinity or NaN, so such a target or ceiling is reported as null.
  return Json{{"kits", std::move(kits)},
              {"target_lufs", std::isfinite(target) ? Json(target) : Json(nullptr)},
              {"ceiling_dbtp", std::isfinite(ceiling) ? Json(ceiling) : Json(nullptr)}};
}

}  // namespace commands::breaker
