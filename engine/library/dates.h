#pragma once
// Date and time texts for saves, autosaves and projects, in the local time zone.

#include <cstdint>
#include <string>

namespace library {

// Unix seconds now; 0 when the clock reads before 1970.
std::uint64_t now_secs();
// "HH:MM" of the local time of day.
std::string clock(std::int64_t time);
// "—" for 0; "Today HH:MM", "Yesterday HH:MM", a weekday name for two to six days back,
// else "17 Dec 2026" (also for times in the future).
std::string when(std::int64_t time);
// The same, seen from the moment `now` (both Unix seconds).
std::string when(std::int64_t time, std::int64_t now);

}  // namespace library
