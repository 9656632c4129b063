/*
 * Turns a clip and a stretch state into audio the clip can play. An edit starts in clip_for_edit,
 * which flattens a comp and reads the state through stretch_source; the command changes that
 * state, and apply_stretch cleans it, chooses between the bare source, the last render and a new
 * one, and rewrites the clip. The same code serves both passes of a warp edit: a thread-local
 * WarpRenders tells render_stretch and flatten_for_stretch whether to queue work, pick up a
 * finished result or do it at once. Windows travel between these steps in source seconds, so they
 * keep their meaning when the stretched length changes.
 */
#include "engine/commands/stretch_road.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <tuple>

#include "engine/catalog/args.h"
#include "engine/commands/edit.h"
#include "engine/commands/edit_support.h"
#include "engine/engine/engine.h"
#include "engine/engine/lookups.h"
#include "engine/model/ids.h"
#include "engine/stretch/render.h"
#include "engine/stretch/time_map.h"
#include "engine/takes/comp_compile.h"
#include "engine/util/json_number.h"

namespace stretch::cmds {

namespace s = commands::support;
using commands::CmdResult;
using commands::Json;

namespace {

// A missing entry and an entry holding a null pointer both come back as null. The result points
// into state.audio and is owned there, so it must not outlive the entry.
const graph::AudioSource* loaded(const engine::EngineState& state, const std::string& asset) {
  auto it = state.audio.find(asset);
  return it == state.audio.end() || !it->second ? nullptr : it->second.get();
}

// A comp counts as flattened once flat_at is set, even though the takes themselves stay on the
// clip.
bool unflattened(const model::Clip& clip) { return clip.takes && !clip.takes->flat_at; }

constexpr const char* k_dropped_note =
    "some anchors were dropped: they crossed a neighbour or asked for more than 4× / less than 0.25× between "
    "anchors";

// One slot per thread, so a warp edit on one thread does not redirect renders asked for on
// another.
thread_local WarpRenders* t_renders = nullptr;

}  // namespace

WarpRenders* warp_renders() noexcept { return t_renders; }

WarpRendersScope::WarpRendersScope(WarpRenders& renders) noexcept : previous_(t_renders) {
  t_renders = &renders;
}

WarpRendersScope::~WarpRendersScope() { t_renders = previous_; }

util::Result<RenderOutcome> render_stretch(engine::EngineState& state, const Description& d,
                                           std::string_view name) {
  const double rate = state.sample_rate;
  const std::uint64_t key = job_key(d);
  const std::size_t out_frames = out_frames_of(d.length, rate);
  WarpRenders* renders = warp_renders();
  // Non-null only in the first pass of a warp edit. The three cases below follow from it: queue
  // when it is set, look in the cache when there is a WarpRenders without a queue, render at once
  // when there is neither.
  std::vector<Job>* pending =
      renders != nullptr && renders->pending_renders ? &*renders->pending_renders : nullptr;
  std::optional<Rendered> ready;
  if (renders != nullptr && pending == nullptr) {
    // Copied, not moved out: a second clip that asks for the same render in this run takes
    // it too instead of rendering it again under the lock.
    if (auto it = renders->render_cache.find(key); it != renders->render_cache.end()) ready = it->second;
  }
  // Also reached in the second pass when the cache lacks this key; the job is then run here, under
  // the lock, rather than failing.
  if (!ready) {
    const graph::AudioSource* audio = loaded(state, d.source_asset);
    if (audio == nullptr) return util::fail("the clip's source audio is not loaded");
    auto job = make_job(d, audio->channels, rate);
    if (!job) return util::fail(job.error());
    if (pending != nullptr) {
      // Read before the job is moved into the queue, because the placeholder below needs it.
      const std::size_t channels = job->channels.size();
      // Equal jobs are queued once, yet each caller still gets a placeholder asset of its own.
      if (std::none_of(pending->begin(), pending->end(), [&](const Job& j) { return j.key == key; })) {
        pending->push_back(std::move(*job));
      }
      // The placeholder goes into the project's assets but not into state.audio. A later stretch
      // of the same clip in this pass still works, since stretch_source asks for the loaded source
      // asset and not for the loaded render.
      model::Asset placeholder;
      placeholder.id = model::new_id("ast");
      placeholder.name = std::string(name);
      placeholder.channels = static_cast<std::uint32_t>(channels);
      placeholder.sample_rate = rate;
      placeholder.frames = out_frames;
      placeholder.duration = static_cast<double>(out_frames) / rate;
      const std::string id = placeholder.id;
      state.project.assets.insert_or_assign(id, std::move(placeholder));
      return RenderOutcome{id, std::nullopt, d.mode == Mode::auto_ ? Mode::poly : d.mode};
    }
    ready = run_job(*job);
  }
  const double speed = ready->speed;
  const Mode resolved = ready->resolved;
  auto stored =
      engine::store_rendered_audio(state, name, std::move(ready->channels), engine::project_audio_dir(state));
  if (!stored) return util::fail(stored.error());
  return RenderOutcome{*stored, speed, resolved};
}

util::Result<Channels> clip_source_audio(const engine::EngineState& state, const StretchState& st) {
  const graph::AudioSource* audio = loaded(state, st.source_asset);
  if (audio == nullptr) return util::fail("the clip's source audio is not loaded");
  const FrameSpan span = used_frames(st.source_offset, st.source_length, state.sample_rate, audio->frames());
  Channels out;
  for (const auto& ch : audio->channels) {
    const std::size_t upto = std::min(span.end, ch.size());
    // Each cut has the full span length and starts as silence, so a channel shorter than the
    // others is padded with zeros and the channels stay equally long.
    std::vector<float> cut(span.end - span.start, 0.0f);
    if (upto > span.start) {
      std::copy(ch.begin() + static_cast<std::ptrdiff_t>(span.start),
                ch.begin() + static_cast<std::ptrdiff_t>(upto), cut.begin());
    }
    out.push_back(std::move(cut));
  }
  return out;
}

std::vector<float> mono_of(const Channels& channels) {
  return mono_mix(channels, 0, channels.empty() ? 0 : channels.front().size());
}

util::Result<std::string> clip_arg(const Json& args) {
  if (auto id = commands::arg_str(args, "clip")) return *id;
  return util::fail("missing 'clip'");
}

// Does nothing for MIDI clips, clips without takes and comps already flattened, so it can be
// called before each edit. Otherwise it renders the comp, stores it as an asset and makes the clip
// play that asset.
util::Status flatten_for_stretch(engine::EngineState& state, std::string_view clip_id) {
  auto found = engine::clip_by_id_mut(state.project, clip_id);
  if (!found) return util::fail(found.error());
  const model::Clip clip = **found;
  if (clip.kind != model::ClipKind::audio || !unflattened(clip)) return {};
  WarpRenders* renders = warp_renders();
  const std::string key(clip_id);
  std::string asset;
  graph::AudioPtr audio;
  // The second pass has to reuse the first pass's asset id: a render description names its source
  // asset, so a fresh id would describe another source than the one the queued job was made for.
  if (renders != nullptr && renders->comp_cache.count(key) == 1) {
    std::tie(asset, audio) = renders->comp_cache.at(key);
  } else {
    auto channels = takes::plan::render_clip(clip, *clip.takes, state.audio, state.sample_rate);
    if (channels.empty() || channels.front().empty())
      return util::fail("the comp is empty: there is no audio to stretch");
    auto made = std::make_shared<graph::AudioSource>();
    made->channels = std::move(channels);
    made->sample_rate = state.sample_rate;
    asset = model::new_id("ast");
    audio = std::move(made);
    if (renders != nullptr) renders->comp_cache.insert_or_assign(key, std::make_pair(asset, audio));
  }
  // The first pass of a warp edit writes no file; the second writes the comp it kept.
  const bool first_pass = renders != nullptr && renders->pending_renders.has_value();
  const std::filesystem::path folder = engine::project_audio_dir(state);
  if (auto stored = engine::store_audio_as(state, asset, clip.name + " comp", std::move(audio),
                                           first_pass ? nullptr : &folder);
      !stored) {
    return util::fail(stored.error());
  }
  // Looked up afresh because the state was handed out for writing since the first lookup.
  auto again = engine::clip_by_id_mut(state.project, clip_id);
  if (!again) return util::fail(again.error());
  model::Clip& c = **again;
  // The old offset is kept in flat_at, which also marks the comp as flattened, and must be saved
  // before offset is cleared. A clip at offset 1.5 ends with flat_at 1.5 and offset 0, playing the
  // new asset from its beginning.
  c.takes->flat_at = c.offset;
  c.takes->audition.reset();
  c.offset = 0.0;
  c.asset = asset;
  return {};
}

double view_base(const StretchState& st) {
  return st.rendered_asset == st.source_asset ? st.source_offset : 0.0;
}

util::Result<Source> stretch_source(const engine::EngineState& state, const model::Clip& clip) {
  if (clip.kind == model::ClipKind::midi) {
    return util::fail("that is a MIDI clip; this needs an audio clip (MIDI follows the tempo by itself)");
  }
  // The saved state is used only while the clip still plays the asset that state produced and its
  // source is loaded. If the clip's asset was changed since, the state no longer describes it, and
  // the code below treats the present audio as a new source.
  if (clip.stretch && clip.asset && *clip.asset == clip.stretch->rendered_asset &&
      loaded(state, clip.stretch->source_asset) != nullptr && clip.stretch->length >= 0 &&
      clip.stretch->source_length > 0) {
    const StretchState& st = *clip.stretch;
    // The clip's offset and length are first turned into seconds of the stretched result, then
    // src_at takes both ends back to the source. A clip playing a render 8 s long from offset 1
    // for 3 s has t0 = 1 and t1 = 4.
    const double t0 = s::clamp(clip.offset - view_base(st), 0.0, st.length);
    const double t1 = s::clamp(t0 + clip.length, t0, st.length);
    return Source{st, {src_at(st, t0), src_at(st, t1)}};
  }
  if (unflattened(clip)) {
    return util::fail(
        "this clip is a comp of takes; stretch and warp flatten it first (takes_flatten), which they do on "
        "their "
        "own");
  }
  if (!clip.asset) return util::fail("clip has no audio");
  const graph::AudioSource* audio = loaded(state, *clip.asset);
  // Separates a file that is gone, a file that exists but was not loaded, and an asset with no
  // known path, so the message tells the user what can be done.
  if (audio == nullptr) {
    auto it = state.project.assets.find(*clip.asset);
    if (it != state.project.assets.end() && !it->second.path.empty()) {
      std::error_code ec;
      const bool there = std::filesystem::exists(it->second.path, ec);
      if (!there) {
        return util::fail("the audio file for this clip is missing (" + it->second.path +
                          "); relink or re-import it");
      }
      return util::fail("the audio file for this clip could not be read (" + it->second.path + ")");
    }
    return util::fail("audio for this clip is not loaded");
  }
  const double frames = static_cast<double>(audio->frames());
  // The clip may claim more than the audio holds. With a 5 s clip at offset 2 in a 6 s file, 4 s
  // are available; an offset past the end gives 0 and fails the check below.
  const double available = std::max(std::min(clip.length, frames / state.sample_rate - clip.offset), 0.0);
  if (available < 0.02) return util::fail("clip is too short to stretch");
  // Source and rendered asset start out equal, which marks a state with no render; view_base and
  // apply_stretch both test for that.
  StretchState st;
  st.source_asset = *clip.asset;
  st.rendered_asset = *clip.asset;
  st.source_offset = clip.offset;
  st.source_length = available;
  st.length = available;
  return Source{std::move(st), {0.0, available}};
}

commands::CmdResult apply_stretch(engine::EngineState& state, std::string_view clip_id, StretchState st,
                                  std::pair<double, double> window) {
  const double rate = state.sample_rate;
  // The length stays between a quarter and four times the source, so 2 s of source can become 0.5
  // s to 8 s.
  st.length = s::clamp(st.length, 0.25 * st.source_length, 4.0 * st.source_length);
  st.pitch = s::clamp(st.pitch, -24.0, 24.0);
  const std::size_t markers_before = st.markers.size();
  std::vector<Anchor> anchors = clean_anchors(st.markers, st.source_length, st.length);
  st.markers.clear();
  // The first and last anchors are the ends of the material and are not stored as markers. Writing
  // the test as i + 1 < size keeps it from wrapping round on an empty list.
  for (std::size_t i = 1; i + 1 < anchors.size(); ++i)
    st.markers.push_back({anchors[i].first, anchors[i].second});

  auto found = engine::clip_by_id_mut(state.project, clip_id);
  if (!found) return util::fail(found.error());
  // A copy of the clip as it was, used to compare with the old state, for the render's name and to
  // check which asset was playing.
  const model::Clip previous = **found;

  std::optional<double> speed;
  // Plain means the result would equal the source: no pitch change, each anchor at the same time
  // on both axes, and a length within half a frame, about 0.00001 s at 48 kHz.
  const bool plain = std::abs(st.pitch) < 1e-6 &&
                     std::all_of(anchors.begin(), anchors.end(),
                                 [](const Anchor& a) { return std::abs(a.first - a.second) < 1e-6; }) &&
                     std::abs(st.length - st.source_length) < 0.5 / rate;
  auto near = [](double a, double b) { return std::abs(a - b) <= 1e-9; };
  const std::optional<StretchState>& prev = previous.stretch;
  if (plain) {
    st.rendered_asset = st.source_asset;
    st.length = st.source_length;
    if (st.mode == Mode::auto_) st.resolved = Mode::auto_;
  } else if (prev && prev->rendered_asset != prev->source_asset && prev->source_asset == st.source_asset &&
             near(prev->source_offset, st.source_offset) && near(prev->source_length, st.source_length) &&
             near(prev->length, st.length) && near(prev->pitch, st.pitch) && prev->formant == st.formant &&
             prev->markers == st.markers &&
             (prev->mode == st.mode || (st.mode != Mode::auto_ && st.mode == prev->resolved)) &&
             previous.asset && *previous.asset == prev->rendered_asset) {
    // The last render fits because the settings compared above match. Choosing a mode outright
    // also counts as a match when auto had resolved to it: after auto resolved to poly, switching
    // to poly renders nothing new.
    st.rendered_asset = prev->rendered_asset;
    st.resolved = prev->resolved;
  } else {
    auto rendered = render_stretch(state, Description::of(st), previous.name + " stretched");
    // The clip is not written until after this point, so a failed render leaves it playing what it
    // did.
    if (!rendered) return util::fail(rendered.error());
    st.rendered_asset = rendered->asset;
    st.resolved = rendered->resolved;
    speed = rendered->speed;
  }
  // Built again because the plain case may have set the length to the source length. The window,
  // still in source seconds, is then mapped onto the result.
  anchors = clean_anchors(st.markers, st.source_length, st.length);
  const double a = map_time(anchors, false, window.first);
  const double b = map_time(anchors, false, window.second);
  // A clip playing its bare source still keeps the state if it carries markers, tempo following or
  // a chosen mode; otherwise the state is removed below.
  const bool keep = st.rendered_asset != st.source_asset || !st.markers.empty() || st.follow_tempo ||
                    st.mode != Mode::auto_;

  auto again = engine::clip_by_id_mut(state.project, clip_id);
  if (!again) return util::fail(again.error());
  model::Clip& clip = **again;
  // Noted only the first time a clip leaves its source, so further stretches keep pointing at the
  // first audio. With source offset 2 and a window starting at 0.5, the original offset is 2.5.
  if (!clip.original_asset && st.rendered_asset != st.source_asset) {
    clip.original_asset = st.source_asset;
    clip.original_offset = st.source_offset + window.first;
  }
  clip.asset = st.rendered_asset;
  clip.offset = view_base(st) + a;
  // At least one frame long, even if both window ends map to the same time; the fades are then cut
  // to fit.
  clip.length = std::max(b - a, 1.0 / rate);
  clip.fade_in = std::min(clip.fade_in, clip.length);
  clip.fade_out = std::min(clip.fade_out, clip.length);

  Json report = Json::object();
  report["clip"] = std::string(clip_id);
  report["mode"] = std::string(to_string(st.resolved));
  report["ratio"] = st.source_length > 0 ? util::rounded(st.length / st.source_length, 3) : Json(1);
  report["pitch_semitones"] = util::rounded(st.pitch, 3);
  report["warp_markers"] = st.markers.size();
  report["follow_tempo"] = st.follow_tempo;
  report["length"] = util::rounded(clip.length, 3);
  if (speed) report["render_speed_x_realtime"] = util::rounded(*speed, 1);
  if (st.markers.size() != markers_before) {
    report["markers_dropped"] = markers_before - st.markers.size();
    report["note"] = k_dropped_note;
  }
  // Done last, since the move empties st and the report above reads from it.
  if (keep) {
    clip.stretch = std::move(st);
  } else {
    clip.stretch.reset();
  }
  return report;
}

// The handler runs in each pass, so it should ask for the same renders both times; one it asks for
// only in the second is rendered under the lock.
CmdResult warp_edit(engine::Engine& engine, CmdResult (*fn)(engine::EngineState&, const Json&),
                    const Json& args) {
  return commands::edit_warp(engine, [&](engine::EngineState& state) { return fn(state, args); });
}

util::Result<ClipStart> clip_for_reading(const engine::EngineState& state, const Json& args) {
  auto id = clip_arg(args);
  if (!id) return util::fail(id.error());
  auto clip = engine::clip_by_id(state.project, *id);
  if (!clip) return util::fail(clip.error());
  model::Clip copy = **clip;
  auto source = stretch_source(state, copy);
  if (!source) return util::fail(source.error());
  return ClipStart{*id, std::move(copy), std::move(*source)};
}

util::Result<ClipStart> clip_for_edit(engine::EngineState& state, const Json& args) {
  auto id = clip_arg(args);
  if (!id) return util::fail(id.error());
  // Must come before the read, because stretch_source refuses a comp that is not flattened.
  if (auto flat = flatten_for_stretch(state, *id); !flat) return util::fail(flat.error());
  return clip_for_reading(state, args);
}

}  // namespace stretch::cmds
