/*
 * Picks the tracks and buses that become stems, renders each from a cut-down project of its own
 * and writes one file per stem. run_stems keeps two copies with the same track order: `reference`
 * has the original mute and solo flags and serves the choice and the tail, while `stems` has solo
 * folded into mute and feeds stem_project. A Stem's index is therefore valid in both. An automatic
 * tail is measured once on the whole mix, so all stems get the same length before they are
 * rendered in turn.
 */
#include "engine/export/stems.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/commands/click_track_cmds.h"
#include "engine/dsp/registry.h"
#include "engine/export/audio_file.h"
#include "engine/export/job.h"
#include "engine/graph/cue.h"
#include "engine/util/utf8.h"

namespace export_ {

namespace {

using nlohmann::json;

bool is_bus(const model::Track& t) { return t.kind == model::TrackKind::bus; }

bool feeds(const model::Track& t, const std::string& bus) {
  return t.output == bus ||
         std::any_of(t.sends.begin(), t.sends.end(), [&](const model::TrackSend& s) { return s.bus == bus; });
}

// A click track counts as filled even without clips. A bus counts only if a track with clips feeds
// it directly, by output or send; another bus feeding it is not enough.
bool has_content(const model::Project& p, const model::Track& t) {
  if (!is_bus(t)) return commands::timeline_cmds::is_click_track(t) || !t.clips.empty();
  return std::any_of(p.tracks.begin(), p.tracks.end(),
                     [&](const model::Track& o) { return !is_bus(o) && !o.clips.empty() && feeds(o, t.id); });
}

bool is_track_id(const model::Project& p, const std::string& id) {
  return std::any_of(p.tracks.begin(), p.tracks.end(), [&](const model::Track& t) { return t.id == id; });
}

std::string two_digits(std::size_t n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02zu", n);
  return buf;
}

}  // namespace

std::string_view stem_kind_text(StemKind kind) {
  switch (kind) {
    case StemKind::Track:
      return "track with its bus and sends";
    case StemKind::Direct:
      return "track, direct to master (sends are in the bus stems)";
    default:
      return "bus";
  }
}

// Such a bus reacts to the sum of its input, so tracks sent through it one at a time do not add up
// to the bus as a whole. External plugins always count, because only built-in types can be asked
// for the flag; bypassed devices never do.
bool is_dynamic_bus(const model::Track& track) {
  if (!is_bus(track)) return false;
  return std::any_of(track.chain.begin(), track.chain.end(), [](const model::Plugin& d) {
    if (d.bypass) return false;
    if (d.kind == model::PluginKind::external) return true;
    return dsp::builtin_has(d.type, dsp::k_dynamics);
  });
}

std::vector<std::string> buses_with_dynamics(const model::Project& project) {
  std::vector<std::string> names;
  for (const auto& t : project.tracks)
    if (is_dynamic_bus(t)) names.push_back(t.name);
  return names;
}

model::Project stem_project(const model::Project& stems, const Stem& stem) {
  model::Project p = stems;
  // A muted bus that takes the output of tracks needed only for their sends or as a sidechain key.
  // It joins the project at the end, and only if something is routed to it.
  model::Track sink = model::Track::new_(model::TrackKind::bus, "sink", p.tracks.size());
  sink.mute = true;
  const model::Track& own = p.tracks.at(stem.index);
  const std::string id = own.id;

  std::vector<model::Track> kept;
  for (const model::Track& t : p.tracks) {
    switch (stem.kind) {
      case StemKind::Track:
        // Every bus stays but no other track does, so what comes out of the buses derives from
        // this track alone.
        if (t.id == id || is_bus(t)) kept.push_back(t);
        break;
      case StemKind::Direct:
        if (t.id == id) {
          kept.push_back(t);
          // The bus stems already contain what these sends deliver; keeping them would count it
          // twice in the sum.
          kept.back().sends.clear();
        }
        break;
      case StemKind::Bus:
        if (t.id == id) {
          kept.push_back(t);
        } else if (!is_bus(t) && feeds(t, id)) {
          model::Track copy = t;
          // Only the part that reaches this bus may sound. A vocal that plays to the master and
          // sends to a reverb bus keeps that send in the reverb's stem, while its dry output goes
          // to the sink.
          std::erase_if(copy.sends, [&](const model::TrackSend& s) { return s.bus != id; });
          if (copy.output != id) copy.output = sink.id;
          kept.push_back(std::move(copy));
        }
        break;
    }
  }
  for (model::Track& t : kept) {
    if (t.id != id) continue;
    // A track asked for by name is heard even if it is muted in the project.
    if (stem.named) t.mute = false;
    // A cue output is not part of the mix, so the stem would miss the track without this.
    if (graph::cue::route(t.output)) t.output = "master";
  }

  // Tracks that key a sidechain of a kept device come along, unheard.
  std::set<std::string> present;
  for (const auto& t : kept) present.insert(t.id);
  std::vector<std::string> added;
  const auto stems_track = [&](const std::string& tid) -> const model::Track* { return stems.track(tid); };
  // Repeats until nothing new turns up, because a key source can have a sidechain of its own, and
  // a bus used as a key needs the tracks that feed it. Each id enters `present` once, so circular
  // sidechains end too.
  for (bool grew = true; grew;) {
    grew = false;
    std::vector<std::string> sources;
    const auto scan = [&](const model::Track& t) {
      for (const auto& d : t.chain)
        if (d.sidechain && !d.sidechain->source.empty()) sources.push_back(d.sidechain->source);
    };
    for (const auto& t : kept) scan(t);
    for (const auto& tid : added)
      if (const model::Track* t = stems_track(tid)) scan(*t);
    for (const auto& src : sources) {
      if (stems_track(src) && present.insert(src).second) {
        added.push_back(src);
        grew = true;
      }
    }
    // Goes by index because the loop body appends to `added`, which could invalidate iterators.
    for (std::size_t i = 0; i < added.size(); ++i) {
      const model::Track* bus = stems_track(added[i]);
      if (!bus || !is_bus(*bus)) continue;
      for (const auto& t : stems.tracks) {
        if (!is_bus(t) && feeds(t, bus->id) && present.insert(t.id).second) {
          added.push_back(t.id);
          grew = true;
        }
      }
    }
  }
  // Collected before any copy is made, since a track can stand in `added` ahead of the bus it
  // feeds.
  std::set<std::string> added_buses;
  for (const auto& tid : added)
    if (const model::Track* t = stems_track(tid); t && is_bus(*t)) added_buses.insert(tid);
  for (const auto& tid : added) {
    model::Track copy = *stems_track(tid);
    if (is_bus(copy)) {
      copy.mute = true;
    } else {
      // An added track may reach only added buses, which are muted below the same way as the sink;
      // any other route would let it be heard in the stem.
      if (added_buses.count(copy.output) == 0) copy.output = sink.id;
      std::erase_if(copy.sends, [&](const model::TrackSend& s) { return added_buses.count(s.bus) == 0; });
    }
    kept.push_back(std::move(copy));
  }

  const auto position = [&](const model::Track& t) {
    for (std::size_t i = 0; i < stems.tracks.size(); ++i)
      if (stems.tracks[i].id == t.id) return i;
    return stems.tracks.size();
  };
  // Puts the tracks back in project order, as they were gathered in a different one. The sink
  // follows after the sort, having no place in that order.
  std::stable_sort(kept.begin(), kept.end(),
                   [&](const model::Track& a, const model::Track& b) { return position(a) < position(b); });
  const bool sink_used =
      std::any_of(kept.begin(), kept.end(), [&](const model::Track& t) { return t.output == sink.id; });
  if (sink_used) kept.push_back(std::move(sink));
  p.tracks = std::move(kept);
  return p;
}

util::Result<json> run_stems(const RunFront& front, Job& job, const StemsKind& request, double start_seconds,
                             double end_seconds) {
  ExportSession& session = front.session;
  const double rate = session.sample_rate;

  model::Project stems = front.base;
  // Done before `reference` is copied, so the tail is measured with the same master state the
  // stems are rendered with.
  if (!request.master) strip_master(stems);
  const model::Project reference = stems;
  const bool any_solo =
      std::any_of(stems.tracks.begin(), stems.tracks.end(), [](const model::Track& t) { return t.solo; });
  for (auto& t : stems.tracks) {
    // With A soloed and B not, B becomes muted and both lose solo. A solo flag left in place could
    // silence the stem of another track. Buses stay audible, or the soloed track would lose its
    // path through them.
    const bool audible = !t.mute && (!any_solo || t.solo || is_bus(t));
    t.mute = !audible;
    t.solo = false;
  }

  std::vector<Stem> chosen;
  json skipped = json::array();
  const auto skip = [&](const model::Track& t, const char* why) {
    skipped.push_back({{"track", t.name}, {"why", why}});
  };
  for (std::size_t i = 0; i < reference.tracks.size(); ++i) {
    const model::Track& t = reference.tracks[i];
    const StemKind kind = is_bus(t)                            ? StemKind::Bus
                          : request.split == StemSplit::Tracks ? StemKind::Track
                                                               : StemKind::Direct;
    const bool content = has_content(reference, t);
    // A list of tracks bypasses the click, cue and mute tests below; only a lack of content still
    // skips one. The stems come in project order, not in the order of the list.
    if (request.tracks) {
      if (std::find(request.tracks->begin(), request.tracks->end(), t.id) == request.tracks->end()) continue;
      if (!content) {
        skip(t, is_bus(t) ? "nothing is routed to it" : "no clips");
        continue;
      }
      chosen.push_back({i, t.id, kind, true});
      continue;
    }
    if (commands::timeline_cmds::is_click_track(t) && !is_bus(t)) {
      if (!request.click) {
        skip(t, "click track (pass click: true to export it as a stem)");
      } else {
        chosen.push_back({i, t.id, kind, true});
      }
      continue;
    }
    if (graph::cue::route(t.output)) {
      skip(t, "monitor-only output (name it in `tracks` to export it anyway)");
      continue;
    }
    // Not reported as skipped, because the sound of the buses is already inside the track stems.
    if (request.split == StemSplit::Tracks && is_bus(t)) continue;
    // A track that plays into a bus is part of that bus's stem. An output id that matches no track
    // does not count, so such a track gets its own stem.
    if (request.split == StemSplit::Buses && !is_bus(t) && t.output != "master" &&
        is_track_id(reference, t.output))
      continue;
    if (!content) {
      skip(t, is_bus(t) ? "nothing is routed to it" : "no clips");
      continue;
    }
    // Tested on the original flags; in `stems` solo is already gone.
    if (t.mute || (any_solo && !t.solo && !is_bus(t))) {
      skip(t, "muted (name it in `tracks` to export it anyway)");
      continue;
    }
    chosen.push_back({i, t.id, kind, false});
  }
  if (chosen.empty()) return util::fail("there is nothing to export as stems (no audible tracks with clips)");

  std::uint64_t extra = front.span.extra_frames;
  if (front.span.auto_tail) {
    job.set_stage("Measuring the tail", 0.0f);
    // Renders at most the last 12 seconds of the range, 576000 frames at 48 kHz, to bring reverbs
    // and echoes up before the tail.
    const std::uint64_t m =
        std::min(static_cast<std::uint64_t>(std::floor(12.0 * rate)), front.span.range_frames);
    RenderSpan measure{true, front.span.threshold, m, front.span.extra_frames};
    auto tail = render_pass(session, reference, front.start_frame + front.span.range_frames - m, measure, job,
                            0.0f, 0.03f);
    if (!tail) return util::fail(tail.error());
    // What exceeds the measured part is the tail: 600000 frames with m at 576000 leave 24000, half
    // a second at 48 kHz.
    extra = tail->left.size() > m ? tail->left.size() - m : 0;
  }
  const RenderSpan fixed{false, front.span.threshold, front.span.range_frames, extra};

  json files = json::array();
  const std::size_t n = chosen.size();
  const std::filesystem::path folder(request.folder);
  for (std::size_t j = 0; j < n; ++j) {
    const Stem& stem = chosen[j];
    const model::Track& track = reference.tracks[stem.index];
    // The number is the track's place in the project, not a running count, so a track keeps it
    // whatever else is exported, and tracks of the same name get separate files.
    const std::string path =
        (folder / (request.prefix + two_digits(stem.index + 1) + " " + sanitize(track.name) + "." +
                   std::string(format_name(request.encoding.format))))
            .string();
    // The first 3% belong to the measuring. With two stems the first one spans 0.03 to 0.515, and
    // its rendering takes 85% of that, up to about 0.44; writing the file fills the rest.
    const float p = 0.03f + 0.97f * static_cast<float>(j) / static_cast<float>(n);
    const float q = 0.03f + 0.97f * static_cast<float>(j + 1) / static_cast<float>(n);
    job.set_stage("Rendering " + track.name + " (" + std::to_string(j + 1) + " of " + std::to_string(n) + ")",
                  p);
    const model::Project project = stem_project(stems, stem);
    auto audio = render_pass(session, project, front.start_frame, fixed, job, p, p + (q - p) * 0.85f);
    if (!audio) return util::fail(audio.error());
    auto written = write_audio_file(path, std::move(audio->left), std::move(audio->right), request.encoding,
                                    false, rate);
    if (!written) return util::fail(written.error());
    job.record_file(path);
    for (const std::string& folder : written->made_folders) job.record_file(folder);
    json report = file_report(*written, request.encoding, rate);
    report["track"] = track.name;
    report["track_id"] = track.id;
    report["kind"] = std::string(stem_kind_text(stem.kind));
    files.push_back(std::move(report));
  }

  json sum;
  const std::vector<std::string> dynamic = buses_with_dynamics(reference);
  // Only these stems pass a bus one track at a time. A bus stem processes its whole input at once,
  // so its dynamics do not spoil the sum.
  const bool any_track_kind =
      std::any_of(chosen.begin(), chosen.end(), [](const Stem& s) { return s.kind == StemKind::Track; });
  if (request.master) {
    sum = {{"sums_to_mix", false},
           {"note",
            "the stems went through the master chain separately, so they do not add up to the mastered mix"}};
  } else if (request.tracks) {
    // Null means undecided: whether a selection adds up depends on what was left out.
    sum = {{"sums_to_mix", nullptr}, {"note", "a selection of tracks"}};
  } else if (any_track_kind && !dynamic.empty()) {
    std::string names;
    for (const auto& name : dynamic) names += (names.empty() ? "" : ", ") + name;
    sum = {{"sums_to_mix", false},
           {"note",
            names + (dynamic.size() == 1 ? " carries" : " carry") +
                " dynamics or saturation, which reacts to each stem on its own — use stems \"buses\" for a "
                "set that adds up exactly"}};
  } else {
    sum = {{"sums_to_mix", true},
           {"note",
            "summed at unity these stems rebuild the mix before the master chain (export_mix master=false)"}};
  }

  json out;
  // A folder name need not be valid UTF-8, and the JSON library refuses to write out text that is
  // not.
  out["dir"] = util::mended_utf8(request.folder);
  out["files"] = std::move(files);
  out["skipped"] = std::move(skipped);
  out["sum"] = std::move(sum);
  out["master_chain"] = request.master;
  out["range"] = range_report(start_seconds, end_seconds, static_cast<double>(extra) / rate);
  const double duration = static_cast<double>(front.span.range_frames + extra) / rate;
  out["duration"] = std::isfinite(duration) ? json(std::round(duration * 1000.0) / 1000.0) : json(nullptr);
  return out;
}

}  // namespace export_
