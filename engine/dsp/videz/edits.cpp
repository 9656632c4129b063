/*
 * Turns a JSON patch into a complete parameter map, picks a test phrase for the result and renders
 * it offline to stereo. The functions share no state, so the map from `apply` has to be passed on
 * to `audition_phrase` and `render`. Inside a patch the order matters: base sound, missing rows,
 * single parameters, modulations, then pattern, so a later step can overwrite an earlier one. An
 * error stops the sequence at once and undoes nothing.
 */
#include "engine/dsp/videz/edits.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/dsp/videz/mod.h"
#include "engine/dsp/videz/patch.h"
#include "engine/dsp/videz/synth.h"
#include "engine/util/unicode.h"

namespace dsp::videz::patch {

using nlohmann::json;

// A patch that is not an object still gets the missing rows filled in and returns a null preset,
// not an error.
util::Result<const presets::Preset*> apply(ParamMap& params, const json& p) {
  const presets::Preset* chosen = nullptr;
  if (p.is_object()) {
    std::optional<std::string> category;
    // A category that is not a string counts as absent; an unknown one fails before `params` is
    // touched.
    if (const auto it = p.find("category"); it != p.end() && it->is_string()) {
      category = util::unicode_lower(it->get<std::string>());
      if (std::find(presets::CATEGORIES.begin(), presets::CATEGORIES.end(), *category) ==
          presets::CATEGORIES.end())
        return util::fail("no category '" + *category + "'. Categories: " + presets::category_list());
    }
    const auto preset = p.find("preset");
    const bool has_preset = preset != p.end() && preset->is_string();
    // With both keys the first match in table order wins. The two tests run in opposite
    // directions: the name must contain the query, but the query must contain the tag, so "warm
    // bass" hits the tag "warm" without being part of the name. Tags are compared as stored
    // against a lower-cased query.
    if (has_preset && category) {
      const std::string query = util::unicode_lower(preset->get<std::string>());
      for (const presets::Preset& x : presets::all()) {
        if (x.category != *category) continue;
        bool hit = util::unicode_lower(x.name).find(query) != std::string::npos;
        for (std::size_t t = 0; !hit && t < x.tags.size(); ++t)
          hit = query.find(x.tags[t]) != std::string::npos;
        if (hit) {
          chosen = &x;
          break;
        }
      }
      if (!chosen) return util::fail("no " + *category + " preset like '" + preset->get<std::string>() + "'");
    } else if (has_preset) {
      auto found = presets::find(preset->get<std::string>());
      if (!found) return util::fail(found.error());
      chosen = found.value();
    } else if (category) {
      for (const presets::Preset& x : presets::all())
        if (x.category == *category) {
          chosen = &x;
          break;
        }
    }
    // A base sound replaces the whole map, and a chosen preset takes precedence over `init`. With
    // neither, the edits below build on the caller's values.
    if (chosen) {
      params = chosen->params;
    } else if (const auto init = p.find("init"); init != p.end() && init->is_boolean() && init->get<bool>()) {
      params = defaults();
    }
  }
  // `try_emplace` leaves existing rows alone, so this only completes a partial map, and the edits
  // below start from a full one.
  for (const ParamSpec& r : specs()) params.try_emplace(std::string(r.name), r.default_value);
  if (!p.is_object()) return chosen;
  if (const auto it = p.find("params"); it != p.end() && it->is_object()) {
    // Gathered apart first, so one unreadable value fails before any of them reaches `params`.
    ParamMap edits;
    for (const auto& [name, v] : it->items()) {
      auto x = json_value(name, v);
      if (!x) return util::fail(x.error());
      edits.insert_or_assign(name, x.value());
    }
    if (auto m = merge(params, edits); !m) return util::fail(m.error());
  }
  // Applied in array order; when one fails, those before it stay in the map.
  if (const auto it = p.find("mods"); it != p.end() && it->is_array()) {
    for (const json& m : *it)
      if (auto s = set_mod(params, m); !s) return util::fail(s.error());
  }
  if (const auto it = p.find("pattern"); it != p.end() && it->is_string()) {
    auto steps = parse_pattern(it->get<std::string>());
    if (!steps) return util::fail(steps.error());
    set_pattern(params, steps.value());
  }
  return chosen;
}

std::vector<PhraseNote> audition_phrase(const ParamMap& params, std::string_view category,
                                        std::optional<std::uint8_t> root) {
  const bool arp = value(params, row::arp_on) > 0.5;
  const bool seq = value(params, row::seq_on) > 0.5;
  const bool duo = value(params, row::voicing) > 0.5;
  const bool low = category == "bass" || category == "perc" || category == "modern";
  // An explicit root wins. Otherwise the low categories take 36 even with the sequencer on, the
  // sequencer takes 48 and the rest 60.
  const std::uint8_t r = root ? *root : low ? 36 : seq ? 48 : 60;
  // Start and length in seconds, semitones above the root, velocity.
  struct N {
    double s, l;
    int off, vel;
  };
  std::vector<N> list;
  if (arp) {
    list = {{0, 2.6, 0, 100}, {0, 2.6, 3, 100}, {0, 2.6, 7, 100}};
  } else if (seq) {
    list = {{0, 2.8, 0, 100}};
  } else if (category == "fx") {
    list = {{0, 2.4, 0, 100}};
  } else if (category == "pad") {
    list = duo ? std::vector<N>{{0, 2.4, 0, 90}, {0, 2.4, 7, 90}} : std::vector<N>{{0, 2.4, 0, 100}};
  } else if (category == "perc") {
    list = {{0, 0.2, 0, 120}, {0.5, 0.2, 0, 90}, {0.75, 0.2, 0, 110}, {1.0, 0.2, 0, 120}};
  } else if (category == "lead" || category == "sync") {
    // Each note starts before the last one ends (the second at 0.45 s, the first ending at 0.5 s),
    // so legato and glide behaviour can be heard.
    list = {{0, 0.5, 0, 100}, {0.45, 0.4, 7, 100}, {0.8, 0.3, 10, 105}, {1.05, 1.3, 12, 100}};
  } else if (category == "brass") {
    list =
        duo ? std::vector<N>{{0, 0.35, 0, 110}, {0, 0.35, 7, 110}, {0.75, 1.2, 2, 100}, {0.75, 1.2, 9, 100}}
            : std::vector<N>{{0, 0.3, 0, 115}, {0.5, 0.3, 3, 110}, {1.0, 1.2, 7, 100}};
  } else if (category == "bass" || category == "modern") {
    list = {{0, 0.22, 0, 110},   {0.25, 0.2, 0, 80}, {0.5, 0.22, 12, 100},
            {0.75, 0.2, 10, 90}, {1.0, 0.4, 7, 110}, {1.5, 0.22, 3, 100}};
  } else {
    list = {{0, 0.25, 0, 100}, {0.25, 0.25, 3, 100}, {0.5, 0.25, 7, 100}, {0.75, 0.6, 12, 100}};
  }
  std::vector<PhraseNote> out;
  // Nothing is clamped here: with offsets up to 12, a root of at most 115 keeps the pitches within
  // MIDI's 0 to 127.
  for (const N& n : list) out.push_back({n.s, n.l, std::uint8_t(r + n.off), std::uint8_t(n.vel)});
  return out;
}

// The length comes from `seconds` alone, so the caller has to allow for release and effect tails
// beyond the last note.
Stereo render(const ParamMap& params, const std::vector<PhraseNote>& notes, float sample_rate, double bpm,
              double seconds) {
  constexpr std::uint32_t kBlock = 512;
  synth::Videz device;
  device.prepare(sample_rate, kBlock);
  device.set_params(params);
  struct Timed {
    std::int64_t frame;
    MidiEvent event;
  };
  std::vector<Timed> events;
  const auto frame = [&](double t) { return std::max<std::int64_t>(std::int64_t(t * sample_rate), 0); };
  for (const PhraseNote& n : notes) {
    events.push_back({frame(n.start), MidiEvent{0, {0x90, n.pitch, n.velocity}, 3}});
    events.push_back({frame(n.start + n.length), MidiEvent{0, {0x80, n.pitch, 0}, 3}});
  }
  // Stability settles ties: when one note ends on the frame where the next one in the list starts,
  // its note-off was pushed first and stays first.
  std::stable_sort(events.begin(), events.end(),
                   [](const Timed& a, const Timed& b) { return a.frame < b.frame; });
  const std::size_t total = std::size_t(std::max(seconds * sample_rate, 0.0));
  Stereo out;
  out.left.assign(total, 0.0f);
  out.right.assign(total, 0.0f);
  std::vector<MidiEvent> block_events;
  block_events.reserve(events.size());
  std::size_t next = 0;
  for (std::size_t at = 0; at < total;) {
    const std::size_t n = std::min<std::size_t>(kBlock, total - at);
    block_events.clear();
    // Takes the events before the block's end. With blocks of 512, frame 600 falls in the second
    // one at offset 88; events at or past `total` are not sent.
    while (next < events.size() && events[next].frame < std::int64_t(at + n)) {
      MidiEvent e = events[next].event;
      e.offset = std::uint32_t(std::max<std::int64_t>(events[next].frame - std::int64_t(at), 0));
      block_events.push_back(e);
      ++next;
    }
    BlockCtx ctx;
    ctx.events = block_events;
    ctx.bpm = bpm;
    ctx.playing = true;
    ctx.position = at;
    ctx.sample_rate = sample_rate;
    device.process(std::span<float>(out.left.data() + at, n), std::span<float>(out.right.data() + at, n),
                   ctx);
    at += n;
  }
  return out;
}

}  // namespace dsp::videz::patch
