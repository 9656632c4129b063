#include "engine/engine/record_forms.h"

#include "engine/model/codec.h"

namespace dsp::salvage {

namespace {

// The Salvage state's own members. The text holds them beside the Chop state's members, so
// each reader takes its own keys from the same object and passes over the other's.
struct Own {
  std::string record;
  std::string title;
  std::string record_key;
  double record_bpm = 0.0;
  std::uint64_t from_beat = 0;
};

const model::codec::RecordDesc& record_desc(const Own*) {
  using model::codec::Written;
  static const auto d = model::codec::Table<Own>("Salvage")
                            .opt<&Own::record>("record", Written::always)
                            .opt<&Own::title>("title", Written::always)
                            .opt<&Own::record_key>("record_key", Written::always)
                            .opt_strict<&Own::record_bpm>("record_bpm", Written::always)
                            .opt<&Own::from_beat>("from_beat", Written::always)
                            .build();
  return d;
}

}  // namespace

std::string State::encode(const State& state) {
  const Own own{state.record, state.title, state.record_key, state.record_bpm, state.from_beat};
  // Both texts are compact objects with members, so the Chop text's closing brace and the
  // own text's opening one join as a comma.
  std::string text = chop::State::encode(state.chop);
  text.back() = ',';
  const std::string rest = model::codec::write_record(own, model::codec::Style::compact);
  text.append(rest, 1);
  return text;
}

util::Result<State> State::parse(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos || text[first] != '{') {
    return util::fail("the Salvage state is not a JSON object");
  }
  util::Result<Own> own = model::codec::read_record<Own>(text);
  if (!own) return util::fail(own.error());
  util::Result<chop::State> chop = chop::State::read(text);
  if (!chop) return util::fail(chop.error());
  State state;
  state.chop = std::move(*chop);
  state.record = std::move(own->record);
  state.title = std::move(own->title);
  state.record_key = std::move(own->record_key);
  state.record_bpm = own->record_bpm;
  state.from_beat = own->from_beat;
  return state;
}

}  // namespace dsp::salvage

namespace engine {

std::string clean_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) continue;
    // U+0080..U+009F are the two bytes C2 80..C2 9F in UTF-8.
    if (c == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) {
        ++i;
        continue;
      }
    }
    out.push_back(static_cast<char>(c));
  }
  return out;
}

}  // namespace engine
