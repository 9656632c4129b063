// The JSON form of the Current device's state text.
#include "engine/model/current_state.h"

#include "engine/model/codec.h"

namespace current {

// The table is built on the first call and shared from then on; the pointer is never read and only
// picks the overload by type.
const model::codec::RecordDesc& record_desc(const State*) {
  using model::codec::Written;
  static const auto d = model::codec::Table<State>("State")
                            .opt<&State::set>("set", Written::always)
                            .opt<&State::tonic>("tonic", Written::not_default)
                            .opt<&State::custom>("custom", Written::not_default)
                            .build();
  return d;
}

State State::parse(const std::optional<std::string>& text) {
  return model::codec::read_state_text<State>(text);
}

std::string State::encode(const State& state) {
  return model::codec::write_record(state, model::codec::Style::compact);
}

// Going through encode gives a new device the same text form as a saved one; the empty custom list
// equals its default and is left out.
std::string default_state() { return State::encode(State{"deep-house", "A", {}}); }

}  // namespace current
