/*
 * Assembles the bytes from the inside out: ev puts a variable-length delta before raw event bytes,
 * track wraps the joined events in a sized chunk, and header goes in front. phrase runs that whole
 * path from a list of notes. The helpers share no state and check nothing, so whoever calls track
 * must end the events with end_of_track.
 */
#pragma once
// Builds small Standard MIDI files byte by byte for the reader's tests and the generated
// online library.

#include <cstdint>
#include <string>
#include <vector>

namespace soundtest::smf {

inline void put32(std::string& s, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Seven bits per byte, high group first, with the top bit set on all but the last: 480 becomes 83
// 60, and 0 still gives one byte.
inline void var(std::string& s, std::uint32_t v) {
  std::string bytes(1, static_cast<char>(v & 0x7F));
  while ((v >>= 7) > 0) bytes.insert(bytes.begin(), static_cast<char>(0x80 | (v & 0x7F)));
  s += bytes;
}

inline std::string header(std::uint16_t format, std::uint16_t tracks, std::uint16_t division) {
  std::string s = "MThd";
  put32(s, 6);
  s += static_cast<char>(format >> 8);
  s += static_cast<char>(format & 0xFF);
  s += static_cast<char>(tracks >> 8);
  s += static_cast<char>(tracks & 0xFF);
  s += static_cast<char>(division >> 8);
  s += static_cast<char>(division & 0xFF);
  return s;
}

inline std::string track(const std::string& events) {
  std::string s = "MTrk";
  put32(s, static_cast<std::uint32_t>(events.size()));
  return s + events;
}

// One event: delta, then raw bytes.
inline std::string ev(std::uint32_t delta, std::initializer_list<int> bytes) {
  std::string s;
  var(s, delta);
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

inline std::string end_of_track(std::uint32_t delta) { return ev(delta, {0xFF, 0x2F, 0x00}); }
inline std::string tempo(std::uint32_t delta, std::uint32_t usec) {
  // The value takes three bytes, high first: 500000 is 07 A1 20.
  return ev(delta, {0xFF, 0x51, 0x03, static_cast<int>(usec >> 16), static_cast<int>((usec >> 8) & 0xFF),
                    static_cast<int>(usec & 0xFF)});
}

// A format-0 file at 480 ticks per beat: (start beat, length beats, pitch) notes, velocity 100.
inline std::string phrase(const std::vector<std::tuple<double, double, int>>& notes, double end_beats) {
  struct E {
    std::uint32_t tick;
    bool on;
    int pitch;
  };
  std::vector<E> events;
  for (const auto& [start, length, pitch] : notes) {
    events.push_back({static_cast<std::uint32_t>(start * 480), true, pitch});
    events.push_back({static_cast<std::uint32_t>((start + length) * 480), false, pitch});
  }
  // Stable, so at a shared tick a note listed earlier ends before a later one of the same pitch
  // starts.
  std::stable_sort(events.begin(), events.end(), [](const E& a, const E& b) { return a.tick < b.tick; });
  std::string body;
  std::uint32_t at = 0;
  for (const E& e : events) {
    body += ev(e.tick - at, {e.on ? 0x90 : 0x80, e.pitch, e.on ? 100 : 0});
    at = e.tick;
  }
  const auto end = static_cast<std::uint32_t>(end_beats * 480);
  // An end before the last event gives delta 0 instead of wrapping below zero.
  body += end_of_track(end > at ? end - at : 0);
  return header(0, 1, 480) + track(body);
}

}  // namespace soundtest::smf
