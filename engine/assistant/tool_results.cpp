/*
 * Shapes command results for two readers, the model and the chat, and prepares the conversation
 * for a model call. tool_result_content works in a fixed order: errors and images leave early,
 * then numbers are rounded, switched-off bands dropped, the record's own shaping applied and the
 * text cut last. The display functions only cut, and request_messages swaps older screenshots for
 * a note. Everything works on copies except round_numbers and drop_switched_off_bands, which
 * change their argument in place.
 */
#include "engine/assistant/tool_results.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "engine/engine/command_table.h"

namespace assistant {

nlohmann::json text_block(std::string text) { return {{"type", "text"}, {"text", std::move(text)}}; }

namespace {

// Bad UTF-8 in a result is replaced, so serialising does not throw on it.
std::string compact(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// "b12_" for "b12_freq"; empty when the name is not a numbered band's.
std::string_view band_prefix(std::string_view name) {
  if (name.size() < 3 || name[0] != 'b') return {};
  std::size_t i = 1;
  while (i < name.size() && name[i] >= '0' && name[i] <= '9') ++i;
  if (i == 1 || i >= name.size() || name[i] != '_') return {};
  return name.substr(0, i + 1);
}

}  // namespace

// Takes two passes because "b3_freq" sorts before "b3_on": the switches must be known before
// anything is erased. A band without an "_on" member counts as off, and an off band loses its
// switch too.
void drop_switched_off_bands(nlohmann::json& params) {
  if (!params.is_object()) return;
  std::vector<std::string> on;
  for (auto it = params.begin(); it != params.end(); ++it) {
    const std::string& key = it.key();
    if (key.size() > 2 && key.ends_with("_on") && it->is_number() && it->get<double>() > 0.5)
      on.push_back(key.substr(0, key.size() - 2));
  }
  for (auto it = params.begin(); it != params.end();) {
    const std::string_view prefix = band_prefix(it.key());
    if (!prefix.empty() && std::find(on.begin(), on.end(), prefix) == on.end())
      it = params.erase(it);
    else
      ++it;
  }
}

// For valid UTF-8 the result is at most three bytes short of the limit. A two-byte character cut
// at limit 1 gives an empty view. The view points into the caller's text.
std::string_view utf8_prefix(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  // A continuation byte at the cut means the character it belongs to does not fit.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

void round_numbers(nlohmann::json& value) {
  if (value.is_array() || value.is_object()) {
    for (auto& item : value) round_numbers(item);
    return;
  }
  if (!value.is_number_float()) return;
  const double x = value.get<double>();
  // JSON has no form for infinity or NaN, so they become null.
  if (!std::isfinite(x)) {
    value = nullptr;
    return;
  }
  const double scale = std::abs(x) >= 100 ? 10.0 : 1000.0;
  const double r = std::round(x * scale) / scale;
  if (r == std::floor(r) && std::abs(r) < 1e15)
    value = static_cast<std::int64_t>(r);
  else
    value = r;
}

std::pair<nlohmann::json, bool> tool_result_content(const commands::Command* record, std::string_view name,
                                                    const commands::CmdResult& result) {
  if (!result) return {nlohmann::json::array({text_block(result.error())}), true};
  const nlohmann::json& value = *result;
  if (value.is_object()) {
    auto image = value.find("image_png_base64");
    if (image != value.end() && image->is_string()) {
      // The picture travels as its own block and the remaining members as text. This path returns
      // before the rounding, shaping and cutting below.
      nlohmann::json rest = value;
      rest.erase("image_png_base64");
      nlohmann::json block = {
          {"type", "image"}, {"source", {{"type", "base64"}, {"media_type", "image/png"}, {"data", *image}}}};
      return {nlohmann::json::array({std::move(block), text_block(compact(rest))}), false};
    }
  }
  nlohmann::json copy = value;
  round_numbers(copy);
  // Small parameter sets keep their switched-off bands; the filter starts at 41 members.
  if (copy.is_object() && copy.contains("params") && copy["params"].is_object() && copy["params"].size() > 40)
    drop_switched_off_bands(copy["params"]);
  // Runs after rounding and before the size is measured, so whatever the record removes or adds
  // counts towards the limit.
  if (record != nullptr && record->for_model != nullptr && record->spec.name == name) record->for_model(copy);
  std::string text = compact(copy);
  if (std::getenv("TEMBRIX_ASSISTANT_DEBUG") != nullptr)
    std::fprintf(stderr, "tool result: %.*s %zu chars (raw %zu)\n", static_cast<int>(name.size()),
                 name.data(), text.size(), compact(value).size());
  // The limit is in bytes and applies to the result's text alone; the marker is added on top.
  if (text.size() > k_result_limit)
    text = std::string(utf8_prefix(text, k_result_limit)) +
           "\u2026 [truncated: result too long; narrow the request]";
  return {nlohmann::json::array({text_block(std::move(text))}), false};
}

std::string json_for_display(const nlohmann::json& value, std::size_t limit) {
  std::string text = value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  if (text.size() <= limit) return text;
  return std::string(utf8_prefix(text, limit)) + "\n\u2026 (truncated for display)";
}

std::string result_display_text(const nlohmann::json& value) {
  if (value.is_object() && value.contains("image_png_base64")) {
    // Swaps the image data for a note before printing, so the base64 text does not use up the
    // display limit.
    nlohmann::json copy = value;
    copy["image_png_base64"] = "(image sent to the assistant)";
    return json_for_display(copy, 6000);
  }
  return json_for_display(value, 6000);
}

// Content that is not an array, such as a plain string inside a tool result, comes back unchanged,
// which also ends the recursion.
nlohmann::json elide_image_blocks(const nlohmann::json& content) {
  if (!content.is_array()) return content;
  nlohmann::json out = nlohmann::json::array();
  for (const nlohmann::json& block : content) {
    const nlohmann::json type = block.is_object() ? block.value("type", nlohmann::json()) : nlohmann::json();
    if (type == "image") {
      out.push_back(text_block(
          "[image shown earlier in this conversation; run the command again if you need to look at it]"));
    } else if (type == "tool_result" && block.contains("content")) {
      nlohmann::json copy = block;
      copy["content"] = elide_image_blocks(block["content"]);
      out.push_back(std::move(copy));
    } else {
      out.push_back(block);
    }
  }
  return out;
}

nlohmann::json request_messages(const nlohmann::json& conversation) {
  nlohmann::json out = conversation;
  if (!out.is_array()) return nlohmann::json::array();
  // The last message keeps its images whatever its role. Writing i + 1 < size avoids the unsigned
  // wrap that size - 1 would give for an empty conversation.
  for (std::size_t i = 0; i + 1 < out.size(); ++i) {
    nlohmann::json& message = out[i];
    if (message.is_object() && message.value("role", "") == "user" && message.contains("content"))
      message["content"] = elide_image_blocks(message["content"]);
  }
  return out;
}

}  // namespace assistant
