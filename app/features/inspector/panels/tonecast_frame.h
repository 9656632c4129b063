#pragma once
// What one frame of the Tonecast panel works out before it draws (shared by the panel's
// sources only).

#include <imgui.h>

#include <memory>
#include <string>

#include "app/features/inspector/panels/param_widgets.h"
#include "app/features/inspector/panels/tonecast_panel.h"
#include "app/kit/views/view_context.h"

namespace app::inspector::tonecast {

using Handler = void (*)(PanelState&, const commands::CmdResult&);

struct TonecastPanel::Frame {
  const panels::PanelCtx& ctx;
  panels::DevicePanelState& memory;
  PanelState& st;
  ImDrawList* p;
  double now;
  std::string track;
  const ClipChoice* source = nullptr;
  std::string word;  // the effective instrument's word
  std::weak_ptr<PanelState> weak;

  views::CommandSink::Reply reply(Handler h) const {
    return [w = weak, h](const commands::CmdResult& r) {
      if (auto s = w.lock()) h(*s, r);
    };
  }
};

}  // namespace app::inspector::tonecast
