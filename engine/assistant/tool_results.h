#pragma once
// Command results as the model and the chat see them: bounded tool_result content (a
// screenshot as an image block, numbers rounded, long texts cut), display texts for a step's
// input and result, and the request copy of the conversation with screenshots the model has
// already seen replaced by a short note. Pure functions.

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/util/cmd_result.h"

namespace commands {
struct Command;
}

namespace assistant {

inline constexpr std::size_t k_result_limit = 40000;  // bytes of one tool result's text

// A message's text block: {"type": "text", "text": text}.
nlohmann::json text_block(std::string text);

// The tool_result content of a call of `name`'s result, and whether it is an error; `record`
// answers `name` (null: no record does) and shapes the result when the call used its own name.
std::pair<nlohmann::json, bool> tool_result_content(const commands::Command* record, std::string_view name,
                                                    const commands::CmdResult& result);
// Floats rounded to 1 decimal from 100 up and to 3 below; whole results become integers.
void round_numbers(nlohmann::json& value);
// Of a parameter object with many members, only the numbered bands that are switched on keep
// theirs ("b3_freq" stays when "b3_on" is above 0.5).
void drop_switched_off_bands(nlohmann::json& params);
// Pretty JSON cut to `limit` bytes at a character boundary.
std::string json_for_display(const nlohmann::json& value, std::size_t limit);
std::string result_display_text(const nlohmann::json& value);
// Image blocks (also inside tool results) replaced by a text block.
nlohmann::json elide_image_blocks(const nlohmann::json& content);
// The conversation for one model call: every user message but the last loses its images.
nlohmann::json request_messages(const nlohmann::json& conversation);
// The longest prefix of `text` of at most `limit` bytes that ends on a character boundary.
std::string_view utf8_prefix(std::string_view text, std::size_t limit);

}  // namespace assistant
