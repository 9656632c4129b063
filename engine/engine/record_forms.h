#pragma once
// Shared record forms that several writers and readers must agree on: the Salvage device's
// state text (a Chop state with five members about the record it was cut from) and the
// cleaning of a feedback message's text.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/model/chop_state.h"
#include "engine/util/result.h"

namespace dsp::salvage {

struct State {
  chop::State chop;  // its members stand first, at the top level of the text
  std::string record;
  std::string title;
  std::string record_key;
  double record_bpm = 0.0;
  std::uint64_t from_beat = 0;

  bool operator==(const State&) const = default;

  // One compact JSON object: the Chop members as the Chop state writes them, then "record",
  // "title", "record_key", "record_bpm" (null when not finite) and "from_beat".
  static std::string encode(const State& state);
  // Own members by exact key; every other member goes, in reading order, to the Chop state's
  // reader. A key given twice, a text that is no JSON object, a member of the wrong type or a
  // Chop part that does not read makes the whole state unreadable.
  static util::Result<State> parse(std::string_view text);
};

}  // namespace dsp::salvage

namespace engine {

// Drops the control characters U+0000..U+001F (tab and line feed excepted) and
// U+007F..U+009F; everything else passes in order.
std::string clean_text(std::string_view text);

}  // namespace engine
