#pragma once
// The engine's tables that plans are compiled from: live devices, per-track runtime records
// and decoded assets, each keyed by its id.

#include <functional>
#include <map>
#include <string>

#include "engine/graph/audio_source.h"
#include "engine/graph/node.h"
#include "engine/graph/track_rt.h"

namespace graph {

using NodeTable = std::map<std::string, NodePtr, std::less<>>;
using TrackRtTable = std::map<std::string, TrackRtPtr, std::less<>>;
using AudioTable = std::map<std::string, AudioPtr, std::less<>>;

}  // namespace graph
