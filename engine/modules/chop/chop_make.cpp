// The chop command: the audio to cut (a track's rendered sound or an audio file), its source
// file in the Chops folder, the style presets, the starter riff, and the two edits that make
// a new Chop or re-cut or restyle one.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <numeric>
#include <system_error>
#include <variant>

#include "engine/catalog/args.h"
#include "engine/catalog/command_spec.h"
#include "engine/commands/edit.h"
#include "engine/commands/track_ref.h"
#include "engine/dsp/chop/source.h"
#include "engine/dsp/param_tables.h"
#include "engine/dsp/registry.h"
#include "engine/dsp/tune/keys.h"
#include "engine/engine/engine.h"
#include "engine/engine/lookups.h"
#include "engine/engine/new_device.h"
#include "engine/media/decode.h"
#include "engine/media/wav_writer.h"
#include "engine/model/ids.h"
#include "engine/model/project.h"
#include "engine/modules/chop/chop_cmds.h"
#include "engine/platform/shellexpand.h"
#include "engine/process/chop_cut.h"
#include "engine/sounds/presets.h"
#include "engine/util/utf8.h"

namespace chop_cmd {
namespace {

namespace fs = std::filesystem;

// Each pair holds the key a caller passes as `style` and the name of the preset row that
// style_preset looks up for it. The comparison is exact and chop lowercases the argument first, so
// a key with a capital letter could never be reached. The order here is also the order in the
// unknown style message.
constexpr std::string_view k_styles[][2] = {
    {"hook", "Pitched Hook"}, {"stutter", "Stutter Chops"}, {"future", "Future Bass Lead"},
    {"pluck", "Vocal Pluck"}, {"wobble", "Wobble Vox"},     {"lofi", "Lo-Fi Chops"},
    {"pads", "Raw Pads"},
};

// The note names follow the numbers riff uses: pads start at pitch 36, called C2 here, and the
// fallback split is 60, called C4. Change them together.
constexpr std::string_view k_created_note =
    "Split keymap: pads from C2 play the cuts and pick the one the keys play; keys from C4 play it as a "
    "melody, in tune (pitch_lock). The starter riff is two bars on the new track: edit or replace it.";

// What source_range hands to the cutter and the file writer. A track source gives two channels,
// left and right; a file gives as many as it decodes to. `rate` belongs to these samples, and
// `name` ends up in the file name, the saved state and the default track name.
struct SourceAudio {
  std::vector<std::vector<float>> channels;
  std::string name;
  double rate = 48000;
  std::optional<double> track_start;  // a track source: the second the range starts at
};

// A finished re-cut, built before the edit starts so that recut has no decoding or slicing to do.
// The slices were measured on the audio that `path` names, so the two must be replaced together.
struct NewCuts {
  std::vector<dsp::chop::Slice> slices;
  std::string from;
  std::string path;
  std::string how;
};

std::optional<double> arg_seconds(const Json& args, std::string_view key) {
  return commands::arg_f64(args, key);
}

// Changes ASCII letters only, so the bytes of a multi-byte UTF-8 character pass through untouched.
std::string lower(std::string_view t) {
  std::string out(t);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Takes one of two routes. Text with a slash that names an existing file is decoded and trimmed;
// anything else is resolved as a track and rendered. Both routes raise a negative start to 0, cap
// the range at 120 seconds and refuse one of 0.1 seconds or less.
util::Result<SourceAudio> source_range(engine::Engine& engine, const Json& args) {
  const auto text = commands::arg_str(args, "source");
  if (!text) return util::fail("missing 'source': the vocal track (or an audio file) to chop");
  std::error_code ec;
  const util::Result<std::string> file = engine::command_path(*text);
  // A bare name such as vocal.wav has no slash and goes to the track lookup even if such a file
  // exists, so a file can't hide a track with the same name.
  if (text->find_first_of("/\\") != std::string::npos && file && fs::is_regular_file(*file, ec)) {
    auto decoded = media::decode(*file);
    if (!decoded) return util::fail(decoded.error());
    if (decoded->channels.empty() || decoded->channels.front().empty())
      return util::fail("that file has no audio");
    const double rate = decoded->sample_rate;
    const double duration = static_cast<double>(decoded->channels.front().size()) / rate;
    const double start = std::max(arg_seconds(args, "start").value_or(0.0), 0.0);
    // The end is held to the file's length first and to the two-minute cap after. With a 300
    // second file, start 30 and no end, this gives 300 and then 150.
    double end = arg_seconds(args, "end") ? std::min(*arg_seconds(args, "end"), duration) : duration;
    end = std::min(end, start + 120.0);
    // Also catches a start past the end of the file, because `end` can't exceed the duration.
    if (end <= start + 0.1) return util::fail("that range of the file is empty");
    SourceAudio out;
    // The bounds are clamped for each channel because only the first one set the duration and
    // another may be shorter. `b` is never below `a`, so the iterator pair stays valid.
    for (const auto& ch : decoded->channels) {
      const std::size_t a = std::min(static_cast<std::size_t>(start * rate), ch.size());
      const std::size_t b = std::clamp(static_cast<std::size_t>(end * rate), a, ch.size());
      out.channels.emplace_back(ch.begin() + static_cast<std::ptrdiff_t>(a),
                                ch.begin() + static_cast<std::ptrdiff_t>(b));
    }
    const std::string stem = fs::path(*text).stem().string();
    // The name later goes into JSON output and saved state, so a stem that UTF-8 mending would
    // alter is replaced by a plain word.
    out.name = util::mended_utf8(stem) == stem ? stem : "Audio";
    out.rate = rate;
    return out;
  }
  std::string id;
  double rate = 48000;
  {
    // The read guard lives only in this block. It has to be gone before the bounce below, which is
    // slow work, so the id and the sample rate are taken out as plain values.
    const auto st = engine.read_state();
    auto found = commands::resolve_track(st->project, *text);
    if (!found) return util::fail(found.error());
    id = *found;
    rate = st->sample_rate;
  }
  // The project is fetched after the guard is released, so the track may have been deleted in
  // between. That is why the id is looked up again and a null track is handled.
  const model::Project project = engine.project();
  const model::Track* track = project.track(id);
  if (track == nullptr) return util::fail("track vanished");
  if (track->kind == model::TrackKind::bus)
    return util::fail("'" + track->name + "' is a bus: chop a track with the vocal on it");
  std::optional<double> first, last;
  // Finds the earliest start and the latest end among the clips that aren't muted. Clips at 4 to 8
  // and 12 to 20 seconds give 4 and 20, with the gap included.
  for (const model::Clip& c : track->clips) {
    if (c.muted) continue;
    first = std::min(first.value_or(c.start), c.start);
    last = std::max(last.value_or(c.start + c.length), c.start + c.length);
  }
  // Runs before start and end are read, so a track with nothing but muted clips fails even when
  // the caller names a range.
  if (!first || *last <= *first) return util::fail("'" + track->name + "' has nothing on it to chop");
  const double start = std::max(arg_seconds(args, "start").value_or(*first), 0.0);
  // Unlike the file route, an explicit end isn't held to the last clip, so the range can run on
  // past it for up to 120 seconds from the start.
  const double end = std::min(arg_seconds(args, "end").value_or(*last), start + 120.0);
  if (end <= start + 0.1) return util::fail("start and end leave nothing to chop");
  auto bounced = engine.bounce(id, start, end);
  if (!bounced) return util::fail(bounced.error());
  SourceAudio out;
  out.channels.push_back(std::move(bounced->left));
  out.channels.push_back(std::move(bounced->right));
  // Gives a name like "Vox 0:04.0-0:12.5". default_track_name relies on the space before the times
  // to cut them off again.
  out.name = track->name + " " + clock_text(start) + "-" + clock_text(end);
  out.rate = rate;
  out.track_start = start;
  return out;
}

// Takes the channels by value because it scales them before writing. The callers pass their own
// buffers and keep them at the original level, so they can cut before or after this call.
util::Result<std::string> write_source(std::vector<std::vector<float>> channels, std::string_view name,
                                       double rate) {
  const fs::path folder = dsp::chop::chops_root();
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return util::fail(fmt::format("cannot make {}: {}", folder.string(), ec.message()));
  // Strips underscores from both ends: "_Vox_1_" becomes "Vox_1". A stem made of nothing else
  // becomes empty, and the file name then starts with "_chop_".
  std::string stem = engine::safe_file_stem(name);
  const std::size_t a = stem.find_first_not_of('_');
  stem = a == std::string::npos ? std::string() : stem.substr(a, stem.find_last_not_of('_') - a + 1);
  // The random part keeps a second chop of the same range from overwriting a file that an earlier
  // Chop still points to.
  const fs::path path = folder / (stem + "_chop_" + model::random_id(6) + ".wav");
  // One peak is taken over all channels, so they share one gain and the stereo balance is kept.
  float peak = 0;
  for (const auto& ch : channels)
    for (float v : ch) peak = std::max(peak, std::abs(v));
  // Brings the peak to 0.89: a peak of 0.5 gives a gain of 1.78. Near-silent audio is left as it
  // is, which avoids dividing by zero and blowing up noise.
  if (peak > 0.00001f) {
    const float gain = 0.89f / peak;
    for (auto& ch : channels)
      for (float& v : ch) v *= gain;
  }
  // The spans only borrow the samples, so `channels` must not be resized or moved before the write
  // is done.
  std::vector<std::span<const float>> spans(channels.begin(), channels.end());
  if (auto st = media::write_wav(path, spans, 24, rate); !st) return util::fail(st.error());
  // Loading the new file here turns an unreadable source into an error before any edit touches the
  // project.
  if (auto loaded = dsp::chop::engine::load_source(path.string()); !loaded) return util::fail(loaded.error());
  return util::mended_utf8(path.string());
}

// Slices are found on one mono mix, so all channels share the same cut points. An empty result
// means nothing could be cut, and callers must handle it.
std::vector<dsp::chop::Slice> cut(const std::vector<std::vector<float>>& channels, const dsp::chop::How& how,
                                  std::size_t wanted, double rate) {
  const std::vector<float> mono = mono_mix(channels);
  return dsp::chop::slice_audio(mono, how, wanted, static_cast<float>(rate));
}

// Inside the edit wrapper: the new Chop on a new instrument track, with the riff.
CmdResult create(engine::EngineState& st, const std::optional<std::string>& style,
                 const dsp::chop::State& state, const std::string& name, bool with_riff, double riff_at) {
  // A new Chop without a style gets hook. In recut a missing style means something else: the
  // parameters stay as they are.
  auto params = style_preset(style.value_or("hook"));
  if (!params) return util::fail(params.error());
  auto made = engine::builtin_plugin(st, "chop", *params);
  if (!made) return util::fail(made.error());
  model::Plugin device = std::move(made->record);
  device.state = dsp::chop::State::encode(state);
  model::Project& project = st.project;
  model::Track track = model::Track::new_(model::TrackKind::instrument, name, project.tracks.size());
  // Copied, not moved, because describe still needs the device further down.
  track.instrument = device;
  if (with_riff) {
    const auto [root, scale] = dsp::tune::resolve_key({}, project.key, project.scale);
    const auto it = device.params.find("split");
    // Reads the split the preset really set, so the riff's melody lands on the keys and not on the
    // pads. The value is capped at 255 before the cast, and 60 stands in when the preset has none.
    const int split = it != device.params.end() ? static_cast<int>(std::min(it->second, 255.0)) : 60;
    std::vector<model::Note> notes = riff(state, split, root, scale);
    if (!notes.empty()) {
      // Two bars in seconds. At 120 bpm in 4/4 this is 0.5 * 4 * 4 / 4 * 2 = 4 seconds.
      const double length = 60.0 / project.bpm * project.time_sig.first * 4.0 / project.time_sig.second * 2.0;
      track.clips.push_back(model::Clip::midi("Chop riff", std::move(notes), riff_at, length));
    }
  }
  // The id is copied out now because the track is moved into the project on the next line.
  const std::string track_id = track.id;
  project.tracks.push_back(std::move(track));
  Json out = describe(device);
  out["created"] = true;
  out["track"] = track_id;
  out["track_name"] = name;
  out["cuts"] = commands::slices_json(state.slices, 0);
  // JSON has no infinity or NaN, so a position that isn't finite is reported as null, the same as
  // no riff.
  out["riff_at_s"] = with_riff && std::isfinite(riff_at) ? Json(riff_at) : Json(nullptr);
  out["note"] = k_created_note;
  return out;
}

// Inside the edit wrapper: re-cut and/or restyle the Chop on the target.
CmdResult recut(engine::EngineState& st, const std::string& target, const std::optional<std::string>& style,
                const std::optional<NewCuts>& cuts) {
  // The target is resolved again inside the edit, as the project may have changed since chop read
  // it.
  auto found = chop_of_track(st.project, target);
  if (!found) return util::fail(found.error());
  auto& [id, device] = *found;
  // A style replaces the whole parameter map, so knobs set by hand are lost. A plain re-cut skips
  // this and keeps them.
  if (style) {
    auto params = style_preset(*style);
    if (!params) return util::fail(params.error());
    device.params = std::move(*params);
  }
  if (cuts) {
    if (cuts->slices.empty()) return util::fail("found nothing to cut in that audio (silent?)");
    // Starts from an empty state so that nothing from the old cuts survives beside the new ones.
    dsp::chop::State state;
    state.from = cuts->from;
    state.how = cuts->how;
    state.slices = cuts->slices;
    state.source = cuts->path;
    store_state(device, state);
  }
  model::Track* track = st.project.track_mut(id);
  if (track == nullptr) return util::fail("track vanished");
  track->instrument = device;
  Json out = describe(device);
  out["created"] = false;
  return out;
}

// Ranks cuts for the riff. A span of 0.3 with a pitch weighs 0.6 and so beats an unpitched span of
// 0.5, which favours sung cuts over longer noise.
double cut_weight(const dsp::chop::Slice& s) { return (s.e - s.s) * (s.pitch ? 2.0 : 1.0); }

// The offsets 0 to 23 above the root that lie in the tuning scale `scale` (0 major to 12 melodic
// minor); none for any other index.
std::vector<int> scale_steps(int scale) {
  std::vector<int> out;
  if (scale < 0 || scale > 12) return out;
  std::array<bool, 12> marked{};
  // The remainder keeps the index inside the twelve flags and folds a step written above the
  // octave back into it.
  for (std::uint8_t pc : dsp::tune::SCALES[static_cast<std::size_t>(scale)].steps) marked[pc % 12] = true;
  // Two octaves let riff ask for step 5 even in a five-note scale. Major gives 0, 2, 4, 5, 7, 9,
  // 11, then 12, 14 and so on.
  for (int o = 0; o < 24; ++o)
    if (marked[static_cast<std::size_t>(o % 12)]) out.push_back(o);
  return out;
}

}  // namespace

// Expects a key already in lower case. An unknown one fails with the full list of keys, which chop
// uses to check the style before any slow work.
util::Result<dsp::ParamMap> style_preset(std::string_view style) {
  for (const auto& [key, preset] : k_styles) {
    if (key != style) continue;
    const sounds::FxPreset* row = sounds::fx_preset("chop", preset);
    if (row == nullptr) return util::fail("style preset missing");
    // The defaults go in first and the preset's values on top, so a parameter the preset doesn't
    // mention gets its default and never a leftover from the previous sound.
    dsp::ParamMap out = dsp::spec_defaults(dsp::tables::chop_params);
    for (const auto& [name, value] : row->values) out.insert_or_assign(std::string(name), value);
    return out;
  }
  std::string names;
  for (const auto& [key, preset] : k_styles) names += (names.empty() ? "" : ", ") + std::string(key);
  return util::fail("unknown style '" + std::string(style) + "': " + names);
}

// Averages the first two channels over the shorter length and ignores further ones. Halving the
// sum keeps the mix within the range of its inputs: 0.8 and 0.4 give 0.6.
std::vector<float> mono_mix(const std::vector<std::vector<float>>& channels) {
  if (channels.empty()) return {};
  if (channels.size() == 1) return channels.front();
  const std::size_t n = std::min(channels[0].size(), channels[1].size());
  std::vector<float> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = (channels[0][i] + channels[1][i]) / 2.0f;
  return out;
}

std::string clock_text(double seconds) {
  // Rounded to the tenth first, so 59.96 s reads 1:00.0 and never 0:60.0.
  const double tenths = std::round(seconds * 10.0);
  // Works in whole tenths: 75.26 seconds is 753 tenths, so 1 minute and 153 left over, printed as
  // 1:15.3. Hours aren't split off, so 3600 seconds reads 60:00.0.
  const auto minutes = static_cast<long>(std::floor(tenths / 600.0));
  return fmt::format("{}:{:04.1f}", minutes, (tenths - static_cast<double>(minutes) * 600.0) / 10.0);
}

// Keeps the text before the first space: "Vox 0:04.0-0:12.5" gives "Vox Chops". With no space the
// whole name is kept.
std::string default_track_name(std::string_view source) {
  return std::string(source.substr(0, source.find(' '))) + " Chops";
}

// Bar one plays pads from pitch 36 up, using the heaviest cuts. Bar two strikes one pad and then
// plays a tune on the keys above the split. No slices means no notes, and create then adds no
// clip.
std::vector<model::Note> riff(const dsp::chop::State& state, int split, int root, int scale) {
  const std::size_t n = state.slices.size();
  std::vector<model::Note> out;
  if (n == 0) return out;
  std::vector<std::size_t> ranked(n);
  std::iota(ranked.begin(), ranked.end(), 0);
  // `ranked` holds slice indices, heaviest first, so 36 plus an entry is that slice's pad. The
  // stable sort leaves equal weights in slice order, which makes the riff the same on every run
  // with the same cuts.
  std::stable_sort(ranked.begin(), ranked.end(), [&](std::size_t a, std::size_t b) {
    return cut_weight(state.slices[a]) > cut_weight(state.slices[b]);
  });
  const auto note = [](double start, double length, int pitch, int velocity) {
    model::Note m;
    m.start = start;
    m.length = length;
    // A high split plus a scale step can pass 127, so the pitch is clamped before the narrowing
    // cast. The velocities are constants that already fit.
    m.pitch = static_cast<std::uint8_t>(std::clamp(pitch, 0, 127));
    m.velocity = static_cast<std::uint8_t>(velocity);
    return m;
  };
  // Each row is start, length and rank, with the times in quarters of a beat. {3, 1, 1} starts at
  // 0.75 and plays the second heaviest cut.
  static constexpr int k_bar1[][3] = {{0, 2, 0},  {3, 1, 1},  {6, 2, 0}, {8, 1, 2},
                                      {10, 2, 1}, {12, 1, 3}, {14, 2, 2}};
  for (const auto& [start, length, r] : k_bar1) {
    // The 0.02 taken off leaves a gap before the next note. The rank wraps at the number of
    // slices, so with two cuts rank 2 plays the heaviest again. Starts on a whole beat get
    // velocity 115.
    out.push_back(note(start / 4.0, length / 4.0 - 0.02,
                       36 + static_cast<int>(ranked[static_cast<std::size_t>(r) % n]),
                       start % 4 == 0 ? 115 : 95));
  }
  const std::vector<int> steps = scale_steps(scale);
  // A step past the end of the list falls back to the root, so an unknown scale index plays the
  // tune on one pitch instead of reading out of bounds.
  const auto step = [&](std::size_t k) { return k < steps.size() ? steps[k] : 0; };
  // The first pitch at or above the split that has the root's pitch class. Split 60 and root 9
  // give -51 % 12 = -3, then 9, so 69. The added 12 is needed because the C++ remainder can be
  // negative.
  const int g = split + (((root - split) % 12) + 12) % 12;
  // This pad must sound before the tune, because it picks the cut that the keys then play. In C
  // major with split 60 the tune is 64, 60, 67, 69, 67.
  out.push_back(note(4.0, 0.23, 36 + static_cast<int>(ranked[0]), 100));
  out.push_back(note(4.75, 0.73, g + step(2), 100));
  out.push_back(note(5.5, 0.48, g + step(0), 100));
  out.push_back(note(6.0, 0.73, g + step(4), 100));
  out.push_back(note(6.75, 0.73, g + step(5), 100));
  out.push_back(note(7.5, 0.48, g + step(4), 100));
  return out;
}

// Checks the arguments, renders or decodes, cuts and writes the file, and only then enters a
// single edit. Keep slow or failing work ahead of that edit.
CmdResult chop(engine::Engine& engine, const Json& args) {
  std::optional<std::string> style;
  if (const auto s = commands::arg_str(args, "style")) {
    style = lower(*s);
    if (auto p = style_preset(*style); !p) return util::fail(p.error());
  }
  std::size_t wanted = 16;
  if (args.is_object() && args.contains("slices")) {
    const Json& v = args["slices"];
    // Fractions, negative numbers and other types keep the default of 16. Accepted values are
    // clamped, so 0 becomes 1 and 500 becomes 48.
    if (v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0))
      wanted = static_cast<std::size_t>(std::clamp<std::uint64_t>(v.get<std::uint64_t>(), 1, 48));
  }
  const double bpm = engine.project().bpm;
  dsp::chop::How how = dsp::chop::Notes{};
  std::string how_name = "notes";
  if (const auto h = commands::arg_str(args, "how")) {
    if (*h == "note" || *h == "notes" || *h == "syllables") {
    } else if (*h == "onsets" || *h == "transient" || *h == "transients") {
      how = dsp::chop::Transients{};
      how_name = "transients";
    } else if (*h == "grid") {
      // The cut length is in beats, which is why the tempo goes along: 0.5 beats at 120 bpm is a
      // quarter of a second.
      how = dsp::chop::Grid{commands::arg_f64(args, "grid").value_or(0.5), bpm};
      how_name = "grid";
    } else {
      return util::fail("unknown how '" + *h + "': notes, transients, grid");
    }
  }
  if (const auto target = commands::arg_str(args, "target")) {
    std::optional<std::string> old_path;
    std::string old_from;
    {
      // Only the old path and label are copied out under the guard. The decoding and cutting below
      // run after it is released.
      const auto st = engine.read_state();
      auto found = chop_of_track(st->project, *target);
      if (!found) return util::fail(found.error());
      const dsp::chop::State state = dsp::chop::State::parse(found->second.state);
      old_path = state.source;
      old_from = state.from;
    }
    std::optional<NewCuts> cuts;
    // A style alone isn't listed, so restyling leaves the slices and the source file as they are.
    // Start and end matter only together with a source.
    const bool new_cut =
        args.contains("source") || args.contains("how") || args.contains("slices") || args.contains("grid");
    if (new_cut) {
      NewCuts made;
      made.how = how_name;
      if (args.contains("source")) {
        auto src = source_range(engine, args);
        if (!src) return util::fail(src.error());
        auto path = write_source(src->channels, src->name, src->rate);
        if (!path) return util::fail(path.error());
        made.slices = cut(src->channels, how, wanted, src->rate);
        made.from = src->name;
        made.path = *path;
      } else {
        if (!old_path) return util::fail("this Chop has no source to re-cut");
        // Re-cutting decodes the file the Chop already points to and keeps its path and label, so
        // no second copy is written.
        auto decoded = media::decode(*old_path);
        if (!decoded) return util::fail(decoded.error());
        made.slices = cut(decoded->channels, how, wanted, decoded->sample_rate);
        made.from = old_from;
        made.path = *old_path;
      }
      cuts = std::move(made);
    }
    return commands::edit(engine, [&](engine::EngineState& st) { return recut(st, *target, style, cuts); });
  }
  auto src = source_range(engine, args);
  if (!src) return util::fail(src.error());
  // Cutting comes before writing here, so silent audio fails without leaving a file in the folder.
  std::vector<dsp::chop::Slice> slices = cut(src->channels, how, wanted, src->rate);
  if (slices.empty()) return util::fail("found nothing to cut in that audio (silent?)");
  auto path = write_source(src->channels, src->name, src->rate);
  if (!path) return util::fail(path.error());
  dsp::chop::State state;
  state.from = src->name;
  state.how = how_name;
  state.slices = std::move(slices);
  state.source = *path;
  const std::string name = commands::arg_str(args, "name").value_or(default_track_name(src->name));
  const bool with_riff = commands::arg_bool(args, "riff").value_or(true);
  // The riff starts where the cut range started on the timeline, or at 0 for a file. An explicit
  // `at` wins, with negative values raised to 0.
  double at = src->track_start.value_or(0.0);
  if (const auto a = commands::arg_f64(args, "at")) at = std::max(*a, 0.0);
  return commands::edit(
      engine, [&](engine::EngineState& st) { return create(st, style, state, name, with_riff, at); });
}

// The defaults and limits in these texts are written by hand, while the real ones sit in chop and
// source_range, so change both. chop also accepts spellings the `how` list leaves out, such as
// onsets and syllables.
commands::Command chop_record() {
  return {
      .spec = commands::schema_object(
          "chop",
          "Turn a vocal (or any recording) into Chop, the playable vocal chop instrument, in one undo step: "
          "\"chop up the hook\", \"future bass vocal chops from bars 9 to 17\". Cuts the audio of `source` "
          "(a track, between start and end seconds, default the whole track up to 2 minutes; or a WAV/AIFF "
          "file) into slices by sung note (default), transient or grid, and puts a Chop on a new instrument "
          "track with a starter riff. Played in split mode: pads from C2 pick and play a cut, keys from C4 "
          "play that cut as a melody (pitch_lock: the key pressed is the note heard). With `target` naming a "
          "track that already has a Chop it re-cuts it (how, slices) or restyles it instead. Fine control: "
          "fx_set on the Chop (stutter, glide_ms, mono, filter, wobble, drive, crush, squash, comp, delay, "
          "reverb ...), chop_slice for single cuts.",
          props({
              {"source",
               prop("string",
                    "Track id or name to cut from (its sound with its effects), or a path to an audio file")},
              {"target",
               prop("string",
                    "A track that already has a Chop: re-cut or restyle it instead of making a new one")},
              {"start", prop("number",
                             "Seconds into the song (a track source) where the audio to cut starts; default "
                             "the track's first clip")},
              {"end", prop("number",
                           "Seconds where it ends; default the track's last clip end, at most 2 minutes "
                           "after start")},
              {"how", choice("notes (default): each sung note with its consonant is a cut, the musical "
                             "choice for sung vocals. transients: cut at every attack, for rap, spoken "
                             "words, drums. grid: equal cuts of `grid` beats",
                             {"notes", "transients", "grid"})},
              {"grid",
               prop("number", "Beats per cut for how grid (0.25 = 1/16, 0.5 = 1/8, 1 = 1/4). Default 0.5")},
              {"slices",
               prop("integer", "Most cuts to keep (the longest and loudest win), 1 to 48. Default 16")},
              {"style",
               choice(
                   "A starting sound: hook (clean, pitched, a touch of delay and room: the pop vocal chop, "
                   "default), stutter (1/16 retrigger, squashed and driven: the dubstep/brostep chop), "
                   "future (mono glide lead, wide, big reverb: future bass), pluck (short one-shots with "
                   "ping-pong delay: tropical / melodic house), wobble (low-pass with a 1/8 wobble, crushed: "
                   "growly), lofi (crushed, dark, loose), pads (raw cuts, no effects)",
                   {"hook", "stutter", "future", "pluck", "wobble", "lofi", "pads"})},
              {"name", prop("string", "Name of the new track (default \"<source> Chops\")")},
              {"riff", prop("boolean",
                            "Write a starter 2-bar riff from the cuts on the new track (default true for a "
                            "new Chop)")},
              {"at",
               prop(
                   "number",
                   "Seconds on the timeline where the starter riff goes (default the source's start, or 0)")},
          }),
          {}, false),
      .handler = &commands::call<&chop>};
}

}  // namespace chop_cmd
