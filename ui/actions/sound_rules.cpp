/*
 * Turns a sound entry into what the interface needs: a target to put it on, the arguments of the
 * request, the status and footer texts, and the rows of the list. The entry's kind string picks
 * the branch in use_target, filter_admits and kind_label, so a new kind has to be considered in
 * each of them. sound_rows drives the list: it splits the search into words, drops entries that
 * filter_admits refuses, and ranks the rest with match_sound. The one piece of shared data is the
 * constant filter table, whose positions empty_sounds_text also depends on.
 */
#include "ui/actions/sound_rules.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/model/project.h"
#include "engine/tempo/tempo_record.h"
#include "engine/util/unicode.h"
#include "ui/actions/actions.h"
#include "ui/actions/match.h"
#include "ui/actions/selection.h"
#include "ui/view_calc/ruler_grid.h"

namespace app::sounds_ui {
namespace {

bool any_of(std::string_view kind, std::initializer_list<std::string_view> kinds) {
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

}  // namespace

// Skips blanks, then measures a word, counting n down once per word found. With "synth instrument
// VST3" and n = 1 the first pass steps over "synth" and the second returns "instrument". The
// result is a view into the text, so it must not outlive it.
std::string_view word_at(std::string_view text, std::size_t n) {
  std::size_t i = 0;
  for (;;) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
    if (i >= text.size()) return {};
    std::size_t j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != '\t' && text[j] != '\n') ++j;
    if (n-- == 0) return text.substr(i, j - i);
    i = j;
  }
}

bool is_instrument_preset(const SoundEntry& entry) { return word_at(entry.tags, 1) == "instrument"; }

// Tests the kind group by group and returns at the first that fits; kinds not named fall through
// to the insert chain at the end. A selected track is used only when it suits the sound, otherwise
// the target is a new track.
UseTarget use_target(const model::Project& project, const std::optional<std::string>& selected_track,
                     double position, const std::optional<PadAim>& aim, const SoundEntry& entry) {
  const model::Track* s = selected_track ? app::find_track(project, *selected_track) : nullptr;
  const bool inst = s != nullptr && s->kind == model::TrackKind::instrument;
  const bool audio = s != nullptr && s->kind == model::TrackKind::audio;
  // Start of the bar that holds the position. The added microsecond keeps a position that rounding
  // left just short of a bar line, such as 3.9999999 for 4.0, from snapping back a whole bar.
  // Being a lambda, it builds the tempo map only for the kinds that start on a bar.
  const auto bar = [&] { return tempo_ui::bar_span_at(::tempo::map_of(project), position + 0.000001).start; };
  const std::string_view k = entry.kind;
  // Reads the selected track without a check, so it may be called only where s is known not to be
  // null; inst, audio and drums each imply that.
  const auto on = [&](std::string_view verb, double start) {
    return UseTarget{s->id, start, std::string(verb) + " " + s->name};
  };
  const auto fresh = [](std::string label, double start) {
    return UseTarget{std::nullopt, start, std::move(label)};
  };
  // A plugin preset that is not an instrument's fails this test and goes on to the insert chain
  // below.
  if (any_of(k, {"kit", "preset", "instrument"}) || (k == "plugin_preset" && is_instrument_preset(entry)))
    return inst ? on("Use on", 0) : fresh("New track", 0);
  // Audio material starts exactly at the transport position, while MIDI and patterns below are
  // moved to the start of the bar.
  if (k == "loop" || k == "audio") return audio ? on("Add to", position) : fresh("New track", position);
  if (k == "midi") {
    if (inst) return on("Add to", bar());
    return fresh(entry.tags.find(" drums ") != std::string::npos ? "New drum track" : "New track", bar());
  }
  // An aimed pad wins over the selected track, and the start is then 0 because the sound belongs
  // to the pad and not to a point in time.
  if (k == "sample") {
    if (aim) return UseTarget{aim->track, 0, "Put on " + aim->label};
    return audio ? on("Add to", position) : fresh("New track", position);
  }
  if (k == "pattern") {
    // Looks at the instrument's type and not only at the track's kind, since a pattern needs a
    // drum instrument to play it. The instrument may be absent, so it is tested before its type is
    // read.
    const bool drums = s != nullptr && s->instrument && s->instrument->type == "drums";
    return drums ? on("Add to", bar()) : fresh("New drum track", bar());
  }
  // Effects, effect presets, chains and presets of effect plugins go into an insert chain.
  if (entry.tags.find("master") != std::string::npos || s == nullptr)
    return UseTarget{std::string("master"), 0, "Add to Master"};
  // The null case has returned above, so s can be read here. The track's kind does not matter for
  // an insert chain.
  return on("Add to", 0);
}

nlohmann::json sound_add_args(const SoundEntry& entry, const std::optional<std::string>& track,
                              std::optional<int> pad, const std::optional<std::string>& part, double start) {
  // JSON has no way to write infinity or NaN, so such a start is sent as an explicit null. The key
  // "start" is present in either case, whereas the optional keys below are left out when they have
  // no value.
  nlohmann::json args{{"id", entry.id},
                      {"start", std::isfinite(start) ? nlohmann::json(start) : nlohmann::json()}};
  if (track) args["track"] = *track;
  if (pad) args["pad"] = *pad;
  if (part) args["part"] = *part;
  return args;
}

bool may_download(std::string_view kind) { return any_of(kind, {"sample", "loop", "midi"}); }

// The pad is tested before the new track, so a sample reported with both names its pad. A result
// that is not an object finds neither key and gets the last, general sentence.
std::string added_text(std::string_view kind, std::string_view name, const nlohmann::json& result,
                       std::string_view where) {
  const std::string takes_back = shortcuts::shortcut_text("undo") + " takes it back.";
  const auto pad = result.find("pad");
  // Here the pad is expected as text, the name to show, unlike the number that sound_add_args
  // sends.
  if (kind == "sample" && pad != result.end() && pad->is_string())
    return std::string(name) + " is on the " + pad->get<std::string>() + " pad. " + takes_back;
  const auto created = result.find("created_track");
  if (created != result.end() && created->is_boolean() && created->get<bool>())
    return std::string(name) + " is on a new track. " + takes_back;
  return std::string(name) + " added to " + std::string(where) + ". " + takes_back;
}

// Each fact is read on its own: a missing or mistyped field leaves that fact at its default and
// does not disturb the others.
ListFacts list_facts(const nlohmann::json& result) {
  ListFacts f;
  if (!result.is_object()) return f;
  if (const auto it = result.find("folders"); it != result.end() && it->is_array())
    for (const nlohmann::json& v : *it)
      if (v.is_string()) f.folders.push_back(v.get<std::string>());
  if (const auto lib = result.find("library"); lib != result.end() && lib->is_object()) {
    const auto enabled = lib->find("enabled"), loading = lib->find("loading"), count = lib->find("count");
    // Comparing with true also rejects values that are not booleans. The loading flag counts only
    // while the library is enabled.
    f.library_loading =
        enabled != lib->end() && *enabled == true && loading != lib->end() && *loading == true;
    // Caps the count before narrowing it: 4294967296 becomes 4294967295, where a plain cast would
    // wrap to 0 and read as an empty library. A negative count leaves the default 0.
    if (count != lib->end() && count->is_number_integer() && count->get<long long>() >= 0)
      f.library_count = static_cast<unsigned>(std::min<long long>(count->get<long long>(), 0xffffffffLL));
  }
  return f;
}

// The order is part of the contract: k_filter_audio, k_filter_favourites and k_filter_plugins are
// positions in this table, and so are the bare 3, 4 and 5 in empty_sounds_text. Moving or
// inserting a chip means changing those too.
const std::array<SoundFilter, 11>& sound_filters() {
  static const std::array<SoundFilter, 11> filters{{{"All", {}},
                                                    {"Instruments", {"instrument", "preset"}},
                                                    {"Drums", {"kit", "pattern"}},
                                                    {"Samples", {"sample"}},
                                                    {"Loops", {"loop"}},
                                                    {"MIDI", {"midi"}},
                                                    {"Effects", {"effect", "effect_preset"}},
                                                    {"Chains", {"chain"}},
                                                    {"Audio", {"audio"}},
                                                    {"Favourites", {"*"}},
                                                    {"In my plugins", {"plugin_preset"}}}};
  return filters;
}

// An index outside the table admits everything, just as "All" does, so a bad index cannot read
// past the array.
bool filter_admits(int filter, const SoundEntry& entry) {
  if (filter < 0 || filter >= static_cast<int>(sound_filters().size())) return true;
  const SoundFilter& f = sound_filters()[static_cast<std::size_t>(filter)];
  if (f.kinds.empty()) return true;
  if (f.kinds.size() == 1 && f.kinds[0] == "*") return entry.favorite;
  return std::find(f.kinds.begin(), f.kinds.end(), entry.kind) != f.kinds.end();
}

std::optional<int> match_sound(const std::vector<std::string>& words, const SoundEntry& entry) {
  if (words.empty()) return 0;
  // The name is tried alone first, and its bonus lifts name matches above equally good matches
  // found elsewhere.
  if (const palette::Match m = palette::match_score(words, entry.name); m.matched) return m.score + 60;
  std::string kind = entry.kind;
  // Makes "effect_preset" searchable as the two words "effect preset".
  std::replace(kind.begin(), kind.end(), '_', ' ');
  // The name is included again so that a search can take one word from the name and another from
  // the category or tags.
  const palette::Match m =
      palette::match_score(words, entry.name + " " + entry.category + " " + entry.tags + " " + kind);
  if (!m.matched) return std::nullopt;
  return m.score;
}

std::vector<SoundRow> sound_rows(const std::vector<SoundEntry>& entries, int filter,
                                 std::string_view search) {
  const std::vector<std::string> words = palette::query_words(search);
  // Pairs of score and index into the entries, gathered in list order.
  std::vector<std::pair<int, std::size_t>> hits;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!filter_admits(filter, entries[i])) continue;
    if (const std::optional<int> s = match_sound(words, entries[i])) hits.emplace_back(*s, i);
  }
  std::vector<SoundRow> rows;
  if (!words.empty()) {
    // The sort must be stable, so that equal scores keep the order of the list.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& h : hits) rows.push_back({false, {}, 0, h.second});
    return rows;
  }
  for (std::size_t h = 0; h < hits.size(); ++h) {
    const std::string& cat = entries[hits[h].second].category;
    // Compares with the previous hit, not the previous entry, so entries that were filtered out do
    // not split a run.
    if (h == 0 || entries[hits[h - 1].second].category != cat) {
      // Counts over all hits, not just this run: categories A, B, A give the headers A 2, B 1, A
      // 2.
      const auto n = std::count_if(hits.begin(), hits.end(),
                                   [&](const auto& o) { return entries[o.second].category == cat; });
      rows.push_back({true, cat, static_cast<std::size_t>(n), 0});
    }
    rows.push_back({false, {}, 0, hits[h].second});
  }
  return rows;
}

// The order of the tests sets which reason is shown: loading hides all others, and a search that
// found nothing comes before anything about the filter. A search of blanks has no words and counts
// as none.
EmptyText empty_sounds_text(bool loading, std::string_view search, int filter, unsigned library_count,
                            bool library_loading, std::string_view library_address) {
  if (loading) return {"Loading sounds\u2026", ""};
  if (!palette::query_words(search).empty()) {
    // Trimmed of the same white space that separates the words (a no-break space too).
    return {"Nothing called \u201c" + std::string(util::unicode_trim(search)) + "\u201d",
            "Try fewer letters, another filter, or ask the assistant for the sound you hear."};
  }
  const std::string address(library_address);
  // Samples, Loops and MIDI, the chips whose kinds may_download accepts. Once the library has a
  // count, they fall through to the plain text at the end.
  if ((filter == 3 || filter == 4 || filter == 5) && library_count == 0) {
    if (library_loading)
      return {"Getting the free sound library\u2026",
              "Drums, synth loops and MIDI from " + address +
                  ". It is kept on this computer after the first time."};
    return {"The free sound library is not here yet",
            "It loads from " + address + " the first time the computer is online, then works offline."};
  }
  if (filter == k_filter_favourites)
    return {"No favourites yet", "Star a sound and it stays here in every project."};
  if (filter == k_filter_plugins)
    return {
        "No plugin presets found",
        "Presets inside your VST3/AU plugins show up here: their own programs, preset files on this computer "
        "and sounds you save from a plugin's panel."};
  if (filter == k_filter_audio)
    return {"No audio files yet", "Add a folder of loops or samples below, or record something."};
  return {"Nothing here", ""};
}

std::string kind_label(const SoundEntry& entry) {
  const std::string_view k = entry.kind;
  // Also protects the access to the first character further down, which needs a text that is not
  // empty.
  if (k.empty()) return {};
  if (k == "kit") return "Drum kit";
  if (k == "loop") return "Loop";
  if (k == "midi") return "MIDI";
  if (k == "chain") return "Effect chain";
  if (k == "audio") return "Audio";
  if (k == "sample") return "One-shot";
  if (k == "pattern") return "Drum pattern";
  if (any_of(k, {"preset", "effect_preset", "plugin_preset"})) return entry.category + " preset";
  std::string out(k);
  // The cast to unsigned char is required, because toupper is undefined for negative values other
  // than EOF. "effect" becomes "Effect".
  out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
  return out;
}

std::string detail_text(const SoundEntry& entry, std::string_view library_address) {
  if (may_download(entry.kind))
    return entry.about + ". Free from " + std::string(library_address) +
           ", saved to your Library the first time you use it.";
  const std::string label = kind_label(entry);
  // An audio entry shows its label alone, even when it has an about text.
  if (entry.kind == "audio" || entry.about.empty()) return label;
  return label + ". " + entry.about;
}

}  // namespace app::sounds_ui
