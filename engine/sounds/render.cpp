/*
 * Turns a catalogue item into a finished stereo buffer and hands it to the engine's preview slot.
 * preview_cmd looks the item up and calls render, which branches on its kind: recorded audio is
 * decoded, then stretched or cut, while playable items are loaded into a second engine, given
 * notes if they bring none, and bounced. That second engine is shared, so its mutex is held from
 * the project reset until the bounce has returned. Song tempo, meter and key are copied from the
 * main engine first. Each successful render ends in finish, which sets level and fades; count_in
 * needs no engine at all.
 */
#include "engine/sounds/render.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <nlohmann/json.hpp>
#include <numbers>

#include "engine/analysis/music_names.h"
#include "engine/catalog/args.h"
#include "engine/commands/edit_support.h"
#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/media/load.h"
#include "engine/media/resample.h"
#include "engine/model/project.h"
#include "engine/sounds/catalog.h"
#include "engine/sounds/online.h"
#include "engine/sounds/pattern.h"
#include "engine/sounds/tracks.h"
#include "engine/tempo/tempo_record.h"
#include "engine/util/ascii.h"
#include "engine/util/json_number.h"
#include "engine/util/unicode.h"

namespace sounds::preview {

namespace {

using commands::Json;

constexpr double k_oneshot_seconds = 10;
constexpr double k_file_seconds = 30;
// Caps the bounce, tail included: eight beats at 40 BPM last 12 s, so the extra 1.5 s is dropped
// there.
constexpr double k_scratch_max_seconds = 12;

// The mutex covers the pointer and also every use of the engine behind it, since each audition
// rewrites the same project.
struct Scratch {
  std::mutex mutex;
  std::shared_ptr<engine::Engine> engine;
};
Scratch& scratch() {
  static Scratch SCRATCH;
  return SCRATCH;
}

// Caller holds the scratch mutex. The scratch engine answers the commands of the engine that
// asks for a render; a caller with another command table gets a scratch engine of its own.
engine::Engine& scratch_engine(const engine::EngineServices& services) {
  Scratch& s = scratch();
  if (!s.engine || s.engine->services().commands != services.commands) {
    s.engine = engine::Engine::create(48000, false, services);
  }
  // The reference is good only while the mutex is held: a later caller with another command table
  // replaces the engine.
  return *s.engine;
}

// Keeps at most `seconds` of audio; a shorter file is kept whole. Mono is copied to both sides,
// channels past the second are ignored, and no channels give an empty buffer.
Buf cut(const std::vector<std::vector<float>>& channels, double seconds, double rate) {
  Buf b;
  if (channels.empty()) return b;
  const auto frames = static_cast<std::size_t>(std::floor(rate * seconds));
  const auto& l = channels[0];
  const auto& r = channels.size() > 1 ? channels[1] : channels[0];
  b.left.assign(l.begin(), l.begin() + static_cast<std::ptrdiff_t>(std::min(frames, l.size())));
  b.right.assign(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(std::min(frames, r.size())));
  return b;
}

// Rates within 1 Hz of each other count as equal and leave the buffer untouched.
void resample_to(Buf& b, double from, double to) {
  if (std::abs(from - to) <= 1) return;
  media::Channels ch{std::move(b.left), std::move(b.right)};
  ch = media::resample(std::move(ch), from, to);
  b.left = std::move(ch[0]);
  // Must follow the line above: a single-channel result fills the right side from the left one
  // just stored.
  b.right = ch.size() > 1 ? std::move(ch[1]) : b.left;
}

// Empties the scratch project and gives it the song's tempo and meter. Scratch mutex held.
util::Status reset_scratch(engine::Engine& e, double bpm, std::pair<std::uint32_t, std::uint32_t> sig) {
  // The loop walks a copy, because removing tracks changes the engine's own list.
  const model::Project p = e.project();
  for (const model::Track& t : p.tracks) (void)e.command("track_remove", Json{{"track", t.id}});
  {
    // Nothing plays the files of earlier auditions any more: forget them and their decoded
    // audio, or every auditioned file would stay in memory for the rest of the run (the next
    // command publishes a plan without them).
    auto st = e.lock_state();
    // Both are cleared under one lock, and the block ends so that the lock is released before the
    // next command.
    st->project.assets.clear();
    st->audio.clear();
  }
  // JSON has no number for NaN or infinity, so a tempo that is not finite is sent as null.
  auto set = e.command("project_set", Json{{"bpm", std::isfinite(bpm) ? Json(bpm) : Json(nullptr)},
                                           {"time_sig", Json::array({sig.first, sig.second})}});
  if (!set) return util::fail(set.error());
  return {};
}

// Renders from time zero. The engine's real rate is read back rather than assumed, then the result
// is converted to the caller's rate.
util::Result<Buf> bounce(engine::Engine& e, double seconds, double main_rate) {
  auto b = e.bounce(std::nullopt, 0, seconds);
  if (!b) return util::fail(b.error());
  Buf out{std::move(b->left), std::move(b->right)};
  double rate = 48000;
  {
    const auto st = e.read_state();
    rate = st->sample_rate;
  }
  resample_to(out, rate, main_rate);
  return out;
}

// Succeeds only if sound_add reports that it stretched the file. Any error here just makes
// file_preview fall back to the plain cut.
util::Result<Buf> render_stretched(const engine::EngineServices& services, const std::string& path,
                                   std::pair<std::uint32_t, std::uint32_t> sig, double bpm, double rate) {
  std::lock_guard lock(scratch().mutex);
  engine::Engine& e = scratch_engine(services);
  if (auto r = reset_scratch(e, bpm, sig); !r) return util::fail(r.error());
  auto added = e.command("sound_add", Json{{"id", "file:" + path}});
  if (!added) return util::fail(added.error());
  const Json& v = added.value();
  if (!v.is_object() || v.value("stretched", false) != true) return util::fail("not stretched");
  // Read from the placed clip, because stretching changes the duration: 8 s at 100 BPM become
  // about 6.67 s at 120.
  double length = 0;
  {
    const auto st = e.read_state();
    const std::string clip = v.value("clip", "");
    for (const auto& t : st->project.tracks) {
      for (const auto& c : t.clips) {
        if (c.id == clip) length = c.length;
      }
    }
  }
  auto out = bounce(e, std::min(length, k_file_seconds), rate);
  // The file's decoded audio is not needed once it is rendered.
  e.forget_audio();
  return out;
}

}  // namespace

// Picks one of four phrases by words found in the item. Times are in beats and every phrase ends
// before beat 8, which is the clip length render gives it.
std::vector<PhraseNote> phrase(const Item& item, std::string_view key, std::string_view scale) {
  // A key the analysis names know (C, F#, Bb, ...); anything else, a scale name included, is C.
  // A flat is read in its usual spelling only: "Bb", not "bb" or "BB".
  const std::string_view name = util::unicode_trim(key);
  const bool odd_flat = name.size() == 2 && (name[1] == 'b' || name[1] == 'B') &&
                        !(name[0] >= 'A' && name[0] <= 'G' && name[1] == 'b');
  // An unknown name falls back to 0, which is C. For 0 to 11 the root below lands between 55 and
  // 66: 7 gives 48 + 7 = 55, 6 gives 60 + 6 = 66.
  const int semi = odd_flat ? 0 : static_cast<int>(analysis::key_index(name).value_or(0));
  // The keys root: C, D, E, F from 60 upward; G, A, B below middle C.
  const int r = semi >= 7 ? 48 + semi : 60 + semi;
  // Semitones from the root to the third: 3 for the minor-type scales, 4 for any other text, empty
  // included. On root 60 the chord is 60, 63, 67 or 60, 64, 67.
  const int t =
      (scale == "minor" || scale == "dorian" || scale == "phrygian" || scale == "minor pentatonic") ? 3 : 4;
  const std::string words = util::unicode_lower(item.name + " " + item.category + " " + item.tags);
  // The order of these tests matters: an item with both "bass" and "lead" in its words gets the
  // bass line. They match parts of words too.
  if (words.find("bass") != std::string::npos) {
    // The bass has its own root, 36 to 47. Only the R + t note follows the scale; the others are
    // fixed steps.
    const int R = 36 + semi;
    return {{0, 0.9, R, 110},     {1, 0.4, R, 96},       {1.5, 0.4, R, 96},
            {2, 0.9, R + 7, 104}, {3, 0.4, R + 12, 100}, {3.5, 0.4, R + 10, 96},
            {4, 1.4, R, 110},     {5.5, 0.4, R + t, 96}, {6, 1.8, R + 7, 104}};
  }
  if (words.find("pad") != std::string::npos || words.find("string") != std::string::npos ||
      words.find("texture") != std::string::npos) {
    // A held chord shows slow attacks; the top note enters at beat 4 and ends with the rest at
    // 7.5.
    return {{0, 7.5, r - 12, 88},
            {0, 7.5, r, 92},
            {0, 7.5, r + t, 92},
            {0, 7.5, r + 7, 92},
            {4, 3.5, r + 12, 84}};
  }
  if (words.find("lead") != std::string::npos) {
    return {{0, 0.9, r + 12, 108},  {1, 0.45, r + 7, 100},    {1.5, 1.4, r + 12 + t, 108},
            {3, 0.45, r + 12, 100}, {3.5, 0.45, r + 14, 100}, {4, 1.9, r + 12 + t, 110},
            {6, 1.8, r + 12, 100}};
  }
  // An arpeggio up and down, then a held chord from beat 4, so both short and sustained sounds can
  // be judged.
  return {{0, 0.48, r, 100},    {0.5, 0.48, r + t, 96}, {1, 0.48, r + 7, 98}, {1.5, 0.48, r + 12, 104},
          {2, 0.48, r + 7, 96}, {2.5, 0.48, r + t, 96}, {3, 0.9, r, 100},     {4, 3.5, r - 12, 96},
          {4, 3.5, r, 100},     {4, 3.5, r + t, 100},   {4, 3.5, r + 7, 100}};
}

void finish(Buf& buf, double rate, double level_db, bool normalise) {
  const std::size_t n = std::min(buf.left.size(), buf.right.size());
  buf.left.resize(n);
  buf.right.resize(n);
  float peak = 0;
  // One peak for both channels gives one gain, which keeps the stereo balance.
  for (std::size_t i = 0; i < n; ++i) peak = std::max({peak, std::abs(buf.left[i]), std::abs(buf.right[i])});
  // A level that is not finite becomes -6 dB. After the clamp the gain lies between 0.01 and 1.
  const double level = std::clamp(std::isfinite(level_db) ? level_db : -6.0, -40.0, 0.0);
  const double gain = std::pow(10.0, level / 20.0);
  double g = gain;
  // Near silence is not normalised, which would blow up noise or divide by zero. A peak of 0.25 at
  // -6 dB gets a factor of about 2. Without normalising, a peak of 1.2 at 0 dB is scaled by 0.98 /
  // 1.2, about 0.82, but at -6 dB it only takes the plain gain.
  if (normalise && peak > 1e-5) {
    g = gain / peak;
  } else if (peak * gain > 0.98) {
    g = 0.98 / peak;
  }
  // Half the length is the limit, so the fades never overlap. With 0 or 1 frames both are zero and
  // neither division below is reached. At 48000 Hz they are 192 and 1440 frames.
  const std::size_t fade_in = std::min(static_cast<std::size_t>(std::floor(rate * 0.004)), n / 2);
  const std::size_t fade_out = std::min(static_cast<std::size_t>(std::floor(rate * 0.03)), n / 2);
  for (std::size_t i = 0; i < n; ++i) {
    double k = g;
    if (i < fade_in) k *= static_cast<double>(i) / static_cast<double>(fade_in);
    if (n - i <= fade_out) k *= static_cast<double>(n - i) / static_cast<double>(fade_out);
    buf.left[i] = static_cast<float>(buf.left[i] * k);
    buf.right[i] = static_cast<float>(buf.right[i] * k);
  }
}

Buf count_in(std::uint32_t numerator, std::uint32_t denominator, std::uint32_t bars, double bpm,
             double rate) {
  // Length of one click in seconds; the tempo counts quarter notes. At 120 BPM in 6/8 it is 0.5 *
  // 4 / 8 = 0.25 s, so one bar takes 1.5 s. Zero meter values and tempos below 1 are raised to 1;
  // zero bars give an empty buffer.
  const double beat = 60.0 / std::max(bpm, 1.0) * 4.0 / std::max<std::uint32_t>(denominator, 1);
  const std::uint32_t per_bar = std::max<std::uint32_t>(numerator, 1);
  // Widened before multiplying, so large 32-bit counts do not wrap.
  const std::uint64_t clicks = static_cast<std::uint64_t>(bars) * per_bar;
  const auto frames = static_cast<std::size_t>(std::round(rate * beat * static_cast<double>(clicks)));
  Buf b;
  b.left.assign(frames, 0.0f);
  const auto len = static_cast<std::size_t>(std::floor(rate * 0.03));
  for (std::uint64_t k = 0; k < clicks; ++k) {
    // Computed from the click number, not by adding a rounded step, so rounding errors do not pile
    // up.
    const auto at = static_cast<std::size_t>(std::round(rate * beat * static_cast<double>(k)));
    if (at >= frames) break;
    const double freq = k % per_bar == 0 ? 1600.0 : 1000.0;
    // The last click is shortened if it would run past the buffer. Clicks closer than 30 ms
    // overlap and are summed.
    const std::size_t count = std::min(len, frames - at);
    for (std::size_t i = 0; i < count; ++i) {
      // Falls from 1 towards 0 and is squared below, so each click dies away smoothly and stays
      // within 0.4.
      const double env = 1.0 - static_cast<double>(i) / static_cast<double>(len);
      b.left[at + i] +=
          static_cast<float>(0.4 * env * env * std::sin(2 * std::numbers::pi * freq * i / rate));
    }
  }
  b.right = b.left;
  return b;
}

namespace {

// An audio file's preview: up to 45 seconds long it is stretched to the song's tempo when it
// can be; otherwise, or when stretching fails, its first 30 seconds as they are.
Buf file_preview(engine::Engine& engine, const std::vector<std::vector<float>>& channels,
                 const std::string& path, std::pair<std::uint32_t, std::uint32_t> sig, double bpm,
                 double rate, double level_db) {
  // Counts frames at `rate`, so the channels must already be at that rate.
  const double duration = channels.empty() ? 0 : static_cast<double>(channels[0].size()) / rate;
  if (duration <= 45 && !path.empty()) {
    if (auto stretched = render_stretched(engine.services(), path, sig, bpm, rate)) {
      Buf b = std::move(stretched.value());
      finish(b, rate, level_db, false);
      return b;
    }
  }
  Buf b = cut(channels, k_file_seconds, rate);
  finish(b, rate, level_db, false);
  return b;
}

}  // namespace

util::Result<Buf> render(engine::Engine& engine, const Item& item, double level_db) {
  double rate = 48000, bpm = 120;
  std::pair<std::uint32_t, std::uint32_t> sig{4, 4};
  std::string key, scale;
  {
    // The song's values are copied inside this block, so the lock is gone before any download,
    // decoding or scratch render.
    const engine::ReadGuard st = engine.read_state();
    rate = st->sample_rate;
    // The song's tempo and meter where the transport stands.
    const tempo::TempoMap map = tempo::map_of(st->project);
    const auto meter = map.at_sample(engine.shared().position.load(std::memory_order_acquire), rate);
    bpm = meter.bpm;
    sig = {meter.sig_num, meter.sig_den};
    key = st->project.key;
    scale = st->project.scale;
  }
  const std::string_view kind = item.kind;
  // Items of the online library: their audio file, downloaded on first use.
  if (kind == "sample" || kind == "loop" || kind == "midi") {
    auto lib = online::lookup(item.id);
    if (!lib) return util::fail("that sound is no longer in the library");
    // A one-shot plays its sounding file; a loop or a phrase its rendered audio.
    std::optional<std::string> file = kind == "sample" ? lib->audio() : lib->file("wav");
    if (!file) file = lib->audition;
    if (!file) return util::fail("that sound has nothing to play");
    auto local = online::ensure(*file);
    if (!local) return util::fail(local.error());
    // Decoding straight to the engine's rate lets the cut below count frames without another
    // conversion.
    auto loaded = media::load(*local, rate);
    if (!loaded) return util::fail(loaded.error());
    // Loops and phrases play as audio files: stretched to the song's tempo when they can be.
    if (kind != "sample")
      return file_preview(engine, loaded->audio->channels, local->string(), sig, bpm, rate, level_db);
    Buf b = cut(loaded->audio->channels, k_oneshot_seconds, rate);
    finish(b, rate, level_db, false);
    return b;
  }
  if (kind == "audio") {
    std::vector<std::vector<float>> channels;
    std::string path;
    // An asset's decoded audio is copied under the lock. If the project has no entry for it, the
    // path stays empty and file_preview skips stretching.
    if (item.id.starts_with("asset:")) {
      const engine::ReadGuard st = engine.read_state();
      const std::string id = item.id.substr(6);
      auto audio = st->audio.find(id);
      if (audio == st->audio.end() || !audio->second) return util::fail("that audio is not loaded");
      channels = audio->second->channels;
      if (auto a = st->project.assets.find(id); a != st->project.assets.end()) path = a->second.path;
    } else {
      path = item.id.starts_with("file:") ? item.id.substr(5) : item.id;
      auto loaded = media::load(path, rate);
      if (!loaded) return util::fail(loaded.error());
      channels = loaded->audio->channels;
    }
    return file_preview(engine, channels, path, sig, bpm, rate, level_db);
  }
  // Tested after the recorded kinds, which therefore play whatever this flag says.
  if (!item.previewable) {
    if (kind == "effect" || kind == "chain" || kind == "effect_preset") {
      return util::fail("'" + item.name +
                        "' is an effect: add it to a track to hear it (sound_add), undo takes it off again");
    }
    return util::fail("'" + item.name + "' cannot be auditioned without loading it — add it to a track");
  }
  // Instruments, kits, presets and patterns: played on the scratch engine.
  Buf out;
  {
    // Held until the bounce is done. The mutex is not recursive, so render_stretched, which locks
    // it too, must not be called in this block.
    std::lock_guard lock(scratch().mutex);
    engine::Engine& e = scratch_engine(engine.services());
    if (auto r = reset_scratch(e, bpm, sig); !r) return util::fail(r.error());
    Json args = {{"id", item.id}};
    // Two bars, to match the length of 2 * bar rendered below.
    if (kind == "pattern") args["bars"] = 2;
    auto added = e.command("sound_add", args);
    if (!added) return util::fail(added.error());
    const Json& v = added.value();
    const double beat = 60.0 / std::max(bpm, 1.0);
    // Seconds per bar: 6/8 at 120 BPM gives 0.5 * 6 * 4 / 8 = 1.5.
    const double bar = beat * sig.first * 4.0 / std::max<std::uint32_t>(sig.second, 1);
    double length = 0;
    // A clip in the answer means the item brought its own notes. Otherwise there is only a track,
    // which needs a backbeat or a phrase to sound.
    if (v.is_object() && v.contains("clip") && !v["clip"].is_null()) {
      length = 2 * bar;
    } else {
      const std::string track = v.is_object() ? v.value("track", "") : "";
      bool drums = false;
      {
        const auto st = e.read_state();
        const model::Track* t = st->project.track(track);
        drums = t != nullptr && pattern::is_drum_track(*t);
      }
      if (drums) {
        auto clip = pattern::backbeat(e, track);
        if (!clip) return util::fail(clip.error());
        length = 2 * bar;
      } else {
        Json notes = Json::array();
        for (const PhraseNote& n : phrase(item, key, scale)) {
          notes.push_back(
              {{"pitch", n.pitch}, {"start", n.start}, {"length", n.length}, {"velocity", n.velocity}});
        }
        // The clip's length is in seconds while its notes count beats: eight beats are 4 s at 120
        // BPM.
        auto made = e.command(
            "midi_clip_create",
            Json{{"track", track}, {"start", 0}, {"length", 8 * beat}, {"notes", std::move(notes)}});
        if (!made) return util::fail(made.error());
        length = 8 * beat;
      }
    }
    // The extra 1.5 s leaves room for releases and echoes to ring out.
    auto b = bounce(e, std::min(length + 1.5, k_scratch_max_seconds), rate);
    if (!b) return util::fail(b.error());
    out = std::move(b.value());
  }
  // Normalised, unlike recorded audio, so quiet and loud instruments reach the same peak. The
  // scratch mutex is already free here.
  finish(out, rate, level_db, true);
  return out;
}

}  // namespace sounds::preview

namespace sounds {

commands::CmdResult preview_cmd(engine::Engine& engine, const commands::Json& args) {
  namespace s = commands::support;
  auto id = commands::arg_str(args, "id");
  if (!id) return util::fail("missing 'id'");
  auto item = find(engine, *id);
  if (!item) return util::fail(item.error());
  const double level = commands::arg_f64(args, "level_db").value_or(-6.0);
  auto buf = preview::render(engine, *item, level);
  if (!buf) return util::fail(buf.error());
  double rate = 48000;
  {
    const engine::ReadGuard st = engine.read_state();
    rate = st->sample_rate;
  }
  // Peak and duration are measured before the buffer is moved into the slot, which leaves `buf`
  // empty.
  float peak = 0;
  for (float v : buf->left) peak = std::max(peak, std::abs(v));
  for (float v : buf->right) peak = std::max(peak, std::abs(v));
  preview::Preview& slot = engine.shared().preview;
  // Checked after the render, since a count-in may have begun meanwhile; it shares this slot and
  // must not be replaced.
  if (slot.count_in.load(std::memory_order_acquire)) return util::fail("a count-in is running");
  const double seconds = static_cast<double>(buf->left.size()) / rate;
  slot.start(std::make_shared<const preview::Buf>(std::move(buf.value())), false);
  commands::Json out = commands::Json::object();
  out["previewing"] = item->name;
  out["id"] = item->id;
  out["seconds"] = util::rounded(seconds, 2);
  // Silence would give minus infinity, which JSON cannot hold. The floor of 1e-9 equals -180 dB; a
  // peak of 0.5 reports -6.0.
  out["peak_db"] = peak <= 1e-9f ? commands::Json(-180) : util::rounded(20 * std::log10(peak), 1);
  return out;
}

}  // namespace sounds
