// The JSON form of the Chop device's state text.
#include "engine/model/chop_state.h"

#include "engine/model/codec.h"

namespace dsp::chop {

const model::codec::RecordDesc& record_desc(const Slice*) {
  using model::codec::Written;
  // A cut's numbers take no null: a slice holding one does not read.
  static const auto d = model::codec::Table<Slice>("Slice")
                            .req_strict<&Slice::s>("s")
                            .req_strict<&Slice::e>("e")
                            .opt<&Slice::pitch>("pitch", Written::not_default)
                            .opt_strict<&Slice::gain_db>("gain_db", Written::not_default)
                            .opt_strict<&Slice::tune>("tune", Written::not_default)
                            .opt<&Slice::rev>("rev", Written::not_default)
                            .opt<&Slice::name>("name", Written::not_default)
                            .build();
  return d;
}

const model::codec::RecordDesc& record_desc(const State*) {
  using model::codec::Written;
  static const auto d = model::codec::Table<State>("State")
                            .opt<&State::source>("source", Written::always)
                            .opt<&State::from>("from", Written::always)
                            .opt<&State::how>("how", Written::always)
                            .opt<&State::slices>("slices", Written::always)
                            .build();
  return d;
}

State State::parse(const std::optional<std::string>& text) {
  if (!text) return State{};
  util::Result<State> state = read(*text);
  return state ? std::move(*state) : State{};
}

util::Result<State> State::read(std::string_view text) {
  // Only the object form: the record tables also read an array of values in table order.
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos || text[first] != '{')
    return util::fail("the Chop state is not a JSON object");
  return model::codec::read_record<State>(text);
}

std::string State::encode(const State& state) {
  return model::codec::write_record(state, model::codec::Style::compact);
}

}  // namespace dsp::chop
