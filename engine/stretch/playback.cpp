/*
 * Returns a reference into the clip, valid only while it lives.
 */
#include "engine/stretch/playback.h"

#include "engine/model/clip.h"

namespace stretch {

const std::optional<std::string>& playback_asset(const model::Clip& clip) { return clip.asset; }

}  // namespace stretch
