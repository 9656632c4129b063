/*
 * Builds the post for a rating or its note from one turn record. rate_turn and send_note change
 * the record first and then hand it to rating_post, so a rating's post carries the new value.
 */
#include "engine/assistant/rating.h"

#include <string>
#include <string_view>

#include "engine/analytics/queue.h"
#include "engine/util/unicode.h"

namespace assistant {

namespace {

// Without white space of any script at either end.
std::string trimmed_note(std::string_view s) { return std::string(util::unicode_trim(s)); }

}  // namespace

nlohmann::json rating_post(const TurnRecord& r) {
  return {{"id", r.id},
          {"rating", r.rating == TurnRecord::Rating::down ? "down" : "up"},
          {"engine", r.engine},
          {"model", r.model},
          {"request", r.request},
          {"say", r.say},
          {"commands", r.commands},
          {"steps", r.steps},
          {"note", trimmed_note(r.note)},
          {"app_version", std::string(analytics::build_version())},
          // The analytics events name this platform the same way.
          {"os", "linux"}};
}

std::optional<nlohmann::json> rate_turn(TurnRecord& record, TurnRecord::Rating rating) {
  if (rating == TurnRecord::Rating::unset || record.rating == rating) return std::nullopt;
  record.rating = rating;
  return rating_post(record);
}

std::optional<nlohmann::json> send_note(TurnRecord& record) {
  // rating_post writes any value but down as "up", so a note on a turn not yet rated has to stop
  // here.
  if (record.rating == TurnRecord::Rating::unset || trimmed_note(record.note).empty()) return std::nullopt;
  record.sent = true;
  return rating_post(record);
}

}  // namespace assistant
