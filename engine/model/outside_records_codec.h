#pragma once
// Tables of the records kept outside the project file that follow its JSON conventions: the
// recent-project entry, the command catalogue entry (only written) and the browse point.

#include "engine/model/browse_point.h"
#include "engine/model/cmd_spec.h"
#include "engine/model/codec.h"
#include "engine/model/recent.h"

namespace library {
const model::codec::RecordDesc& record_desc(const Recent*);
}  // namespace library

namespace commands {
const model::codec::RecordDesc& record_desc(const CmdSpec*);
}  // namespace commands

namespace presets::browse {
const model::codec::RecordDesc& record_desc(const Pt*);
}  // namespace presets::browse
