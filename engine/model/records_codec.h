#pragma once
// The tables of the project document's records, for sources that write, read or make value
// forms of single records (commands that return a track, a clip or a device). Includes the
// codec and with it nlohmann: keep it out of widely included headers.

#include "engine/model/codec.h"
#include "engine/model/project.h"

namespace model {
const codec::RecordDesc& record_desc(const Project*);
const codec::RecordDesc& record_desc(const Master*);
const codec::RecordDesc& record_desc(const Asset*);
const codec::RecordDesc& record_desc(const Track*);
const codec::RecordDesc& record_desc(const TrackSend*);
const codec::RecordDesc& record_desc(const Plugin*);
const codec::RecordDesc& record_desc(const SideKey*);
const codec::RecordDesc& record_desc(const MidiMap*);
const codec::RecordDesc& record_desc(const Note*);
const codec::RecordDesc& record_desc(const NoteExpr*);
const codec::RecordDesc& record_desc(const Ctl*);
const codec::RecordDesc& record_desc(const TuneState*);
const codec::RecordDesc& record_desc(const NoteEdit*);
const codec::RecordDesc& record_desc(const Clip*);
const codec::RecordDesc& record_desc(const TempoTrack*);
const codec::RecordDesc& record_desc(const Video*);
}  // namespace model

namespace automation {
const model::codec::RecordDesc& record_desc(const Point*);
const model::codec::RecordDesc& record_desc(const Lane*);
const model::codec::RecordDesc& record_desc(const Automation*);
const model::codec::RecordDesc& record_desc(const Marker*);
}  // namespace automation

namespace takes {
const model::codec::RecordDesc& record_desc(const TakeGroup*);
const model::codec::RecordDesc& record_desc(const Take*);
const model::codec::RecordDesc& record_desc(const Seg*);
}  // namespace takes

namespace tempo {
const model::codec::RecordDesc& record_desc(const TempoPoint*);
const model::codec::RecordDesc& record_desc(const SigPoint*);
}  // namespace tempo

namespace stretch {
const model::codec::RecordDesc& record_desc(const StretchState*);
const model::codec::RecordDesc& record_desc(const WarpMarker*);
}  // namespace stretch

namespace reference {
const model::codec::RecordDesc& record_desc(const Reference*);
const model::codec::RecordDesc& record_desc(const Profile*);
}  // namespace reference

namespace model {
const model::codec::RecordDesc& record_desc(const Hit*);
}  // namespace model

namespace current {
const model::codec::RecordDesc& record_desc(const ChordMark*);
}  // namespace current
