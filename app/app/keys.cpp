#include "app/app/keys.h"

#include <imgui.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "app/app/app.h"
#include "app/shortcuts/actions.h"

namespace app::app {
namespace {

// GLFW key codes a focused text field keeps (arrows, Backspace, minus, equals, 0, A C E V X Z).
bool text_field_key(int key) {
  static constexpr int keys[] = {265, 264, 263, 262, 259, 45, 61, 48, 'A', 'C', 'E', 'V', 'X', 'Z'};
  return std::find(std::begin(keys), std::end(keys), key) != std::end(keys);
}

}  // namespace

void keyboard_step(App& app) {
  if (ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel)) return;
  const ImGuiIO& io = ImGui::GetIO();
  struct Pair {
    std::string_view id;
    shortcuts::KeyBinding binding;
  };
  std::vector<Pair> pairs;
  for (const shortcuts::Action& a : shortcuts::actions())
    for (const shortcuts::KeyBinding& b : a.bindings) pairs.push_back({a.id, b});
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const Pair& x, const Pair& y) { return x.binding.weight() > y.binding.weight(); });
  std::vector<std::string_view> run;
  std::vector<int> taken;  // keys consumed by a heavier chord this frame
  for (const Pair& p : pairs) {
    const shortcuts::KeyBinding& b = p.binding;
    if (io.WantTextInput && (!b.command || text_field_key(b.key))) continue;
    if (b.key < 0 || b.key >= IM_ARRAYSIZE(io.KeysDown)) continue;
    if (std::find(taken.begin(), taken.end(), b.key) != taken.end()) continue;
    if (io.KeyCtrl != b.command || io.KeyShift != b.shift || io.KeyAlt != b.alt) continue;
    if (!ImGui::IsKeyPressed(b.key, false)) continue;
    taken.push_back(b.key);
    run.push_back(p.id);
  }
  for (std::string_view id : run) shortcuts::run_action(app, id);
}

}  // namespace app::app
