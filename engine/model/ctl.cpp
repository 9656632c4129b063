/*
 * Names controller numbers and cuts lists of controller events so that the part after a cut starts
 * with the values in force there. split hands a copy of the list to shift_left, which rebases it
 * to the cut, and then trims the original. Both parts come out in time order only if the list went
 * in that way.
 */
#include "engine/model/ctl.h"

#include <algorithm>
#include <array>
#include <optional>

namespace model {
namespace {

// The value a controller holds when nothing has moved it.
std::uint16_t rest_value(std::uint8_t num) {
  switch (num) {
    case 7:
    case 11:
      return 127;
    case 128:
      return 8192;
    default:
      return 0;
  }
}

}  // namespace

std::string Ctl::label(std::uint8_t num) {
  switch (num) {
    case 1:
      return "Mod wheel";
    case 2:
      return "Breath";
    case 4:
      return "Foot";
    case 7:
      return "Volume";
    case 10:
      return "Pan";
    case 11:
      return "Expression";
    case 64:
      return "Sustain";
    case 65:
      return "Portamento";
    case 66:
      return "Sostenuto";
    case 67:
      return "Soft pedal";
    case 74:
      return "Brightness";
    case 128:
      return "Pitch bend";
    case 129:
      return "Aftertouch";
    default:
      return "CC " + std::to_string(num);
  }
}

void Ctl::shift_left(std::vector<Ctl>& list, double by) {
  std::array<std::optional<std::uint16_t>, 256> chased;
  std::array<bool, 256> later_has{};
  std::vector<Ctl> later;
  later.reserve(list.size());
  for (const Ctl& e : list) {
    if (e.at - by <= 0.0) {
      // Overwriting leaves the last value at or before the cut, hence the need for time order:
      // with `by` 4, sustain 127 at beat 1 and 0 at beat 3 chase to 0, which is dropped unless
      // more sustain follows.
      chased[e.num] = e.val;
    } else {
      later.push_back(Ctl{e.at - by, e.num, e.val});
      later_has[e.num] = true;
    }
  }
  std::vector<Ctl> out;
  out.reserve(later.size() + 8);
  for (std::size_t num = 0; num < chased.size(); ++num) {
    if (!chased[num]) continue;
    // A controller back at rest needs no event unless a later one would otherwise be
    // heard from the wrong starting value.
    if (*chased[num] != rest_value(static_cast<std::uint8_t>(num)) || later_has[num]) {
      out.push_back(Ctl{0.0, static_cast<std::uint8_t>(num), *chased[num]});
    }
  }
  // Chased events sit at beat 0 and later ones above it, so appending keeps time order.
  out.insert(out.end(), later.begin(), later.end());
  list = std::move(out);
}

std::vector<Ctl> Ctl::split(std::vector<Ctl>& list, double at) {
  std::vector<Ctl> right = list;
  shift_left(right, at);
  // An event exactly at the cut leaves this part, as shift_left has already chased it into the
  // right one.
  std::erase_if(list, [at](const Ctl& e) { return !(e.at < at); });
  return right;
}

}  // namespace model
