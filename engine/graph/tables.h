#pragma once
// The engine's tables that plans are compiled from: live devices, per-track runtime records
// and decoded assets, each keyed by its id.

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/graph/audio_source.h"
#include "engine/graph/node.h"
#include "engine/graph/track_rt.h"

namespace graph {

// Ids hashed as they are given (a string or a view of one), without a copy.
struct IdHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view id) const noexcept { return std::hash<std::string_view>{}(id); }
};

// Looked up by id on every edit, so found by hash; no one reads it in order.
using NodeTable = std::unordered_map<std::string, NodePtr, IdHash, std::equal_to<>>;
using TrackRtTable = std::map<std::string, TrackRtPtr, std::less<>>;
using AudioTable = std::map<std::string, AudioPtr, std::less<>>;

}  // namespace graph
