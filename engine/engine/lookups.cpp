/*
 * Finds clips, devices and clip audio in the project, and stores new audio as assets. Lookups
 * given a plain project search it; most of those given the engine state try its index first and
 * fall back to the search, which also words the error. Storing goes in steps: choose the path,
 * write the file, then register the asset and its loaded audio under one id.
 */
#include "engine/engine/lookups.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <system_error>

#include "engine/engine/engine.h"
#include "engine/engine/track_lookup.h"
#include "engine/media/wav_writer.h"
#include "engine/model/ids.h"
#include "engine/model/project.h"
#include "engine/platform/folders.h"
#include "engine/takes/comp_compile.h"
#include "engine/util/unicode.h"
#include "engine/util/utf8.h"

namespace engine {

// The pair is the track's index, then the clip's index within that track; both hold only until
// tracks or clips are added, removed or moved.
util::Result<std::pair<std::size_t, std::size_t>> clip_place(const model::Project& project,
                                                             std::string_view id) {
  if (auto where = project.find_clip(id)) return *where;
  return util::fail("no clip '" + std::string(id) + "'");
}

// The pointer leads into the track's clip vector, so inserting or erasing clips or tracks can
// leave it dangling.
util::Result<const model::Clip*> clip_by_id(const model::Project& project, std::string_view id) {
  auto where = clip_place(project, id);
  if (!where) return util::fail(where.error());
  return &project.tracks[where->first].clips[where->second];
}

util::Result<model::Clip*> clip_by_id_mut(model::Project& project, std::string_view id) {
  auto found = clip_by_id(project, id);
  if (!found) return util::fail(found.error());
  // Casting const away is sound because `project` came in as a non-const reference.
  return const_cast<model::Clip*>(found.value());
}

// The index names only the track, so the clip's place is found by scanning that track. If the clip
// is not there, the whole project is searched.
util::Result<std::pair<std::size_t, std::size_t>> clip_place(const EngineState& state, std::string_view id) {
  if (const std::optional<std::size_t> at = indexed_clip_track(state.project, state.index, id)) {
    const std::vector<model::Clip>& clips = state.project.tracks[*at].clips;
    for (std::size_t ci = 0; ci < clips.size(); ++ci) {
      if (clips[ci].id == id) return std::pair{*at, ci};
    }
  }
  return clip_place(state.project, id);
}

util::Result<model::Clip*> clip_by_id_mut(EngineState& state, std::string_view id) {
  auto where = clip_place(state, id);
  if (!where) return util::fail(where.error());
  return &state.project.tracks[where->first].clips[where->second];
}

util::Result<ClipAudio> clip_audio(const EngineState& state, std::string_view clip_id) {
  auto found = clip_by_id(state.project, clip_id);
  if (!found) return util::fail(found.error());
  const model::Clip& clip = *found.value();
  if (clip.kind == model::ClipKind::midi) return util::fail("that is a MIDI clip; this needs an audio clip");
  // A take group reads as its comp sounds, without the clip's gain and fades.
  if (clip.takes && !clip.takes->flat_at) {
    ClipAudio out;
    out.channels = takes::plan::render_clip(clip, *clip.takes, state.audio, state.sample_rate);
    // `front()` relies on `render_clip` returning at least one channel.
    out.to = out.channels.front().size();
    // The comp is not a stretch of any one asset, so `source` is a stand-alone object with one
    // empty channel: callers get a non-null pointer and the right rate, but no frames.
    auto empty = std::make_shared<graph::AudioSource>();
    empty->channels.resize(1);
    empty->sample_rate = state.sample_rate;
    out.source = std::move(empty);
    return out;
  }
  if (!clip.asset) return util::fail("clip has no audio");
  auto it = state.audio.find(*clip.asset);
  if (it == state.audio.end() || !it->second) return util::fail("audio for this clip is not loaded");
  return audio_between(it->second, clip.offset, clip.length, state.sample_rate);
}

// Copies the frames between two times in seconds, clamped to the audio. At rate 48000 with 60000
// frames, offset 0.5 and length 1 give from 24000 and to 60000 (72000 clamped), so 36000 frames.
// `audio` must not be null.
ClipAudio audio_between(const graph::AudioPtr& audio, double offset, double length, double rate) {
  const std::uint64_t n = audio->frames();
  // Negative and NaN products count as 0.
  const auto frame = [&](double seconds) {
    const double f = seconds * rate;
    if (!(f > 0)) return std::uint64_t{0};
    // The comparison is made in double before the cast, because converting a value too large for
    // 64 bits, or infinity, is undefined.
    return f >= static_cast<double>(n) ? n : std::min<std::uint64_t>(static_cast<std::uint64_t>(f), n);
  };
  ClipAudio out;
  out.from = frame(offset);
  // A negative length would put the end before the start; this makes it an empty range instead.
  out.to = std::max(out.from, frame(offset + length));
  for (const auto& ch : audio->channels) {
    // Each channel is clamped to its own size, so a shorter one yields a shorter copy and `begin`
    // never passes `end`.
    const std::uint64_t end = std::min<std::uint64_t>(out.to, ch.size());
    const std::uint64_t begin = std::min<std::uint64_t>(out.from, end);
    out.channels.emplace_back(ch.begin() + static_cast<std::ptrdiff_t>(begin),
                              ch.begin() + static_cast<std::ptrdiff_t>(end));
  }
  out.source = audio;
  return out;
}

namespace {

// The device `name` names on the master (`track` null) or on `track`.
util::Result<model::Plugin> plugin_among(const model::Project& project, const model::Track* track,
                                         std::string_view target, std::string_view name) {
  std::vector<const model::Plugin*> devices;
  const model::Plugin* instrument = nullptr;
  if (track == nullptr) {
    for (const model::Plugin& p : project.master.chain) devices.push_back(&p);
  } else {
    const model::Track& t = *track;
    if (t.instrument) {
      instrument = &*t.instrument;
      devices.push_back(instrument);
    }
    if (t.midi_fx) devices.push_back(&*t.midi_fx);
    for (const model::Plugin& p : t.chain) devices.push_back(&p);
  }
  const std::string lowered = util::unicode_lower(name);
  // The word "instrument" goes before any id or name. Where there is no instrument, it is matched
  // like any other text.
  if (lowered == "instrument" && instrument != nullptr) return *instrument;
  // Ids are tried exactly and over the whole list before types and names, so a device named like
  // another's id cannot hide that other one.
  for (const model::Plugin* p : devices) {
    if (p->id == name) return *p;
  }
  for (const model::Plugin* p : devices) {
    if (util::unicode_lower(p->type) == lowered || util::unicode_lower(p->name) == lowered) return *p;
  }
  std::string there;
  for (const model::Plugin* p : devices) there += (there.empty() ? "" : ", ") + p->name + " (" + p->id + ")";
  return util::fail("no plugin '" + std::string(name) + "' on " + std::string(target) + ". There: " + there);
}

}  // namespace

util::Result<model::Plugin> plugin_on(const model::Project& project, std::string_view target,
                                      std::string_view name) {
  // "master" is tested before the track lookup, so a track of that name cannot be reached by it
  // here.
  if (target == "master") return plugin_among(project, nullptr, target, name);
  auto id = find_track(project, target);
  if (!id) return util::fail(id.error());
  // `plugin_among` takes a null track to mean the master, so the id must be one that `find_track`
  // found in this same project.
  return plugin_among(project, project.track(id.value()), target, name);
}

util::Result<model::Plugin> plugin_on(const EngineState& state, std::string_view target,
                                      std::string_view name) {
  if (target != "master") {
    // An index miss is not an error yet: the plain overload below searches again and words the
    // failure.
    if (const std::optional<std::size_t> at = indexed_track(state.project, state.index, target))
      return plugin_among(state.project, &state.project.tracks[*at], target, name);
  }
  return plugin_on(state.project, target, name);
}

// Makes a fresh id, which is returned so that the caller can point a clip at the new asset; on
// failure nothing is registered.
util::Result<std::string> store_rendered_audio(EngineState& state, std::string_view name,
                                               std::vector<std::vector<float>> channels,
                                               const std::filesystem::path& folder) {
  const std::string id = "ast_" + model::random_id(6);
  auto audio = std::make_shared<graph::AudioSource>();
  audio->channels = std::move(channels);
  audio->sample_rate = state.sample_rate;
  if (auto stored = store_audio_as(state, id, name, std::move(audio), &folder); !stored)
    return util::fail(stored.error());
  return id;
}

// The file is written before anything is registered, so a failed write leaves the project and the
// loaded audio as they were. With a null `folder` no file is written and the asset's path stays
// empty.
util::Status store_audio_as(EngineState& state, const std::string& id, std::string_view name,
                            graph::AudioPtr audio, const std::filesystem::path* folder) {
  std::filesystem::path path;
  if (folder != nullptr) {
    path = stored_audio_path(*folder, name, id);
    if (auto written = write_stored_audio(path, audio->channels, state.sample_rate); !written) return written;
  }
  register_stored_audio(state, id, name, std::move(audio), path);
  return {};
}

// The id keeps audio of the same name apart: "Bass 1" with id "ast_x" becomes "Bass_1_ast_x.wav".
std::filesystem::path stored_audio_path(const std::filesystem::path& folder, std::string_view name,
                                        std::string_view id) {
  return folder / (safe_file_stem(name) + "_" + std::string(id) + ".wav");
}

util::Status write_stored_audio(const std::filesystem::path& path,
                                const std::vector<std::vector<float>>& channels, double sample_rate) {
  // The spans only view the channels, which must outlive the write.
  std::vector<std::span<const float>> slices(channels.begin(), channels.end());
  if (auto written = media::write_wav(path, slices, 32, sample_rate); !written) {
    // A file cut short by a failure is of no use to anyone.
    std::error_code ignored;
    // The removal's own error is dropped so that the caller hears why the write failed.
    std::filesystem::remove(path, ignored);
    return util::fail(written.error());
  }
  return {};
}

// An entry already under `id` is replaced in both maps. Length is taken from the first channel:
// 96000 frames at 48000 give a duration of 2.0, and a rate of zero gives 0.
void register_stored_audio(EngineState& state, const std::string& id, std::string_view name,
                           graph::AudioPtr audio, const std::filesystem::path& path) {
  const auto& channels = audio->channels;
  model::Asset asset;
  asset.id = id;
  asset.name = std::string(name);
  // The project file is JSON text: a folder name that is not UTF-8 is stored mended.
  asset.path = util::mended_utf8(path.string());
  asset.channels = static_cast<std::uint32_t>(channels.size());
  asset.sample_rate = state.sample_rate;
  asset.frames = channels.empty() ? 0 : channels.front().size();
  asset.duration = state.sample_rate > 0 ? static_cast<double>(asset.frames) / state.sample_rate : 0.0;
  state.project.assets.insert_or_assign(id, std::move(asset));
  // `audio` is moved last, after `channels`, a reference into it, has been read.
  state.audio.insert_or_assign(id, std::move(audio));
}

// Projects without a path all share the one "_unsaved" folder, where the ids in the file names
// keep them from colliding.
std::filesystem::path project_audio_dir(const EngineState& state) {
  if (state.project.path) return std::filesystem::path(*state.project.path) / "audio";
  return platform::library_dir() / "_unsaved" / "audio";
}

// Replaces each code point other than a letter, digit or '-' with one '_', so separators and dots
// cannot alter the path: "Bass #1" becomes "Bass__1". Letters beyond ASCII keep all their bytes.
// Empty text gives an empty stem.
std::string safe_file_stem(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    // `next_code_point` moves `pos` on, which both ends the loop and marks the bytes to copy.
    const char32_t cp = util::next_code_point(text, pos);
    if (cp == '-' || util::is_letter_or_digit(cp)) {
      out.append(text.substr(start, pos - start));
    } else {
      out += '_';
    }
  }
  return out;
}

}  // namespace engine
