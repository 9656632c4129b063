/*
 * Turns Unix seconds into short local-time labels, picking the wording by the distance in calendar
 * days rather than in elapsed hours, so that 23:59 already reads as yesterday two minutes later.
 */
#include "engine/library/dates.h"

#include <time.h>

#include <chrono>
#include <cstdio>

namespace library {

namespace {

constexpr const char* k_weekdays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};
constexpr const char* k_months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct tm local(std::int64_t time) {
  time_t t = static_cast<time_t>(time);
  struct tm out {};
  localtime_r(&t, &out);
  return out;
}

// The local calendar day of an instant, counted from 1970, with that instant's UTC offset.
std::int64_t day_number(std::int64_t time) {
  std::int64_t shifted = time + local(time).tm_gmtoff;
  std::int64_t day = shifted / 86400;
  // Division rounds toward zero, so a time before 1970 needs one day less: at UTC, -3600 / 86400
  // is 0 with remainder -3600, which makes it day -1.
  if (shifted % 86400 < 0) --day;
  return day;
}

}  // namespace

std::uint64_t now_secs() {
  auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

std::string clock(std::int64_t time) {
  struct tm t = local(time);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", t.tm_hour, t.tm_min);
  return text;
}

std::string when(std::int64_t time) { return when(time, static_cast<std::int64_t>(now_secs())); }

std::string when(std::int64_t time, std::int64_t now) {
  if (time == 0) return "\u2014";
  std::int64_t days = day_number(now) - day_number(time);
  if (days == 0) return "Today " + clock(time);
  if (days == 1) return "Yesterday " + clock(time);
  struct tm t = local(time);
  // Seven days back would repeat today's weekday name, so from there on, and for the negative
  // differences of future times, the full date is used.
  if (days >= 2 && days <= 6) return k_weekdays[t.tm_wday];
  char text[32];
  std::snprintf(text, sizeof text, "%d %s %04d", t.tm_mday, k_months[t.tm_mon], t.tm_year + 1900);
  return text;
}

}  // namespace library
