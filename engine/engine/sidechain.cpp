/*
 * Puts a project's tracks in an order where whatever feeds or keys a track comes before it, and
 * tells when no such order exists. The candidate tracks are listed with buses last, the links
 * between them become a graph of list positions, and a topological sort gives back either those
 * positions or the ones it could not place. Positions therefore mean something only for the list
 * they were computed from. One path falls back to the unsorted list with a false flag; the other
 * removes keys without a usable source, then turns a loop into an error message.
 */
#include "engine/engine/sidechain.h"

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <unordered_map>

#include "engine/dsp/registry.h"
#include "engine/graph/plan.h"
#include "engine/model/project.h"

namespace engine::sidechain {

bool keyed_type(std::string_view type) { return dsp::builtin_has(type, dsp::k_keyed); }

// A stored key is not enough: on a hosted device, or a built-in type without the keyed trait, it
// makes no link.
bool is_keyed(const model::Plugin& device) {
  return device.sidechain.has_value() && device.kind == model::PluginKind::builtin && keyed_type(device.type);
}

std::vector<const model::Track*> candidates(const model::Project& project) {
  std::vector<const model::Track*> list;
  for (const auto& t : project.tracks) {
    if (t.kind != model::TrackKind::bus) list.push_back(&t);
  }
  for (const auto& t : project.tracks) {
    if (t.kind == model::TrackKind::bus) list.push_back(&t);
  }
  // The cut comes after the buses are appended, so buses are the first to go in a project over the
  // limit.
  if (list.size() > graph::k_max_tracks) list.resize(graph::k_max_tracks);
  return list;
}

std::variant<std::vector<std::size_t>, Loop> topo_order(const std::vector<const model::Track*>& list) {
  const std::size_t n = list.size();
  std::unordered_map<std::string_view, std::size_t> pos;
  pos.reserve(n);
  // If an id occurs twice, emplace keeps the first position. Ids absent from the list find nothing
  // below and make no link.
  for (std::size_t i = 0; i < n; ++i) pos.emplace(list[i]->id, i);
  // Each link as (what goes first, what waits for it): a track before the bus it feeds, a key
  // source before the track it keys.
  std::vector<std::pair<std::size_t, std::size_t>> links;
  for (std::size_t i = 0; i < n; ++i) {
    const model::Track& t = *list[i];
    // Feeds run only from a non-bus track to a bus, so a loop needs at least one key link.
    if (t.kind != model::TrackKind::bus) {
      auto feed = [&](const std::string& bus) {
        auto it = pos.find(bus);
        if (it != pos.end() && list[it->second]->kind == model::TrackKind::bus)
          links.emplace_back(i, it->second);
      };
      feed(t.output);
      for (const auto& s : t.sends) feed(s.bus);
    }
    for (const auto& d : t.chain) {
      if (!is_keyed(d)) continue;
      auto it = pos.find(d.sidechain->source);
      // A track keyed from itself gets no link; it would wait for itself and never be placed.
      if (it != pos.end() && it->second != i) links.emplace_back(it->second, i);
    }
  }
  // Each step places the earliest position whose inputs are all placed: the positions ready
  // to go wait in a min-heap, and each placed one counts down those it feeds (`feeds`, from
  // `first[i]` to `first[i + 1]`).
  std::vector<std::size_t> waiting(n, 0);
  std::vector<std::size_t> first(n + 1, 0);
  for (const auto& [from, to] : links) {
    // A repeated link, such as an output and a send to the same bus, is counted twice here and
    // counted down twice below.
    ++waiting[to];
    ++first[from + 1];
  }
  // Turns counts into offsets: with four tracks and links 0-2, 0-3 and 1-2, `first` goes from
  // 0,2,1,0,0 to 0,2,3,3,3 and `feeds` becomes 2,3,2.
  for (std::size_t i = 0; i < n; ++i) first[i + 1] += first[i];
  std::vector<std::size_t> feeds(links.size());
  // Write cursors are a copy, because `first` must stay intact for the walk below.
  std::vector<std::size_t> filled(first.begin(), first.end() - 1);
  for (const auto& [from, to] : links) feeds[filled[from]++] = to;
  std::vector<std::size_t> ready;
  for (std::size_t i = 0; i < n; ++i) {
    if (waiting[i] == 0) ready.push_back(i);
  }
  const std::greater<std::size_t> later;
  std::make_heap(ready.begin(), ready.end(), later);
  std::vector<bool> placed(n, false);
  std::vector<std::size_t> order;
  order.reserve(n);
  while (!ready.empty()) {
    std::pop_heap(ready.begin(), ready.end(), later);
    const std::size_t i = ready.back();
    ready.pop_back();
    placed[i] = true;
    order.push_back(i);
    for (std::size_t k = first[i]; k < first[i + 1]; ++k) {
      const std::size_t f = feeds[k];
      if (--waiting[f] != 0) continue;
      ready.push_back(f);
      std::push_heap(ready.begin(), ready.end(), later);
    }
  }
  // The unplaced positions include tracks that merely wait on a loop as well as those in it.
  if (order.size() < n) {
    Loop loop;
    for (std::size_t i = 0; i < n; ++i) {
      if (!placed[i]) loop.unplaced.push_back(i);
    }
    return loop;
  }
  return order;
}

// The returned pointers refer into `project`, so they last only while its track list is left
// alone.
std::pair<std::vector<const model::Track*>, bool> order(const model::Project& project) {
  auto list = candidates(project);
  auto result = topo_order(list);
  if (auto* positions = std::get_if<std::vector<std::size_t>>(&result)) {
    std::vector<const model::Track*> ordered;
    ordered.reserve(positions->size());
    for (std::size_t p : *positions) ordered.push_back(list[p]);
    return {std::move(ordered), true};
  }
  return {std::move(list), false};
}

// The earlier chain is taken from `was_chain`; `was.chain` is not read. Chains are compared slot
// by slot, so moving a keyed device counts as a change.
bool same_links(const model::Track& now, const model::Track& was,
                const std::vector<model::Plugin>& was_chain) {
  if (now.id != was.id || now.kind != was.kind || now.output != was.output || now.sends != was.sends)
    return false;
  const auto key = [](const std::optional<model::Plugin>& d) {
    return d ? d->sidechain : std::optional<model::SideKey>();
  };
  if (key(now.instrument) != key(was.instrument) || now.chain.size() != was_chain.size()) return false;
  for (std::size_t i = 0; i < now.chain.size(); ++i) {
    const model::Plugin& d = now.chain[i];
    const model::Plugin& e = was_chain[i];
    // A change of type can switch a link on or off while the stored key stays equal, hence the
    // second test.
    if (d.sidechain != e.sidechain || is_keyed(d) != is_keyed(e)) return false;
  }
  return true;
}

std::size_t drop_stale_keys(model::Project& project) {
  std::set<std::string_view> ids;
  for (const auto& t : project.tracks) ids.insert(t.id);
  std::size_t dropped = 0;
  // Master devices pass null for `own`, since there is no track id they could be keyed from by
  // mistake.
  const auto drop = [&](model::Plugin& d, const std::string* own) {
    if (d.sidechain &&
        (ids.count(d.sidechain->source) == 0 || (own != nullptr && d.sidechain->source == *own))) {
      d.sidechain.reset();
      ++dropped;
    }
  };
  for (auto& t : project.tracks) {
    for (auto& d : t.chain) drop(d, &t.id);
    if (t.instrument) drop(*t.instrument, &t.id);
  }
  for (auto& d : project.master.chain) drop(d, nullptr);
  return dropped;
}

util::Status settle(model::Project& project) {
  // Stale keys go first, and stay removed from the project even when a loop then makes this fail.
  drop_stale_keys(project);
  const auto list = candidates(project);
  const auto result = topo_order(list);
  const auto* loop = std::get_if<Loop>(&result);
  if (loop == nullptr) return {};
  for (std::size_t v : loop->unplaced) {
    const model::Track& V = *list[v];
    for (const auto& d : V.chain) {
      if (!is_keyed(d)) continue;
      for (std::size_t w : loop->unplaced) {
        const model::Track& W = *list[w];
        if (W.id != d.sidechain->source) continue;
        return util::fail(
            fmt::format("that would make a feedback loop: {} on '{}' would be keyed from '{}', but '{}' "
                        "already depends on "
                        "'{}' (it is fed by it, or keyed from it). Key it from a track that does not pass "
                        "through '{}', or "
                        "change the routing first.",
                        d.name, V.name, W.name, W.name, V.name, V.name));
      }
    }
  }
  return util::fail("that routing would make a feedback loop");
}

}  // namespace engine::sidechain
