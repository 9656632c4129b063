/*
 * Turns the bytes of a MIDI file into one sorted list of notes measured in beats. parse_midi
 * checks the header, then walks the chunks and reads each track from tick 0 on its own, pairing
 * note-ons with note-offs. Notes of all tracks go into the same list, and ticks become beats
 * through the header's ticks per quarter note. Damaged track data ends that track early instead of
 * failing the file. read_midi only adds the reading of the file.
 */
#include "engine/sounds/midi_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/platform/regular_file.h"

namespace sounds::online {

namespace {

// Big-endian. The caller must make sure that four bytes exist at `at`. The casts through unsigned
// char keep bytes above 0x7F from being sign-extended.
std::uint32_t be32(std::string_view b, std::size_t at) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3]));
}

// Reads a variable-length number of at most four bytes; false when the data ends inside it
// (what was read is still in `value`).
bool read_var(std::string_view d, std::size_t& pos, std::uint64_t& value) {
  // Seven bits per byte, highest first, with the top bit meaning that more follows: 0x81 0x48
  // gives 1 * 128 + 72 = 200.
  value = 0;
  for (int i = 0; i < 4; ++i) {
    if (pos >= d.size()) return false;
    const auto byte = static_cast<unsigned char>(d[pos++]);
    value = (value << 7) | (byte & 0x7F);
    if ((byte & 0x80) == 0) return true;
  }
  // A fourth byte ends the number even if its top bit is set, so the value stays below 2^28.
  return true;
}

// A note-on still waiting for its note-off.
struct Open {
  std::uint64_t tick;
  std::uint8_t velocity;
};

// `tpq` must not be zero. Track bytes arrive unchecked and may exceed 127, hence the caps, and a
// velocity of 0 is raised to 1.
MidiNote make_note(std::uint8_t key, std::uint8_t velocity, std::uint64_t start, std::uint64_t length,
                   double tpq) {
  MidiNote n;
  n.pitch = std::min<std::uint8_t>(key, 127);
  n.velocity = velocity == 0 ? 1 : std::min<std::uint8_t>(velocity, 127);
  n.start = static_cast<double>(start) / tpq;
  n.length = static_cast<double>(length) / tpq;
  return n;
}

}  // namespace

util::Result<MidiPart> parse_midi(std::string_view b) {
  if (b.size() < 4 || b.substr(0, 4) != "MThd") return util::fail("not a MIDI file");
  if (b.size() < 14) return util::fail("short MIDI header");
  // Bytes 12 and 13 hold the ticks per quarter note: 0x01 0xE0 is 480. Zero would make the later
  // divisions meaningless, and a set top bit means that time is given in SMPTE frames.
  const std::uint32_t division = (static_cast<unsigned char>(b[12]) << 8) | static_cast<unsigned char>(b[13]);
  if (division == 0 || (division & 0x8000) != 0)
    return util::fail("MIDI files timed in SMPTE frames are not supported");
  const double tpq = division;
  MidiPart part;
  std::uint64_t latest_end = 0;
  // The header's own length is used, so a longer header is skipped whole; the usual length of 6
  // puts the first chunk at byte 14.
  std::uint64_t p = 8 + static_cast<std::uint64_t>(be32(b, 4));
  while (p + 8 <= b.size()) {
    const std::uint64_t length = be32(b, p + 4);
    // Computed in 64 bits, so a chunk length near 2^32 cannot wrap round. Each turn moves on by at
    // least the 8 bytes of the chunk head.
    const std::uint64_t next = p + 8 + length;
    if (b.substr(p, 4) == "MTrk") {
      // A track that claims more bytes than the file has is read up to the file's end.
      const std::uint64_t end = std::min<std::uint64_t>(next, b.size());
      const std::string_view d = b.substr(p + 8, end - (p + 8));
      std::size_t pos = 0;
      std::uint64_t tick = 0;
      std::uint8_t running = 0;
      // Keyed by channel and pitch. Each key has a queue because a note can be struck again before
      // its first release.
      std::map<std::pair<int, int>, std::deque<Open>> open;
      bool ended_by_event = false;
      while (true) {
        std::uint64_t delta = 0;
        const bool whole = read_var(d, pos, delta);
        // Counted even when the number was cut short, as `tick` is also where unreleased notes
        // end.
        tick += delta;
        if (!whole || pos >= d.size()) break;
        const auto status = static_cast<unsigned char>(d[pos]);
        if (status == 0xF0 || status == 0xF7) {
          ++pos;
          std::uint64_t len = 0;
          if (!read_var(d, pos, len)) break;
          // The length is compared with the bytes left rather than added first, so an overlong
          // event just moves to the end.
          pos = len > d.size() - pos ? d.size() : pos + len;
          continue;
        }
        if (status == 0xFF) {
          ++pos;
          if (pos >= d.size()) break;
          const auto type = static_cast<unsigned char>(d[pos++]);
          std::uint64_t len = 0;
          if (!read_var(d, pos, len)) break;
          // End of track. Its delta is already in `tick`, so silence after the last note counts:
          // at 480 ticks per beat, an end at tick 1920 makes the part at least 4 beats long.
          if (type == 0x2F) {
            ended_by_event = true;
            break;
          }
          pos = len > d.size() - pos ? d.size() : pos + len;
          continue;
        }
        // A byte below 0x80 is data under running status: the previous channel status applies
        // again and nothing is consumed here.
        if (status >= 0x80) {
          running = status;
          ++pos;
        }
        // Missing data bytes read as 0, so a note-on cut off before its velocity acts as a
        // note-off.
        const auto data1 = pos < d.size() ? static_cast<std::uint8_t>(d[pos]) : std::uint8_t{0};
        const auto data2 = pos + 1 < d.size() ? static_cast<std::uint8_t>(d[pos + 1]) : std::uint8_t{0};
        const int type = running >> 4;
        const int channel = running & 0x0F;
        if (type == 0x9 && data2 > 0) {
          pos += 2;
          open[{channel, data1}].push_back(Open{tick, data2});
        } else if (type == 0x8 || type == 0x9) {
          pos += 2;
          auto it = open.find({channel, data1});
          if (it != open.end() && !it->second.empty()) {
            // The oldest open note is released first. A note-off with no open note is ignored, and
            // a note released on its own start tick still lasts 1 tick.
            const Open on = it->second.front();
            it->second.pop_front();
            part.notes.push_back(
                make_note(data1, on.velocity, on.tick, std::max<std::uint64_t>(tick - on.tick, 1), tpq));
            latest_end = std::max(latest_end, tick);
          }
        } else if (type == 0xA || type == 0xB || type == 0xE) {
          pos += 2;
        } else {
          // Program change and channel pressure have one data byte. Data met before any status
          // also lands here, which keeps the loop moving.
          pos += 1;
        }
        if (pos > d.size()) pos = d.size();
      }
      if (ended_by_event) latest_end = std::max(latest_end, tick);
      // Notes never released last until the track's final tick, but at least a quarter of a beat:
      // 120 ticks at 480 per beat.
      const std::uint64_t floor_len = division / 4;
      for (auto& [key, list] : open) {
        for (const Open& on : list) {
          const std::uint64_t len = std::max(tick > on.tick ? tick - on.tick : 0, floor_len);
          part.notes.push_back(
              make_note(static_cast<std::uint8_t>(key.second), on.velocity, on.tick, len, tpq));
        }
      }
    }
    p = next;
  }
  // Notes with the same start and pitch stay in the order they were added.
  std::stable_sort(part.notes.begin(), part.notes.end(), [](const MidiNote& a, const MidiNote& c) {
    if (a.start != c.start) return a.start < c.start;
    return a.pitch < c.pitch;
  });
  part.length = static_cast<double>(latest_end) / tpq;
  // The lengthened unreleased notes are not in `latest_end`, so each note's end is checked here
  // too.
  for (const MidiNote& n : part.notes) part.length = std::max(part.length, n.start + n.length);
  return part;
}

util::Result<MidiPart> read_midi(const std::filesystem::path& path) {
  const util::Result<std::string> bytes = platform::read_regular_file(path);
  if (!bytes) return util::fail("cannot read " + path.string() + ": " + bytes.error());
  return parse_midi(*bytes);
}

}  // namespace sounds::online
