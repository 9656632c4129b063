#pragma once
// The project's tempo and meter as users think of them: every tempo point and signature
// change with bars and beats counted from 1 and seconds to the millisecond. tempo_get answers
// with it, and every tempo edit answers with it after the edit.

#include "engine/util/cmd_result.h"

namespace model {
struct Project;
}

namespace commands::tempo_cmds {

// Engine thread, under the engine lock; reads only.
commands::Json tempo_report(const model::Project& project);

}  // namespace commands::tempo_cmds
