#pragma once
// Rating a finished reply: Good or Not right, then an optional note. Each change makes a post
// of the whole record for the cloud, which the panel sends on a worker and forgets. Pure.

#include <nlohmann/json_fwd.hpp>
#include <optional>

#include "engine/assistant/conversation.h"

namespace assistant {

// The record as the rating service takes it, with the trimmed note, this build's version and
// the operating system.
nlohmann::json rating_post(const TurnRecord& record);
// A click on Good (up) or Not right (down): the new rating and its post; none when the
// record already has that rating.
std::optional<nlohmann::json> rate_turn(TurnRecord& record, TurnRecord::Rating rating);
// Send of the note: marks it sent and gives the post; none when the trimmed note is empty.
std::optional<nlohmann::json> send_note(TurnRecord& record);

}  // namespace assistant
