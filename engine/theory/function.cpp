/*
 * Names the role a chord plays in a key and makes chords simpler or richer within it. Both work on
 * 12-bit masks with one bit per pitch class: a chord fits a scale when the scale's mask contains
 * all of the chord's bits. classify tries its explanations in a fixed order and returns the first
 * that holds. complexity strips tones itself for the low levels and passes the high ones to
 * enrich, which picks a reference scale and adds tones from it.
 */
#include "engine/theory/function.h"

#include <algorithm>
#include <array>

#include "engine/theory/roman.h"

namespace theory {

namespace {

// Positions in the SCALES table, compared with key.scale and passed to scale_mask, so they must
// follow that table's order.
constexpr std::size_t k_major = 0, k_minor = 1, k_harmonic = 2, k_melodic = 3, k_dorian = 4, k_phrygian = 5,
                      k_lydian = 6, k_mixolydian = 7, k_major_pent = 8, k_minor_pent = 9, k_blues = 10,
                      k_locrian = 11;

// Search order as well as content: the first scale that holds the chord supplies the borrowed
// label.
constexpr std::array<std::size_t, 8> k_minor_modes = {k_minor,   k_dorian, k_phrygian,   k_harmonic,
                                                      k_melodic, k_major,  k_mixolydian, k_lydian};
constexpr std::array<std::size_t, 8> k_other_modes = {k_mixolydian, k_minor,    k_dorian,  k_lydian,
                                                      k_phrygian,   k_harmonic, k_melodic, k_major};

// Includes a slash bass, so C/Bb does not count as diatonic in C major.
std::uint16_t mask_of(const ChordSym& chord) {
  std::uint16_t mask = 0;
  for (const std::uint8_t pc : chord.pcs()) mask |= std::uint16_t(1u << pc);
  return mask;
}

bool holds(std::uint16_t outer, std::uint16_t inner) { return (outer & inner) == inner; }

bool in_mask(std::uint16_t mask, int pc) { return (mask >> wrap(pc, 12)) & 1u; }

// A chord root whose pitch class is in the key and, in a seven-note key, whose diatonic fifth is perfect.
bool qualifies(const Key& key, int pc) {
  if (!in_mask(key.mask(), pc)) return false;
  if (key.scale == k_major_pent || key.scale == k_minor_pent || key.scale == k_blues) return true;
  const Scale& row = key.row();
  const int at = wrap(pc - key.tonic.pc(), 12);
  for (std::size_t i = 0; i < row.count; ++i) {
    // The fifth lies four scale steps up. In C major, B is at 11 and its fifth F at 5, which wraps
    // to 6 semitones, so B does not qualify.
    if (row.steps[i] == at) return wrap(row.steps[(i + 4) % row.count] - at, 12) == 7;
  }
  return false;
}

}  // namespace

std::string Func::describe() const {
  switch (kind) {
    case Kind::Diatonic:
      return "in key";
    case Kind::Borrowed:
      return "borrowed from " + label;
    case Kind::Secondary:
      return "secondary dominant " + label;
    case Kind::Passing:
      return "passing diminished " + label;
    case Kind::Chromatic:
      break;
  }
  return "chromatic colour";
}

std::string_view Func::kind_name() const {
  // Indexed by the value of kind, so the names must stand in the order of the enum.
  static constexpr std::array<std::string_view, 5> k_names = {"diatonic", "borrowed", "secondary", "passing",
                                                              "chromatic"};
  return k_names[static_cast<std::size_t>(kind)];
}

Func classify(const ChordSym& chord, const Key& key) {
  const std::uint16_t c = mask_of(chord);
  const std::uint16_t k = key.mask();
  const int t = key.tonic.pc();
  if (holds(k, c)) return {Func::Kind::Diatonic, ""};
  // A major triad counts as a dominant unless a major seventh, a sixth or a raised fifth gives it
  // another colour.
  const bool dominant =
      chord.has({3, 0}) &&
      (chord.has({7, -1}) || (!chord.has({7, 0}) && !chord.has({6, 0}) && !chord.has({5, 1})));
  const int n = chord.root.pc();
  // The pitch class a fourth above the root, where a dominant resolves: G (7) gives 12, wrapped to
  // 0, C.
  const int o = wrap(n + 5, 12);
  const auto& modes = key.row().minor_type() ? k_minor_modes : k_other_modes;
  const Scale* borrowed = nullptr;
  for (const std::size_t mode : modes) {
    if (mode != key.scale && holds(scale_mask(mode, t), c)) {
      borrowed = &SCALES[mode];
      break;
    }
  }
  const bool dom7 = chord.has({3, 0}) && chord.has({7, -1});
  // The key's own dominant: E7 in A minor fits A harmonic minor and is reported as borrowed; V7 or
  // V is left for chords that no listed scale holds.
  if (o == t && dominant) {
    if (borrowed) return {Func::Kind::Borrowed, std::string(borrowed->title)};
    return {Func::Kind::Secondary, chord.has({7, -1}) ? "V7" : "V"};
  }
  // Comes before the borrowed result: D7 in C major also fits C lydian but is reported as the
  // dominant of G.
  if (dom7 && qualifies(key, o))
    return {Func::Kind::Secondary, "V7/" + target_label(chord.root.up(3, 5), key)};
  // A dominant seventh one semitone above its target, such as Db7 going to C.
  if (dom7 && qualifies(key, n + 11)) {
    return {Func::Kind::Secondary, "subV7/" + target_label(chord.root.up(-1, -1), key)};
  }
  // A diminished chord one semitone below its target, such as C#dim going to D.
  if (chord.is_diminished() && qualifies(key, n + 1)) {
    return {Func::Kind::Passing, "vii\u00B07/" + target_label(chord.root.up(1, 1), key)};
  }
  if (borrowed) return {Func::Kind::Borrowed, std::string(borrowed->title)};
  // Triads reach this after the borrowed test: in C major a D triad is borrowed from lydian, while
  // E, which none of the modes hold, is a secondary dominant.
  if (dominant && qualifies(key, o))
    return {Func::Kind::Secondary, "V/" + target_label(chord.root.up(3, 5), key)};
  return {Func::Kind::Chromatic, ""};
}

// Level 0 keeps degrees up to 5, level 1 up to 7, level 2 changes nothing, level 3 adds at most
// one tone and higher levels at most two.
ChordSym complexity(const ChordSym& chord, const Key& key, std::uint8_t level) {
  if (level == 2) return chord;
  if (level >= 3) return enrich(chord, key, level == 3 ? 1 : 2);
  if (level == 0 && chord.is_power()) return chord;
  Tones tones = chord.tones;
  std::erase_if(tones, [&](const Tone& t) { return t.degree > (level == 0 ? 5 : 7); });
  if (level == 1 && has_degree(tones, 6) && has_degree(tones, 7)) {
    std::erase_if(tones, [](const Tone& t) { return t.degree == 6; });
  }
  // Returning the chord itself keeps its suffix as written; with_tones would replace it with the
  // canonical one.
  if (tones == chord.tones) return chord;
  return chord.with_tones(std::move(tones));
}

ChordSym enrich(const ChordSym& chord, const Key& key, int steps) {
  const int root = chord.root.pc();
  const std::uint16_t key_mask = key.mask();
  if (chord.is_power()) {
    Tones tones = chord.tones;
    // A power chord gains just a third, whatever steps says: major if the key has that note,
    // otherwise minor, as for C5 in C minor.
    tones.push_back(in_mask(key_mask, root + 4) ? Tone{3, 0} : Tone{3, -1});
    return chord.with_tones(std::move(tones));
  }
  const bool dom7 = chord.has({3, 0}) && chord.has({7, -1});
  if (chord.has({7, -2}) || (chord.has({5, 1}) && chord.has({3, 0}) && !chord.has({7, -1}))) return chord;
  const std::uint16_t c = mask_of(chord);
  // The scale new tones are drawn from: the key if it holds the chord, else the first parallel
  // mode on the tonic that does, else a scale on the chord's own root chosen by its quality.
  std::uint16_t ref = 0;
  if (holds(key_mask, c)) {
    ref = key_mask;
  } else {
    for (const std::size_t mode : k_other_modes) {
      if (holds(scale_mask(mode, key.tonic.pc()), c)) {
        ref = scale_mask(mode, key.tonic.pc());
        break;
      }
    }
    if (ref == 0) {
      const std::size_t own = dom7                    ? k_mixolydian
                              : chord.is_diminished() ? k_locrian
                              : chord.has({3, -1})    ? k_dorian
                                                      : k_major;
      ref = scale_mask(own, root);
    }
  }
  Tones tones = chord.tones;
  // Reads the growing list, so a seventh added below is seen by the #11 test, whereas chord.has
  // still answers for the original chord.
  const auto has = [&](int degree) { return has_degree(tones, degree); };
  int added = 0;
  // The seventh comes first and uses up a step. In C major a C triad gets the major seventh, as Bb
  // is outside the scale, and Bdim gets the minor one, A.
  if (!has(6) && !has(7)) {
    std::optional<Tone> seventh;
    if (in_mask(ref, root + 10)) {
      seventh = Tone{7, -1};
    } else if (chord.is_diminished()) {
      if (in_mask(ref, root + 9)) seventh = Tone{7, -2};
    } else if (in_mask(ref, root + 11)) {
      seventh = Tone{7, 0};
    }
    if (seventh) tones.push_back(*seventh), ++added;
  }
  const bool over_major_third = !chord.has({3, -1}) && has(3);
  static constexpr std::array<std::pair<int, int>, 3> k_tensions = {{{9, 2}, {11, 5}, {13, 9}}};
  for (const auto& [degree, semis] : k_tensions) {
    if (added >= steps) break;
    if (has(degree) || (degree == 9 && has(2)) || (degree == 11 && has(4))) continue;
    // A natural 11 would sit a semitone plus an octave above the major third, so it is raised or
    // skipped: Fmaj7 in C major can take B as its #11.
    if (degree == 11 && over_major_third) {
      if (in_mask(ref, root + 6) && has(7)) tones.push_back({11, 1}), ++added;
      continue;
    }
    if (in_mask(ref, root + semis)) {
      tones.push_back({static_cast<std::uint8_t>(degree), 0}), ++added;
    } else if (dom7 && degree != 11) {
      tones.push_back({static_cast<std::uint8_t>(degree), -1}), ++added;
    }
  }
  if (added == 0) return chord;
  return chord.with_tones(std::move(tones));
}

}  // namespace theory
