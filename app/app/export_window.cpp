#include "app/app/export_window.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <nlohmann/json.hpp>

#include "app/app/app.h"
#include "app/app/replies.h"
#include "app/app/view_sink.h"
#include "engine/engine/engine.h"
#include "engine/export/job.h"
#include "engine/export/request.h"
#include "engine/platform/folders.h"

namespace app::app {

namespace {
using Json = nlohmann::json;
constexpr double k_running_repaint = 0.033;  // seconds

std::string state_of(const Json& status) {
  return status.is_object() && status.contains("state") && status["state"].is_string()
             ? status["state"].get<std::string>()
             : std::string("idle");
}
}  // namespace

bool export_running(const Json& status) {
  const std::string s = state_of(status);
  return s == "running" || s == "cancelling";
}

std::string export_progress_text(const Json& status) {
  const std::string s = state_of(status);
  if (s == "failed") return "The export failed: " + status.value("error", std::string("no reason given"));
  if (s == "cancelled") return "The export was cancelled.";
  if (s == "cancelling") return "Cancelling\u2026";
  if (s != "running") return s == "idle" ? "Ready to export the mix." : "The export is done.";
  std::string stage = status.value("stage", std::string("Rendering"));
  if (stage.empty()) stage = "Rendering";
  stage[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(stage[0])));
  const Json& p = status.contains("progress") ? status["progress"] : Json();
  if (!p.is_number()) return stage + "\u2026";
  return fmt::format("{} \u2014 {} %", stage,
                     static_cast<int>(std::floor(std::clamp(p.get<double>(), 0.0, 1.0) * 100)));
}

ExportState& export_state(App& app) { return app.view_states.of<ExportState>(); }
const ExportState& export_state(const App& app) { return app.view_states.read<ExportState>(); }

bool ExportState::draw(const views::Snapshot&, views::CommandSink& sink, const Json& st, float window_width,
                       float window_height) {
  const bool running = export_running(st);
  if (!running && !export_open) return false;
  ImGui::SetNextWindowPos(ImVec2(window_width * 0.5f, window_height * 0.5f - 10), ImGuiCond_Appearing,
                          ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(380, 0));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0x19, 0x1b, 0x1e, 0xff));
  bool open = true;
  if (ImGui::Begin("Export###export_dialog", &open,
                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings)) {
    ImGui::TextUnformatted(export_progress_text(st).c_str());
    if (running) {
      const double p =
          st.contains("progress") && st["progress"].is_number() ? st["progress"].get<double>() : 0.0;
      ImGui::ProgressBar(static_cast<float>(std::clamp(p, 0.0, 1.0)), ImVec2(-1, 0));
      if (state_of(st) == "running" && ImGui::Button("Cancel")) sink.send("export_cancel", Json::object());
    } else {
      if (export_error) ImGui::TextWrapped("%s", export_error->c_str());
      if (!export_busy && ImGui::Button("Export Mix")) {
        export_busy = true;
        export_error.reset();
        sink.send_threaded("export_mix", Json::object(),
                           [this](const commands::CmdResult& r) { on_reply(r); });
      }
      ImGui::SameLine();
      ImGui::TextDisabled("WAV into the project's bounces folder");
    }
  }
  ImGui::End();
  ImGui::PopStyleColor();
  if (!open) export_open = false;
  return running;
}

void ExportState::on_reply(const commands::CmdResult& result) {
  export_busy = false;
  if (!result) export_error = result.error();
}

void export_window(App& app, float window_width, float window_height) {
  // Read from the export slot itself: a command would wake the project listener, and so the
  // window, every frame.
  const Json st = export_::export_status(app.engine->export_slot());
  AppSink sink(app);
  if (export_state(app).draw(snapshot_of(app), sink, st, window_width, window_height))
    app.ui->request_repaint_after(k_running_repaint);
}

}  // namespace app::app
