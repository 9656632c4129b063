/*
 * Reads a project's thumbnail from JSON and lays it out as coloured rectangles. read_thumbnail
 * copies lanes, clips, peaks and notes into plain structs, turning bad fields into defaults, so
 * thumbnail_picture can work on numbers alone. The picture maps seconds to points across the box
 * and stacks the lanes downward. Marks are appended back to front, a clip's faint body before its
 * peaks or notes, so they need to be drawn in list order.
 */
#include "ui/projects_model/thumbnail.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace app::projects_ui {
namespace {

namespace theme = panels::theme;
using Json = nlohmann::json;

// find on a JSON value that is no object gives end(), so a lane or clip of the wrong type lands
// here as 0 instead of throwing.
float thumb_number(const Json& o, const char* key) {
  const auto it = o.find(key);
  if (it == o.end() || !it->is_number()) return 0;
  const double v = it->get<double>();
  return std::isfinite(v) ? static_cast<float>(v) : 0.0f;
}

const Json* thumb_array(const Json& o, const char* key) {
  const auto it = o.find(key);
  return it != o.end() && it->is_array() ? &*it : nullptr;
}

// The lowest byte of a whole number from 0 up; none for anything else.
std::optional<std::uint8_t> low_byte(const Json& v) {
  if (v.is_number_unsigned()) return static_cast<std::uint8_t>(v.get<std::uint64_t>() & 0xff);
  // The JSON parser stores whole numbers from 0 up as unsigned, but a value built in code from a
  // signed int stays signed and needs this second test.
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0)
    return static_cast<std::uint8_t>(v.get<std::int64_t>() & 0xff);
  return std::nullopt;
}

std::optional<ThumbnailNote> read_note(const Json& n) {
  auto num = [](const Json& v) {
    return v.is_number() && std::isfinite(v.get<double>()) ? v.get<double>() : 0.0;
  };
  ThumbnailNote note;
  // A note given without a pitch (or with one that is no whole number from 0 up) sits in the
  // middle of the keyboard rather than vanishing; a pitch is its number's lowest byte. A missing
  // start or length reads 0.
  if (n.is_array()) {
    // The size test matters because indexing a const JSON array past its end is undefined.
    const auto at = [&n, &num](std::size_t i) { return i < n.size() ? static_cast<float>(num(n[i])) : 0.0f; };
    // A pitch of 300 keeps its lowest byte and becomes 44.
    const std::optional<std::uint8_t> pitch = n.size() >= 3 ? low_byte(n[2]) : std::nullopt;
    note = {at(0), at(1), pitch ? int{*pitch} : 60};
  } else if (n.is_object()) {
    note = {thumb_number(n, "s"), thumb_number(n, "l"),
            std::clamp(static_cast<int>(thumb_number(n, "p")), 0, 127)};
  } else {
    return std::nullopt;
  }
  return note;
}

// Where a lane colour goes when the picture is dimmed: 60 % of the way to the button grey.
theme::Color dim(theme::Color c) {
  const theme::Color g = theme::k_chip;
  // Works in int, so a falling channel is fine: from 200 to 100 gives 200 - 60 = 140.
  auto ch = [](std::uint8_t from, std::uint8_t to) {
    return static_cast<std::uint8_t>(std::lround(from + (to - from) * 0.6));
  };
  return theme::rgb(ch(c.r, g.r), ch(c.g, g.g), ch(c.b, g.b));
}

theme::Color with_alpha(theme::Color c, std::uint8_t a) {
  c.a = a;
  return c;
}

}  // namespace

std::shared_ptr<const Thumbnail> read_thumbnail(const Json& value) {
  if (!value.is_object()) return nullptr;
  auto t = std::make_shared<Thumbnail>();
  t->length = thumb_number(value, "length");
  const Json* lanes = thumb_array(value, "lanes");
  // Without lanes the result is still non-null, and thumbnail_picture reports it as empty.
  if (lanes == nullptr) return t;
  // Every element is a lane and every element of a lane's clips a clip: one that is no object
  // reads as one with every field at its default.
  for (const Json& l : *lanes) {
    ThumbnailLane lane;
    const auto c = l.find("color");
    lane.color = theme::hex(c != l.end() && c->is_string() ? c->get_ref<const std::string&>() : "");
    if (const Json* clips = thumb_array(l, "clips"))
      for (const Json& c2 : *clips) {
        ThumbnailClip clip{thumb_number(c2, "s"), thumb_number(c2, "l"), {}, {}};
        // An unreadable peak becomes 0 rather than being skipped, so the peaks after it keep their
        // place in time. An unreadable note is dropped, since each note carries its own start.
        if (const Json* p = thumb_array(c2, "p"))
          for (const Json& v : *p) clip.peaks.push_back(low_byte(v).value_or(0));
        if (const Json* n = thumb_array(c2, "n"))
          for (const Json& v : *n)
            if (auto note = read_note(v)) clip.notes.push_back(*note);
        lane.clips.push_back(std::move(clip));
      }
    t->lanes.push_back(std::move(lane));
  }
  return t;
}

ThumbnailPicture thumbnail_picture(const Thumbnail& t, panels::Rect box, bool dimmed) {
  ThumbnailPicture out;
  const bool any_clip =
      std::any_of(t.lanes.begin(), t.lanes.end(), [](const ThumbnailLane& l) { return !l.clips.empty(); });
  // Past this test there is at least one lane and a positive length, so the divisions by n and
  // t.length below hold.
  if (!any_clip || !(t.length > 0)) return out;
  out.empty = false;
  const float L = box.left + 6, T = box.top + 6, W = box.width() - 12, H = box.height() - 12;
  const float n = static_cast<float>(t.lanes.size());
  // Lanes with less than 4 points each give up the gap. In 60 points, 2 lanes are capped at 15
  // high, take 31 with their gap, and start floor(29 / 2) = 14 down.
  const float gap = H / n >= 4 ? 1.0f : 0.0f;
  const float h = std::min((H - (n - 1) * gap) / n, 15.0f);
  const float first = T + std::floor((H - ((n - 1) * gap + h * n)) / 2);
  const float nh = std::clamp(h / 6, 1.0f, 2.5f);
  const float band = std::min(h / 4, 3.0f);
  const float right = L + W;
  for (std::size_t i = 0; i < t.lanes.size(); ++i) {
    const ThumbnailLane& lane = t.lanes[i];
    const theme::Color c = dimmed ? dim(lane.color) : lane.color;
    const float top = first + (h + gap) * static_cast<float>(i), bottom = top + h, mid = top + h / 2;
    for (const ThumbnailClip& clip : lane.clips) {
      const float x1 = L + W * clip.start / t.length;
      if (!(x1 < right)) continue;  // starts at or past the picture's end: nothing of it shows
      // Even the shortest clip is 1.5 wide, unless the picture's right edge cuts it.
      const float x2 = std::min(std::max(x1 + W * clip.length / t.length, x1 + 1.5f), right);
      out.marks.push_back({{x1, top, x2, bottom}, with_alpha(c, 51)});
      if (!clip.peaks.empty()) {
        const auto columns = static_cast<std::size_t>(std::max(1.0f, std::floor(x2 - x1)));
        const std::size_t count = clip.peaks.size();
        for (std::size_t k = 0; k < columns; ++k) {
          // Each column takes the loudest of its share of peaks: 10 peaks in 4 columns split as
          // 0-1, 2-4, 5-6 and 7-9. With fewer peaks than columns, a + 1 keeps the share from being
          // empty, so peaks repeat.
          const std::size_t a = count * k / columns;
          const std::size_t b = std::min(std::max(count * (k + 1) / columns, a + 1), count);
          std::uint8_t v = 0;
          for (std::size_t j = a; j < b; ++j) v = std::max(v, clip.peaks[j]);
          const float hh = std::max(h * static_cast<float>(v) / 255.0f, 1.0f);
          const float xk = x1 + static_cast<float>(k);
          out.marks.push_back({{xk, mid - hh / 2, std::min(xk + 1, x2), mid + hh / 2}, with_alpha(c, 242)});
        }
      } else if (!clip.notes.empty() && clip.length > 0) {
        int lo = 127, hi = 0;
        for (const ThumbnailNote& note : clip.notes)
          lo = std::min(lo, note.pitch), hi = std::max(hi, note.pitch);
        // At least 4 semitones, so a clip on one pitch does not divide by zero and close pitches
        // are not stretched over the whole lane.
        const float span = static_cast<float>(std::max(hi - lo, 4));
        for (const ThumbnailNote& note : clip.notes) {
          const float nl = x1 + (x2 - x1) * note.start / clip.length;
          if (!(nl < x2)) continue;
          const float nr = std::min(std::max(nl + (x2 - x1) * note.length / clip.length, nl + 1), x2);
          // y is the note's lower edge. The lowest pitch sits 1.5 above the lane's bottom; with a
          // span of 4 or more, the highest ends 1.5 below its top.
          const float y = bottom - 1.5f - (h - 3 - nh) * static_cast<float>(note.pitch - lo) / span;
          out.marks.push_back({{nl, y - nh, nr, y}, with_alpha(c, 242)});
        }
      } else {
        // A clip with no peaks, and no notes or no length to place them by, gets a plain bar: 9
        // high in a lane of 15.
        out.marks.push_back({{x1, top + band, x2, bottom - band}, with_alpha(c, 140)});
      }
    }
  }
  return out;
}

}  // namespace app::projects_ui
