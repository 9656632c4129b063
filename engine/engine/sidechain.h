#pragma once
// Track processing order (every track after the tracks it consumes: buses after their
// feeders, keyed tracks after their key sources) and the refusal of edits whose sidechain
// routing would make a feedback loop.

#include <cstddef>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/util/result.h"

namespace model {
struct Project;
struct Track;
struct Plugin;
}  // namespace model

namespace engine::sidechain {

// Whether a device takes a sidechain key: a built-in of a keyed type with its key set.
bool is_keyed(const model::Plugin& device);
// Whether a built-in type takes a key at all.
bool keyed_type(std::string_view type);

// The candidate list: non-bus tracks in project order, then buses; at most 256.
std::vector<const model::Track*> candidates(const model::Project& project);

// Positions in the candidate list in processing order, or the positions (ascending) of the
// tracks that cannot be placed because of a loop.
struct Loop {
  std::vector<std::size_t> unplaced;
};
std::variant<std::vector<std::size_t>, Loop> topo_order(const std::vector<const model::Track*>& list);

// Tracks in processing order and whether sidechain keys can be honoured. With a loop the
// candidate list itself (keys then ignored).
std::pair<std::vector<const model::Track*>, bool> order(const model::Project& project);

// Whether a track holds everything `settle` and the processing order read of it as it did
// (`was` its settings without chain, `was_chain` its chain): its id, kind, output, sends and
// every device's key. An edit that changed only such tracks, with the track list as it was,
// leaves both as they were.
bool same_links(const model::Track& now, const model::Track& was,
                const std::vector<model::Plugin>& was_chain);

// Drops the keys whose source is no track (or, on a track, is the device's own track), as a
// loaded project may hold them. Returns how many it dropped.
std::size_t drop_stale_keys(model::Project& project);

// After an edit: drops keys whose source is gone (or is the device's own track) and refuses
// a routing that loops. Engine thread, under the engine lock.
util::Status settle(model::Project& project);

}  // namespace engine::sidechain
