/*
 * Turns an instrument folder into an Inst ready to play: samples decoded and resampled, positions
 * scaled to the output rate, and articulations linked by index. A request derives a key from the
 * folder, the rate and the manifest's modification time, then hands a job to a process-wide table;
 * status, wait and report ask that same table. The job reads the manifest and calls load, which
 * decodes the files before it builds the articulations that refer to them. Once built, zone_for
 * and art_index search an Inst without changing it.
 */
#include "engine/dsp/sampled/load.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/dsp/sample_load/decode.h"
#include "engine/dsp/sample_load/table.h"
#include "engine/dsp/sampled/text.h"
#include "engine/media/decode.h"
#include "engine/media/resample.h"
#include "engine/pdc/siphash.h"
#include "engine/util/ascii.h"

namespace dsp::sampled::load {

namespace fs = std::filesystem;

namespace {

// SipHash-1-3 under two zero keys; values go in as their bytes in memory order.
struct Hasher {
  pdc::SipHash13 h;
  void bytes(const void* data, std::size_t n) {
    h.write(std::string_view(static_cast<const char*>(data), n));
  }
  // The raw bytes of v are hashed, so T must be a plain value without padding.
  template <class T>
  void value(T v) {
    bytes(&v, sizeof v);
  }
};

using LoadTable = sample_load::Table<Inst, Slot, &Slot::inst, Status, ReportRow>;

LoadTable& table() {
  static auto* t = new LoadTable(
      {"sampled-load",
       "could not start the instrument loader: "});  // lives for the whole process, load threads included
  return *t;
}

// The folder's components as they name it: a trailing separator, a doubled one and a "." after
// the first component name no component, so "kits/Piano/" and "kits/./Piano" are "kits/Piano".
std::vector<std::string> components(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& part : dir) {
    std::string s = part.native();
    if (s.empty() || (s == "." && !out.empty())) continue;
    out.push_back(std::move(s));
  }
  return out;
}

// The folder's last component when it is a name (not the root, "." or ".."), else empty.
std::string folder_name(const fs::path& dir) {
  const std::vector<std::string> parts = components(dir);
  if (parts.empty()) return {};
  const std::string& last = parts.back();
  if (last == "." || last == ".." || fs::path(last).has_root_directory()) return {};
  return lossy_utf8(last);
}

// load uses this both to collect files and to look up their results; the two must build identical
// paths or a decoded file would not be found.
fs::path resolve(const fs::path& dir, const std::string& file) {
  if (!file.empty() && file.front() == '/') return fs::path(file);
  return dir / file;
}

// An unknown kind falls back to sustain, which makes the articulation playable.
Kind kind_of(const std::string& k) {
  if (k == "oneshot") return Kind::oneshot;
  if (k == "legato") return Kind::legato;
  if (k == "release") return Kind::release;
  if (k == "noise") return Kind::noise;
  return Kind::sustain;
}
Via via_of(const std::optional<std::string>& v) {
  if (v == "hammer") return Via::hammer;
  if (v == "pull") return Via::pull;
  if (v == "slide") return Via::slide;
  return Via::none;
}
On on_of(const std::optional<std::string>& v) {
  if (v == "shift") return On::shift;
  if (v == "slide") return On::slide;
  if (v == "release") return On::release;
  if (v == "pedal_down") return On::pedal_down;
  if (v == "pedal_up") return On::pedal_up;
  return On::none;
}

}  // namespace

// Changes whenever the manifest's modification time does, so an edited instrument gets a new key.
// The time is preceded by 1, and a manifest that cannot be examined gives a lone 0.
std::uint64_t LoadSpec::key() const {
  Hasher h;
  for (const std::string& s : components(dir)) {
    // The length goes in first so that component boundaries count: "ab", "c" and "a", "bc" would
    // otherwise feed the same bytes.
    h.value(s.size());
    h.bytes(s.data(), s.size());
  }
  // Rounded to whole hertz, so 48000 and 48000.2 share a key.
  h.value(std::uint64_t(std::llround(rate)));
  struct stat st {};
  if (::stat(format::manifest_path(dir).c_str(), &st) == 0) {
    h.value(std::uint64_t(1));
    h.value(std::int64_t(st.st_mtim.tv_sec));
    h.value(std::uint32_t(st.st_mtim.tv_nsec));
  } else {
    h.value(std::uint64_t(0));
  }
  const std::uint64_t key = h.h.finish();
  // 0 is never returned; hashes 0 and 1 both become 1.
  return key < 2 ? 1 : key;
}

// Lowest score wins, and a tie keeps the earlier zone. For note 64 on string 1, a zone covering it
// with root 60 on string 1 scores 4, while one with root 64 on string 2 scores 300. With MIDI
// values of 0 to 127, a covering zone scores at most 127 + 300 + 508 = 935, so it beats any zone
// outside its range, which starts at 1000.
std::optional<std::size_t> Inst::zone_for(std::size_t art, int note, int string, int from) const noexcept {
  if (art >= arts.size()) return std::nullopt;
  std::optional<std::size_t> best;
  int best_score = 0;
  const auto& zones = arts[art].zones;
  for (std::size_t i = 0; i < zones.size(); ++i) {
    const Zone& z = zones[i];
    const bool inside = z.lo <= note && note <= z.hi;
    const int d = std::abs(int(z.root) - note);
    // A zone that does not cover the note can still stand in if its root is within an octave.
    if (!inside && d > 12) continue;
    int score = d + (inside ? 0 : 1000 + 10 * d);
    // No penalty applies when the caller names no string (a negative value) or the zone has none
    // (255).
    if (string >= 0 && string < 128 && z.string < 128 && z.string != string) score += 300;
    // Each semitone between the zone's starting note and the wanted one costs 4, as much as four
    // semitones of distance from the root.
    if (from != -1 && z.from >= 0) score += 4 * std::abs(z.from - from);
    if (!best || score < best_score) best = i, best_score = score;
  }
  return best;
}

std::optional<std::size_t> Inst::art_index(std::string_view name) const {
  for (std::size_t i = 0; i < arts.size(); ++i)
    if (util::ascii_equal_ci(arts[i].id, name) || util::ascii_equal_ci(arts[i].name, name)) return i;
  return std::nullopt;
}

// The samples come back at `rate`, but source_rate keeps the file's own rate, because load needs
// it to scale the manifest's frame positions.
util::Result<Decoded> load_pcm(const fs::path& file, double rate) {
  auto decoded = media::decode(file);
  if (!decoded) return util::fail(decoded.error());
  media::Channels channels = media::resample(std::move(decoded->channels), decoded->sample_rate, rate);
  auto pcm = std::make_shared<const Pcm>(Pcm::encode(channels, float(rate)));
  return Decoded{std::move(pcm), decoded->sample_rate};
}

Inst load(std::uint64_t key, const fs::path& dir, const format::Manifest& manifest,
          std::atomic<float>* progress, double rate) {
  const auto started = std::chrono::steady_clock::now();
  Inst inst;
  inst.dir = dir;
  inst.manifest = manifest;
  inst.key = key;
  inst.rate = float(rate);
  // At most two outputs are loaded. With none listed, n_out is 0 and no file is read, yet
  // inst.outputs is still 1.
  const std::size_t n_out = std::min<std::size_t>(manifest.outputs.size(), 2);
  inst.outputs = std::max<std::size_t>(1, n_out);

  std::vector<fs::path> files;
  for (const auto& a : manifest.articulations)
    for (const auto& z : a.zones)
      for (const auto& l : z.layers)
        for (const auto& s : l.rr)
          for (std::size_t o = 0; o < n_out; ++o)
            if (auto it = s.files.find(manifest.outputs[o]); it != s.files.end()) {
              const fs::path p = resolve(dir, it->second);
              // A file named by several samples is decoded once, and those samples then share its
              // Pcm.
              if (std::find(files.begin(), files.end(), p) == files.end()) files.push_back(p);
            }
  const auto results = sample_load::decode_all(
      files, 4, [rate](const fs::path& f) { return load_pcm(f, rate); }, progress);

  // Decibels to linear gain: a level of -20 dB gives 0.1. The clamp limits the instrument's level
  // only, not each sample's gain_db.
  const float level = std::pow(10.0f, std::clamp(manifest.level_db, -48.0f, 48.0f) / 20.0f);
  // The Pcm objects already added to inst.bytes, so that shared ones are counted once.
  std::vector<const Pcm*> counted;
  for (const auto& ma : manifest.articulations) {
    Art art;
    art.id = ma.id;
    art.name = ma.name.empty() ? ma.id : ma.name;
    art.keyswitch = ma.keyswitch;
    art.stack = ma.mode == "stack";
    art.via = via_of(ma.via);
    art.kind = kind_of(ma.kind);
    art.on = on_of(ma.on);
    if (ma.for_)
      for (std::size_t i = 0; i < manifest.articulations.size(); ++i)
        if (manifest.articulations[i].id == *ma.for_) {
          // The manifest index can serve as an index into inst.arts because every articulation is
          // pushed below, in the same order.
          art.target = i;
          break;
        }
    for (const auto& mz : ma.zones) {
      Zone zone;
      zone.root = mz.root;
      zone.lo = mz.keys ? (*mz.keys)[0] : mz.root;
      zone.hi = mz.keys ? (*mz.keys)[1] : mz.root;
      zone.from = mz.from ? std::int16_t(*mz.from) : std::int16_t(-1);
      // 255 marks a zone without a string, which zone_for then never penalises.
      zone.string = mz.position ? mz.position->string : 255;
      zone.fret = mz.position ? mz.position->fret : 0;
      for (const auto& ml : mz.layers) {
        Layer layer;
        layer.lo = ml.vel[0];
        layer.hi = ml.vel[1];
        for (const auto& ms : ml.rr) {
          Smp smp;
          double source_rate = rate;
          for (std::size_t o = 0; o < n_out; ++o) {
            auto it = ms.files.find(manifest.outputs[o]);
            if (it == ms.files.end()) continue;
            auto found = results.find(resolve(dir, it->second));
            if (found == results.end()) {
              inst.problems.push_back(it->second);
            } else if (!found->second) {
              // A failed file is recorded but does not stop the load; the sample can still play
              // through its other output.
              inst.problems.push_back(it->second + ": " + found->second.error());
            } else {
              smp.pcm[o] = found->second->pcm;
              source_rate = found->second->source_rate;
              if (std::find(counted.begin(), counted.end(), smp.pcm[o].get()) == counted.end()) {
                counted.push_back(smp.pcm[o].get());
                inst.bytes += smp.pcm[o]->memory();
              }
            }
          }
          double frames = 0;
          for (const auto& p : smp.pcm)
            if (p) frames = std::max(frames, double(p->frames));
          // Manifest positions count frames of the source file, while the Pcm is at the output
          // rate. For a 44100 Hz file played at 48000 Hz, f is about 1.088, so offset 44100
          // becomes frame 48000.
          const double f = source_rate > 0 ? rate / source_rate : 1;
          if (ms.end) frames = std::min(frames, f * double(*ms.end));
          smp.start = ms.offset ? std::clamp(f * double(*ms.offset), 0.0, std::max(frames - 1, 0.0)) : 0;
          // Drops samples with nothing to play: no decoded file, or an offset at or past the end,
          // which the clamp above has moved to frames - 1.
          if (!(frames > 0 && smp.start < frames - 1)) continue;
          smp.end = frames;
          if (ms.loop_frames) {
            const double s = f * double((*ms.loop_frames)[0]);
            const double e = std::min(f * double((*ms.loop_frames)[1]), frames - 1);
            // A loop shorter than 64 output frames after scaling and capping is ignored, and the
            // sample plays unlooped. At equal rates, a loop from 1000 to 1050 is dropped.
            if (e - s >= 64.0) smp.looped = true, smp.loop_start = s, smp.loop_end = e;
          }
          smp.gain = level * std::pow(10.0f, ms.gain_db / 20.0f);
          const int sample_root = ms.root ? *ms.root : mz.root;
          // Brings the recording to the zone's root. With zone root 60 and a recording that sounds
          // at 62, the first factor is 2^(-2/12), about 0.891; a recording 50 cents sharp is
          // lowered by a further factor of about 0.972.
          smp.ratio = std::pow(2.0, (int(mz.root) - sample_root) / 12.0) *
                      std::pow(2.0, -double(std::clamp(ms.tune_cents, -100.0f, 100.0f)) / 1200.0);
          layer.smps.push_back(std::move(smp));
        }
        // Empty layers are skipped before an index is taken, so indices run on without gaps across
        // the whole instrument.
        if (layer.smps.empty()) continue;
        layer.index = std::uint16_t(inst.layers++);
        zone.layers.push_back(std::move(layer));
      }
      if (!zone.layers.empty()) art.zones.push_back(std::move(zone));
    }
    // Pushed even with no zones left, since dropping it would shift the indices held in target.
    inst.arts.push_back(std::move(art));
  }
  const std::size_t n = inst.arts.size();
  inst.legato_for.resize(n), inst.release_for.resize(n), inst.noise_for.resize(n);
  for (std::size_t a = 0; a < n; ++a) {
    const Art& art = inst.arts[a];
    if ((art.kind == Kind::sustain || art.kind == Kind::oneshot) && !art.zones.empty())
      inst.playable.push_back(a);
  }
  for (std::size_t a = 0; a < n; ++a)
    for (std::size_t b = 0; b < n; ++b) {
      const Art& other = inst.arts[b];
      // An articulation without a target serves every articulation; one with a target serves only
      // that one. Those without zones are never linked.
      if (other.zones.empty() || (other.target && *other.target != a)) continue;
      if (other.kind == Kind::legato) inst.legato_for[a].push_back(b);
      if (other.kind == Kind::release) inst.release_for[a].push_back(b);
      if (other.kind == Kind::noise) inst.noise_for[a].push_back(b);
    }
  // -1 means the key selects nothing. If two playable articulations share a keyswitch, the later
  // one wins.
  inst.keyswitch.fill(-1);
  for (std::size_t a : inst.playable)
    if (inst.arts[a].keyswitch) inst.keyswitch[*inst.arts[a].keyswitch & 127] = std::int16_t(a);
  if (manifest.profile == "fretted" && manifest.fretted) {
    // Strings past the eighth are ignored. For other profiles, the string fields stay at their
    // defaults.
    inst.strings = std::min<std::size_t>(8, manifest.fretted->strings.size());
    for (std::size_t s = 0; s < inst.strings; ++s) inst.opens[s] = manifest.fretted->strings[s].open;
    inst.frets = manifest.fretted->frets;
  }
  inst.load_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  return inst;
}

// The job captures copies of the folder and rate, so it does not depend on spec outliving this
// call. A manifest that cannot be read becomes the load's error outcome.
Status request(const LoadSpec& spec, const std::shared_ptr<Slot>& waiter) {
  const std::uint64_t key = spec.key();
  return table().request(key, folder_name(spec.dir), waiter,
                         [dir = spec.dir, rate = spec.rate, key](const sample_load::Progress& progress) {
                           auto manifest = format::Manifest::read(dir);
                           if (!manifest) return LoadTable::Outcome(manifest.error());
                           return LoadTable::Outcome(std::make_shared<const Inst>(
                               load(key, dir, manifest.value(), progress.get(), rate)));
                         });
}

Status status(std::uint64_t key) { return table().status(key); }

Status wait(std::uint64_t key, double timeout_s) {
  // A negative timeout is treated as zero.
  return table().wait(key, std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                               std::chrono::duration<double>(std::max(timeout_s, 0.0))));
}

std::vector<ReportRow> report() { return table().report(); }

}  // namespace dsp::sampled::load
