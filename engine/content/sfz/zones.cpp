/*
 * Cuts the keyboard into zones in two steps. entry_for works out what a single key plays at each
 * velocity; build_zones then joins neighbouring keys with equal entries, picks a root and writes
 * the regions out as samples. Regions travel as indices into `all`, so comparing two keys is
 * comparing short lists of numbers. Keys where no region sounds leave gaps between the zones.
 */
#include "engine/content/sfz/zones.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/dsp/sampled/text.h"

namespace dsp::sampled::sfz {
namespace format = dsp::sampled::format;
using dsp::sampled::lossy_utf8;
using dsp::sampled::note_name;
using dsp::sampled::path_text;
using dsp::sampled::valid_utf8;

namespace {

struct KeyLayer {
  std::uint8_t lo = 0, hi = 0;
  std::vector<std::size_t> regions;
  bool operator==(const KeyLayer&) const = default;
};

struct KeyEntry {
  std::vector<KeyLayer> layers;
  // Holding the key here makes fixed-pitch neighbours unequal, so each such key becomes a zone of
  // its own.
  int mark = -1;  // -1 tracking; otherwise the key itself (fixed pitch)
  bool operator==(const KeyEntry&) const = default;
};

double round_half_away(double x) { return std::round(x); }

std::optional<KeyEntry> entry_for(const std::vector<UsedRegion>& all, const std::vector<std::size_t>& which,
                                  int key) {
  std::vector<std::size_t> here;
  for (std::size_t r : which)
    if (all[r].lokey <= key && key <= all[r].hikey) here.push_back(r);
  if (here.empty()) return std::nullopt;
  std::vector<KeyLayer> layers;
  for (int v = 1; v <= 127; ++v) {
    std::vector<std::size_t> s;
    for (std::size_t r : here)
      if (all[r].lovel <= v && v <= all[r].hivel) s.push_back(r);
    // Layers are compared as lists, so equal sets must come out in one order. The same order
    // becomes that of the samples in `rr`.
    std::stable_sort(s.begin(), s.end(), [&](std::size_t a, std::size_t b) {
      if (all[a].seq != all[b].seq) return all[a].seq < all[b].seq;
      if (all[a].rand != all[b].rand) return all[a].rand < all[b].rand;
      return a < b;
    });
    if (!layers.empty() && layers.back().regions == s) {
      layers.back().hi = std::uint8_t(v);
    } else {
      layers.push_back({std::uint8_t(v), std::uint8_t(v), std::move(s)});
    }
  }
  // Empty layers after the first give their velocities to the layer below; an empty first
  // layer gives its velocities to the one above.
  for (std::size_t i = 1; i < layers.size();) {
    // With A on 1-40 and B on 81-127, the silent 41-80 goes to A, giving layers 1-80 and 81-127.
    if (layers[i].regions.empty()) {
      layers[i - 1].hi = layers[i].hi;
      layers.erase(layers.begin() + std::ptrdiff_t(i));
    } else {
      ++i;
    }
  }
  while (!layers.empty() && layers.front().regions.empty()) {
    const std::uint8_t lo = layers.front().lo;
    layers.erase(layers.begin());
    if (!layers.empty()) layers.front().lo = lo;
  }
  KeyEntry e;
  e.layers = std::move(layers);
  // With a keytrack other than 100 the result of `sounding` changes from key to key, so one tuning
  // could not serve a wider zone.
  bool tracking = true;
  for (const KeyLayer& l : e.layers)
    for (std::size_t r : l.regions)
      if (std::abs(all[r].keytrack - 100) > 0.000001) tracking = false;
  e.mark = tracking ? -1 : key;
  return e;
}

}  // namespace

std::vector<format::Zone> build_zones(const std::vector<UsedRegion>& all,
                                      const std::vector<std::size_t>& which, Tally& tally) {
  std::vector<std::optional<KeyEntry>> keys(128);
  for (int j = 0; j < 128; ++j) keys[std::size_t(j)] = entry_for(all, which, j);
  std::vector<format::Zone> zones;
  int k = 0;
  while (k < 128) {
    if (!keys[std::size_t(k)]) {
      ++k;
      continue;
    }
    const KeyEntry& e = *keys[std::size_t(k)];
    int w = k;
    while (w + 1 < 128 && keys[std::size_t(w + 1)] && *keys[std::size_t(w + 1)] == e) ++w;
    // The pitch each region sounds at its own pitch, seen from the zone's first key.
    auto sounding = [&](const UsedRegion& r) { return 100.0 * k - (r.cents + r.keytrack * (k - r.root)); };
    std::map<int, int> votes;
    for (const KeyLayer& l : e.layers)
      for (std::size_t r : l.regions) {
        // At keytrack 100 the key cancels out: root 60 and cents 130 give 6000 - 130 = 5870 on any
        // key. At keytrack 0 and cents 0, key 62 gives 6200, the key itself.
        const int p = int(std::clamp(round_half_away(sounding(all[r]) / 100.0), 0.0, 127.0));
        votes[p] += 1;
      }
    // Pitches are visited from low to high and only a larger count wins, so a tie goes to the
    // lowest. The clamp keeps the root inside the zone: votes for 60 in a zone 40-45 give 45, and
    // those samples then carry 60 as their own root.
    int root = 0, best = -1;
    for (const auto& [p, n] : votes)
      if (n > best) root = p, best = n;
    root = std::clamp(root, k, w);
    std::uint64_t stacked = 0;
    for (const KeyLayer& l : e.layers) {
      std::set<std::int32_t> seqs;
      for (std::size_t r : l.regions) seqs.insert(all[r].seq);
      // Counts regions beyond the first with the same seq: seqs 1, 1, 2 give 3 - 2 = 1, which over
      // five keys adds 5 to the tally.
      stacked += l.regions.size() - seqs.size();
    }
    if (stacked != 0) tally["stacked"] += stacked * std::uint64_t(w - k + 1);
    format::Zone z;
    z.root = std::uint8_t(root);
    z.keys = std::array<std::uint8_t, 2>{std::uint8_t(k), std::uint8_t(w)};
    for (const KeyLayer& l : e.layers) {
      format::Layer layer;
      layer.vel = {l.lo, l.hi};
      for (std::size_t r : l.regions) {
        const UsedRegion& u = all[r];
        const double p = sounding(u);
        const int m = int(std::clamp(round_half_away(p / 100.0), 0.0, 127.0));
        format::Sample s;
        s.files["main"] = u.path.string();
        s.gain_db = float(std::round(u.gain_db * 10.0) / 10.0);
        // What rounding to a whole key left over: 5870 gives m = 59 and 5870 - 5900 = -30 cents.
        s.tune_cents = float(std::round((p - 100.0 * m) * 10.0) / 10.0);
        s.loop_frames = u.loop;
        s.offset = u.offset;
        s.end = u.end;
        if (m != root) s.root = std::uint8_t(m);
        layer.rr.push_back(std::move(s));
      }
      z.layers.push_back(std::move(layer));
    }
    zones.push_back(std::move(z));
    // `sounding` reads k by reference, so k may move on only once the zone's samples are built.
    k = w + 1;
  }
  return zones;
}

}  // namespace dsp::sampled::sfz
