/*
 * Prepares a request: picks the models and the route, words the mode texts, and puts the user turn
 * into the shared chat state. The model list comes from cloud::resolve_mode; its first choice is
 * the one used, and request_config keeps the others as fallbacks. begin_request then resets the
 * state under its mutex, and request_mark reads back the undo mark set there.
 */
#include "engine/assistant/request.h"

#include <cctype>
#include <mutex>
#include <utility>

#include "engine/assistant/conversation.h"
#include "engine/assistant/snapshot.h"
#include "engine/assistant/tool_results.h"
#include "engine/cloud/prices.h"
#include "engine/engine/engine.h"
#include "engine/util/ascii.h"

namespace assistant {

RequestConfig request_config(const cloud::Config& stored, std::string_view custom_model,
                             const std::optional<std::vector<std::string>>& available,
                             std::string_view words) {
  RequestConfig out{stored, {}, {}};
  const std::string_view custom = util::trim_ascii(custom_model);
  // A custom model id overrides the mode: the stored effort stays and there is nothing to fall
  // back on.
  if (!custom.empty()) {
    out.config.model = std::string(custom);
    out.mode_label = "Custom";
    return out;
  }
  auto [choices, label] = cloud::resolve_mode(stored.mode, words, available);
  out.config.model = choices.front().model;
  out.config.effort = choices.front().effort;
  // `choices` is a local result, so all but the first can be moved out; resolve_mode has to return
  // at least one.
  out.fallbacks.assign(std::make_move_iterator(choices.begin() + 1), std::make_move_iterator(choices.end()));
  out.mode_label = std::move(label);
  return out;
}

Route choose_route(bool advanced, std::string_view mode, std::string_view custom_model, bool own_access,
                   std::string_view words, bool& vela) {
  if (advanced && (mode != "mix1" || !util::trim_ascii(custom_model).empty())) return Route::conversation;
  // Runs before the check for the user's own key, so `vela` follows the words even when only the
  // notice results.
  if (const std::optional<bool> asked = cloud::vela_route(words)) vela = *asked;
  if (own_access) return Route::own_key_notice;
  return vela ? Route::vela : Route::conversation_vela;
}

std::string mode_price(std::string_view key, const std::optional<std::vector<std::string>>& available) {
  if (cloud::mode(key).choices.empty()) return {};
  const auto [choices, label] = cloud::resolve_mode(key, "", available);
  std::string price = cloud::price_hint(choices.front().model);
  // The price texts begin with an ASCII letter.
  if (!price.empty()) price[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(price[0])));
  return price;
}

std::string mode_note(std::string_view key, const std::optional<std::vector<std::string>>& available) {
  const cloud::ModeInfo& m = cloud::mode(key);
  if (m.choices.empty()) return std::string(m.description);
  return std::string(m.description) + " " + mode_price(key, available) + ".";
}

std::optional<StudioRequestConfig> studio_request_config(const Startup& assistant) {
  if (!assistant.connection) return std::nullopt;
  StudioRequestConfig out{*assistant.connection, assistant.settings.config};
  // Model, effort and the two limits are replaced; the stored spending caps are carried over.
  const auto [choices, label] = cloud::resolve_mode("best", "", assistant.settings.available_models);
  out.config.model = choices.front().model;
  out.config.effort = choices.front().effort;
  out.config.max_tokens = 32000;
  out.config.max_steps = 60;
  return out;
}

std::string begin_request(ChatState& state, const std::string& snapshot, std::string_view words,
                          const std::string& mode_label, bool vela, std::optional<std::uint64_t> undo_depth) {
  // Built before the lock, which keeps the mutex free during the text work.
  std::string text = describe::request_text(snapshot, words);
  std::lock_guard lock(state.mutex);
  state.busy = true;
  state.turn_finished = false;
  state.label = mode_label;
  state.status = vela ? "Listening" : "Thinking";
  state.undo_mark = undo_depth;
  state.turn_changes = 0;
  state.spent_usd = 0;
  state.steps = 0;
  // The mixing engineer keeps no history here; its requests reach the conversation only
  // through what they change in the project.
  if (vela) return text;
  nlohmann::json block = text_block(text);
  nlohmann::json& history = state.messages;
  if (!history.is_array()) history = nlohmann::json::array();
  // A turn that ended without an answer (an error, Stop, a step limit after tool results)
  // leaves a user message last; the new words join it, as two user messages in a row are
  // refused by the model service.
  if (!history.empty() && history.back().is_object() && history.back().value("role", "") == "user") {
    nlohmann::json& content = history.back()["content"];
    if (content.is_array()) {
      content.push_back(std::move(block));
    } else {
      // String content can't take a second block, so it becomes a block first: "hi" turns into an
      // array of the "hi" block and the new one.
      nlohmann::json earlier = text_block(content.is_string() ? content.get<std::string>() : std::string());
      content = nlohmann::json::array({std::move(earlier), std::move(block)});
    }
  } else {
    history.push_back({{"role", "user"}, {"content", nlohmann::json::array({std::move(block)})}});
  }
  return text;
}

std::uint64_t request_mark(ChatState& state, const engine::Engine& engine) {
  std::lock_guard lock(state.mutex);
  // value_or evaluates its argument even when a mark is set, so undo_depth runs each time with the
  // mutex held.
  return state.undo_mark.value_or(engine.undo_depth());
}

}  // namespace assistant
