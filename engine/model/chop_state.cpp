// The JSON form of the Chop device's state text.
#include "engine/model/chop_state.h"

#include "engine/model/codec.h"

namespace dsp::chop {

const model::codec::RecordDesc& record_desc(const Slice*) {
  using model::codec::Written;
  static const auto d = model::codec::Table<Slice>("Slice")
                            .req<&Slice::s>("s")
                            .req<&Slice::e>("e")
                            .opt<&Slice::pitch>("pitch", Written::not_default)
                            .opt<&Slice::gain_db>("gain_db", Written::not_default)
                            .opt<&Slice::tune>("tune", Written::not_default)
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
  return model::codec::read_state_text<State>(text);
}

util::Result<State> State::read(std::string_view text) { return model::codec::read_record<State>(text); }

std::string State::encode(const State& state) {
  return model::codec::write_record(state, model::codec::Style::compact);
}

}  // namespace dsp::chop
