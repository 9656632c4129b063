#include "app/kit/views/context_states.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace app::views {
namespace {

// The owner mark of the context's hook that holds its records.
ImGuiID records_owner() { return ImHashStr("app::views::context_states"); }

void drop_records(ImGuiContext*, ImGuiContextHook* hook) {
  delete static_cast<ViewStates*>(hook->UserData);
  hook->UserData = nullptr;
}

}  // namespace

ViewStates& context_states() {
  ImGuiContext* context = ImGui::GetCurrentContext();
  IM_ASSERT(context != nullptr && "context_states needs a current toolkit context");
  const ImGuiID owner = records_owner();
  for (const ImGuiContextHook& hook : context->Hooks)
    if (hook.Owner == owner && hook.Type == ImGuiContextHookType_Shutdown && hook.UserData != nullptr)
      return *static_cast<ViewStates*>(hook.UserData);
  // The first use in this context: the records live until its shutdown.
  ImGuiContextHook hook;
  hook.Type = ImGuiContextHookType_Shutdown;
  hook.Owner = owner;
  hook.Callback = &drop_records;
  auto* records = new ViewStates;
  hook.UserData = records;
  ImGui::AddContextHook(context, &hook);
  return *records;
}

}  // namespace app::views
