#pragma once
// Offline renders of the project as it stands (bounces, analysis sources): each through an
// offline session of its own, so that the live session plays on untouched, its devices'
// tails, envelopes and delay lines as they were.

#include <cstdint>
#include <optional>
#include <string>

#include "engine/util/result.h"

namespace engine {

class Engine;
struct Bounce;
struct EngineState;
struct SessionSeed;
enum class SessionMode;

// What an offline session of the live project is made from. Caller holds the engine lock.
SessionSeed seed_session(const EngineState& state);

// What an offline render hears.
struct OfflineTap {
  std::optional<std::string> track_id;  // none: the whole mix through the master chain
  bool before_inserts = false;          // a track before its inserts rather than after them
  bool probe = false;                   // begins this thread's armed block probe on the chain
};

// Frames from seconds at `rate`, rounded half away from zero (`frame_at`) or down
// (`floor_frames`). Negative and NaN times count as 0; a time beyond any song is held at 2^53
// frames, so the conversion stays defined and render_span_refusal then refuses it in words.
std::uint64_t frame_at(double seconds, double rate);
std::uint64_t floor_frames(double seconds, double rate);

// Why frames [from, to) at `rate` cannot be rendered, or none: a render may not reach past
// the timeline's 24 hours (plus two minutes for a tail), and its audio must fit in the memory
// this computer has free (`available_bytes`; the system's figure when none is given, no check
// when that cannot be read).
std::optional<std::string> render_span_refusal(std::uint64_t from, std::uint64_t to, double rate,
                                               std::optional<std::uint64_t> available_bytes = std::nullopt);

// Renders frames [from, to) (none when to is not past from) of the project in an offline
// session of `mode`; always before the track's fader, sends and the master. The engine lock
// is held only to copy what the session is made of and to leave its warnings with the state
// for the command's answer. "track is not in the audio graph" when the plan has no place for
// the track; render_span_refusal's sentence for a span it refuses; "render cancelled" when the
// calling thread's render job was cancelled (render_jobs.h). Any thread but an audio callback,
// without the engine lock; blocks for the render (and for loading hosted plugins anew).
util::Result<Bounce> render_offline(Engine& engine, SessionMode mode, const OfflineTap& tap,
                                    std::uint64_t from, std::uint64_t to);

// Renders of the whole mix that run only the master chain again. While a scope is open on a
// thread, each render_offline of the whole mix there keeps what its master heard (the
// tracks' sum, in the render's own blocks), and a later one of the same span and length
// whose project and audio differ from that render's only in the master (its chain, volume
// and automation) runs just the master chain over that sum: the same bits as rendering
// it all, for a tenth of the work. For commands that measure the mix again after each change
// to the master (loudness and reference matching). A render with a hosted plugin anywhere or a
// sidechain key on the master is always rendered whole. Scopes nest: an inner one uses the
// outer's renders; the last to close drops them.
class MasterFeedScope {
 public:
  MasterFeedScope();
  ~MasterFeedScope();
  MasterFeedScope(const MasterFeedScope&) = delete;
  MasterFeedScope& operator=(const MasterFeedScope&) = delete;
};

// Whether the engine's scopes reuse what the master heard (on by default); off, every render is
// whole. For comparing the two ways.
void set_master_feed_reuse(Engine& engine, bool on);
// How many renders of the engine ran only the master chain over a kept sum.
std::uint64_t master_only_renders(Engine& engine);

}  // namespace engine
