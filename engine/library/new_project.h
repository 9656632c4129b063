#pragma once
// project_new: replaces the open project with a new one, empty or from a template, with its
// name, tempo, key, scale, meter and sample rate, unsaved or saved at once into a new folder.

#include <nlohmann/json_fwd.hpp>

#include "engine/model/project.h"
#include "engine/util/result.h"

namespace library {

class Host;

// Every argument is checked, the template built and the new folder written before the open
// project is touched; a failure up to there leaves it open and unchanged. Caller's thread.
util::Result<nlohmann::json> new_project(Host& host, const nlohmann::json& args);

// Sets the tempo (limited to 20..999 bpm; NaN changes nothing), drops the tempo points and
// tidies the tempo record; the signature points stay. Clips, notes, automation and markers keep
// their bars and beats: they move from their times under the old tempo map to the new one.
void set_project_bpm(model::Project& project, double bpm);

}  // namespace library
