#pragma once
// Everything a view object draws from and acts through in one frame, handed on as one value:
// the snapshot, the command sink, the engine's answers, the requests of the application and
// the state the views share.
// Valid for the frame it was made in only.

#include "app/features/views/app_requests.h"
#include "app/kit/views/engine_reads.h"
#include "app/kit/views/view_context.h"

namespace app::views {

struct SharedViews;  // app/features/views/shared_views.h

struct ViewIo {
  const Snapshot& snap;
  CommandSink& sink;
  const EngineReads& reads;
  AppRequests& requests;
  SharedViews& shared;
};

}  // namespace app::views
