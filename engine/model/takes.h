#pragma once
// Take groups: several recorded passes over one clip and the comp that says which plays when.
// Times are seconds on the group's own timeline, which begins at 0.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/model/ctl.h"
#include "engine/model/note.h"

namespace takes {

struct Take {
  std::string id;
  std::string name;
  std::optional<std::string> color;
  std::uint8_t rating = 0;  // 0 unrated, 1..5 stars
  std::optional<std::string> asset;
  double start = 0.0;
  double length = 0.0;
  double offset = 0.0;  // seconds into the asset
  double gain_db = 0.0;
  std::vector<model::Note> notes{};  // beats from the take's start
  std::vector<model::Ctl> ctl{};

  bool operator==(const Take&) const = default;
};

struct Seg {
  double start = 0.0;
  double end = 0.0;
  std::uint64_t take = 0;  // index into the group's takes
  double xfade = 0.0;      // seconds at the segment's start

  bool operator==(const Seg&) const = default;
};

struct TakeGroup {
  std::vector<Take> takes;
  std::vector<Seg> comp;
  double length = 0.0;
  std::optional<std::uint64_t> audition;  // soloed take index
  std::optional<double> flat_at;          // the clip's offset when the comp was flattened

  bool operator==(const TakeGroup&) const = default;
};

}  // namespace takes
