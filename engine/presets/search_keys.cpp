/*
 * Lays out the folded texts of a preset list in one buffer and gathers entries with equal plugin
 * data into shared groups. Both constructors run make() once; it first records offsets and group
 * numbers, then turns them into views and pointers when the storage has stopped growing.
 */
#include "engine/presets/search_keys.h"

#include <map>
#include <tuple>

#include "engine/presets/search.h"

namespace presets::search {
namespace {

// The folders, then the tags, separated by spaces.
std::string place_text(const PresetRef& e) {
  std::string out;
  for (std::size_t i = 0; i < e.folder.size(); ++i) {
    if (i > 0) out += ' ';
    out += e.folder[i];
  }
  // Keeps the last folder and first tag from running together; an entry with neither gives a
  // single space.
  out += ' ';
  for (std::size_t i = 0; i < e.tags.size(); ++i) {
    if (i > 0) out += ' ';
    out += e.tags[i];
  }
  return out;
}

}  // namespace

KeyIndex::KeyIndex(std::span<const PresetRef> entries) {
  std::vector<const PresetRef*> all;
  all.reserve(entries.size());
  for (const PresetRef& e : entries) all.push_back(&e);
  make(all);
}

KeyIndex::KeyIndex(std::span<const PresetRef* const> entries) { make(entries); }

void KeyIndex::make(std::span<const PresetRef* const> entries) {
  // Offsets first: the views are made once the buffer no longer moves.
  struct Span {
    std::size_t name, place, end, group;
  };
  std::vector<Span> spans;
  spans.reserve(entries.size());
  using GroupKey = std::tuple<std::string_view, std::string_view, std::string_view, std::string_view, bool>;
  // Its keys view the entries' own strings, so it must not outlive this call; groups_ holds
  // copies.
  std::map<GroupKey, std::size_t> group_of;
  for (const PresetRef* e : entries) {
    Span s{};
    s.name = text_.size();
    // Folding can change the byte length, so offsets are taken from text_ itself.
    text_ += fold(e->name);
    s.place = text_.size();
    text_ += fold(place_text(*e));
    s.end = text_.size();
    const GroupKey key{e->uid, e->source, e->kind, e->plugin, e->instrument};
    auto [at, fresh] = group_of.try_emplace(key, groups_.size());
    if (fresh) groups_.push_back({e->uid, e->source, e->kind, fold(e->plugin), e->instrument});
    s.group = at->second;
    spans.push_back(s);
  }
  keys_.reserve(spans.size());
  const std::string_view text = text_;
  for (const Span& s : spans)
    keys_.push_back(
        {text.substr(s.name, s.place - s.name), text.substr(s.place, s.end - s.place), &groups_[s.group]});
}

}  // namespace presets::search
