/*
 * Turns a device's state text and the engine's load status into the texts, ranges and lists the
 * sampled-instrument panel draws, and handles the replies that feed its instrument list. A frame
 * first runs sync_header, which derives a load key from the state, asks for the load's status
 * while no instrument is held, and calls build_header once the load is ready. update_glow then
 * moves the key and string lights from the tap, and next_frame reads both results to decide how
 * soon to draw again. The reply handlers write to the same SampledPanelState, where an absent
 * instrument list means it must be requested.
 */
#include "app/features/inspector/panels/sampled_header.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "app/kit/views/view_context.h"
#include "engine/dsp/sampled/format.h"
#include "engine/dsp/sampled/load.h"
#include "engine/dsp/sampled/state.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"

namespace app::inspector::sampled {

namespace {

using Json = nlohmann::json;

// Changes the bytes a to z alone, so the bytes of a multi-byte UTF-8 character pass through
// unharmed.
std::string upper_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// A value that is missing or not a string gives an empty text. The type checks come first because
// get would throw on a number or null.
std::string text_of(const Json& j, const char* key) {
  if (!j.is_object()) return {};
  const auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The ignored opcodes of an import report: the keys of its "ignored" object (0 for any other shape).
std::size_t ignored_count(const Json& imported) {
  if (!imported.is_object()) return 0;
  const auto report = imported.find("report");
  if (report == imported.end() || !report->is_object()) return 0;
  const auto ignored = report->find("ignored");
  if (ignored == report->end() || !ignored->is_object()) return 0;
  return ignored->size();
}

// Fills the fields derived from a loaded instrument; sync_header calls it when it takes the
// instrument over. art_labels and art_texts grow together, so a position in one is the same
// position in the other.
void build_header(SampledPanelState& st, const Inst& inst) {
  st.art_labels.clear();
  st.art_texts.clear();
  for (std::size_t index : inst.playable)
    if (index < inst.arts.size()) {
      st.art_labels.emplace_back(index, articulation_label(inst, index));
      st.art_texts.push_back(st.art_labels.back().second);
    }
  st.hero = sampled_art::hero_look(inst.dir, inst.manifest, ::panels::theme::rgb(0x15, 0x16, 0x19));
  st.string_names.clear();
  if (inst.manifest.fretted)
    for (const auto& s : inst.manifest.fretted->strings) {
      // Eight is the size of string_glow and string_fret, and the choices below use the same
      // limit.
      if (st.string_names.size() == 8) break;
      st.string_names.push_back(s.name);
    }
  const std::size_t strings = std::min<std::size_t>(inst.strings, 8);
  st.string_choices = {"Auto"};
  for (std::size_t i = 1; i <= strings; ++i)
    st.string_choices.push_back(string_choice_label(i, st.string_names, strings));
  // The keyswitches must be known before the keyboard range, which stretches down to include them.
  st.keyswitches = keyswitch_notes(inst);
  std::tie(st.key_lo, st.key_hi) =
      keyboard_range(inst.manifest.range[0], inst.manifest.range[1], st.keyswitches);
  st.fret_labels.clear();
  for (int f = 0; f <= inst.frets; ++f) st.fret_labels.push_back(std::to_string(f));
  st.subtitle = subtitle(inst.manifest, inst.strings, inst.frets);
}

}  // namespace

std::vector<std::pair<int, std::size_t>> keyswitch_notes(const Inst& inst) {
  std::vector<std::pair<int, std::size_t>> out;
  // A negative entry means the note switches nothing; others are articulation indices. Counting
  // upward gives the rising order.
  for (int n = 0; n < 128; ++n)
    if (inst.keyswitch[static_cast<std::size_t>(n)] >= 0)
      out.emplace_back(n, static_cast<std::size_t>(inst.keyswitch[static_cast<std::size_t>(n)]));
  return out;
}

std::string articulation_label(const Inst& inst, std::size_t index) {
  if (index >= inst.arts.size()) return {};
  const auto& a = inst.arts[index];
  const std::string& name = a.name.empty() ? a.id : a.name;
  return a.keyswitch ? name + "  " + note_name(*a.keyswitch) : name;
}

std::string string_choice_label(std::size_t i, const std::vector<std::string>& names, std::size_t strings) {
  const std::string number = std::to_string(i);
  // Choices count from the last listed string: with four strings named E, A, D, G, choice 1 reads
  // names[3], "1 G", and choice 4 reads names[0], "4 E". The test i > strings comes before the
  // subtraction, which would wrap around in unsigned arithmetic.
  if (i == 0 || i > strings || strings - i >= names.size()) return number;
  return number + " " + names[strings - i];
}

std::pair<std::uint8_t, std::uint8_t> keyboard_range(
    std::uint8_t low, std::uint8_t high, const std::vector<std::pair<int, std::size_t>>& switches) {
  // For a range of 28 to 67 without keyswitches, m is 28, the low end 24, and top is 67, which
  // rounds up to 71. A keyswitch at 12 moves the low end to 12. A top of 127 would round to 131,
  // hence the limit.
  int m = low;
  for (const auto& [note, art] : switches) m = std::min(m, note);
  const int lo = 12 * (m / 12);
  const int top = std::max<int>(high, m + 12);
  return {static_cast<std::uint8_t>(lo), static_cast<std::uint8_t>(std::min(12 * (top / 12) + 11, 127))};
}

std::string subtitle(const dsp::sampled::format::Manifest& m, std::size_t strings, int frets) {
  constexpr const char* k_dot = "  ·  ";
  std::string s;
  if (!m.family.empty()) s = upper_ascii(m.family) + k_dot;
  s += upper_ascii(m.profile);
  if (strings > 0)
    s += std::string(k_dot) + std::to_string(strings) + " STRINGS" + k_dot + std::to_string(frets) + " FRETS";
  s += std::string(k_dot) + note_name(m.range[0]) + "–" + note_name(m.range[1]);
  return s;
}

std::string loading_text(float progress) {
  return "Loading " + std::to_string(static_cast<int>(std::lround(std::clamp(progress, 0.0f, 1.0f) * 100))) +
         "%";
}

// Call it before reading inst, status or load_key in a frame, since it may replace them.
void sync_header(SampledPanelState& st, const model::Plugin& device, double sample_rate) {
  namespace load = dsp::sampled::load;
  const bool same = st.seen && st.last_state == device.state;
  if (!same) {
    st.seen = true;
    st.last_state = device.state;
    const auto state = dsp::sampled::state::State::parse(
        device.state ? std::optional<std::string_view>(*device.state) : std::nullopt);
    const auto dir = dsp::sampled::resolve_dir(state);
    // The sample rate is part of the key, so the same folder at another rate is another load.
    st.load_key = dir ? load::LoadSpec{*dir, sample_rate}.key() : 0;
    // A changed state text drops the instrument even if the key comes out the same, so the header
    // data is built again.
    st.inst.reset();
    st.hero.reset();
  }
  if (st.inst && st.inst->key == st.load_key) return;
  st.inst.reset();
  // Cleared on each query and set again in the Failed branch, so a load that is retried leaves the
  // failed state by itself.
  st.load_failed = false;
  if (st.load_key == 0) {
    st.status = "No instrument";
    return;
  }
  const load::Status status = load::status(st.load_key);
  if (std::holds_alternative<load::Missing>(status)) {
    st.status = "Waiting";
  } else if (const auto* l = std::get_if<load::Loading>(&status)) {
    st.status = loading_text(l->progress);
  } else if (const auto* f = std::get_if<load::Failed>(&status)) {
    st.status = "Could not load: " + f->message;
    st.load_failed = true;
  } else if (const auto* r = std::get_if<load::Ready>(&status); r != nullptr && r->inst) {
    st.status.clear();
    st.inst = r->inst;
    build_header(st, *st.inst);
  }
}

// Bins 8 to 15 carry a string's fret plus one, so 0 means silent and 1 an open string; bins 16 to
// 23 carry its level. A level of 0.1 gives 0.6, but a glow that stood at 1.0 falls no lower than
// 0.8 in one frame. A silent string keeps its last fret, so its marker fades in place.
void update_glow(SampledPanelState& st, const dsp::tap::FxTap* tap) {
  for (std::size_t s = 0; s < 8; ++s) {
    const int f = tap != nullptr ? static_cast<int>(tap->bin(8 + s)) - 1 : -1;
    if (f >= 0) {
      st.string_fret[s] = f;
      st.string_glow[s] = std::max(std::clamp(6 * tap->bin(16 + s), 0.25f, 1.0f), 0.8f * st.string_glow[s]);
    } else {
      st.string_glow[s] *= 0.8f;
    }
  }
  std::array<float, 128> v{};
  if (tap != nullptr && tap->ring_count() > 0) {
    const dsp::tap::Ring& ring = tap->ring(0);
    const std::uint64_t pos = ring.pos();
    // Takes the newest values, at most 128, and lines them up with the end of v. With 100 written,
    // v[28] to v[127] are filled and the rest stay 0.
    const std::uint64_t have = std::min<std::uint64_t>({pos, 128, ring.size()});
    for (std::uint64_t i = 0; i < have; ++i) v[128 - have + i] = ring.at(pos - have + i);
  }
  for (std::size_t n = 0; n < 128; ++n)
    st.key_glow[n] = std::max(std::min(6 * v[n], 1.0f), 0.8f * st.key_glow[n]);
}

// The order matters: a glow that still fades asks for a frame at once even while a failed load is
// shown.
NextFrame next_frame(const SampledPanelState& st, const dsp::tap::FxTap* tap) noexcept {
  const auto lit = [](float g) { return g > 0.01f; };
  if (std::any_of(st.key_glow.begin(), st.key_glow.end(), lit) ||
      std::any_of(st.string_glow.begin(), st.string_glow.end(), lit))
    return NextFrame::at_once;
  if (tap != nullptr && tap->bin(0) == 0.5f) return NextFrame::at_once;
  if (st.load_key != 0 && !st.inst) return st.load_failed ? NextFrame::poll : NextFrame::at_once;
  return NextFrame::when_asked;
}

std::vector<InstrumentEntry> instrument_entries(const Json& installed) {
  std::vector<InstrumentEntry> out;
  if (!installed.is_array()) return out;
  for (const Json& rec : installed) {
    InstrumentEntry e;
    e.name = text_of(rec, "name");
    e.path = text_of(rec, "path");
    e.family = text_of(rec, "family");
    const std::string thumb = text_of(rec, "thumb");
    e.thumb =
        sampled_art::thumb_source(thumb.empty() ? std::nullopt : std::optional<std::string>(thumb), e.family);
    out.push_back(std::move(e));
  }
  return out;
}

// Clearing the flag and storing a list, even an empty one after an error, keeps the panel from
// asking again each frame.
void on_instruments_reply(SampledPanelState& st, const commands::CmdResult& result) {
  st.list_requested = false;
  if (result && result->is_object())
    if (const auto it = result->find("installed"); it != result->end() && it->is_array()) {
      st.instruments = instrument_entries(*it);
      return;
    }
  st.instruments = std::vector<InstrumentEntry>{};
}

void on_sfz_import_reply(SampledPanelState& st, views::CommandSink& sink, const std::string& track,
                         const commands::CmdResult& result) {
  if (!result) {
    *st.error = panels::ActionError{"sm_pick", result.error()};
    sink.show_status(result.error(), true);
    return;
  }
  // The engine answers a list of imported instruments; the first is the one loaded.
  Json imported = Json::object();
  if (result->is_object())
    if (const auto it = result->find("imported"); it != result->end() && it->is_array() && !it->empty())
      imported = it->front();
  std::string name = text_of(imported, "name");
  if (!imported.is_object() || !imported.contains("name") || !imported["name"].is_string()) name = "SFZ";
  sink.show_status("Imported " + name + " (" + std::to_string(ignored_count(imported)) +
                       " opcodes not used; sfz-import.json in its folder lists them)",
                   false);
  st.error->reset();
  if (imported.is_object() && imported.contains("path") && imported["path"].is_string())
    sink.send("sampled_load", Json{{"track", track}, {"instrument", imported["path"].get<std::string>()}});
  // Without a list, the next draw requests it again and so finds the new instrument.
  st.instruments.reset();
}

}  // namespace app::inspector::sampled
