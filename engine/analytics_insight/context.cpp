/*
 * Reduces device, session and system facts to coarse words and writes them as event properties.
 * Values that fit no listed word or range become "other" or "unknown". The system context is built
 * on first use, kept for the whole process behind one mutex and handed out as a copy; its screen
 * fields stay "unknown" until set_screen is called.
 */
#include "engine/analytics_insight/context.h"

#include <sys/utsname.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "engine/util/ascii.h"

namespace analytics::insight {
namespace {

std::string_view driver_word(std::string_view driver) {
  const std::string low = util::ascii_lower(driver);
  // Returns the list's literal, not a view of `low`, which is gone after the return.
  for (std::string_view w : {"asio", "alsa", "jack", "coreaudio", "wasapi"})
    if (low == w) return w;
  return "other";
}

// The limits lie midway between neighbouring sizes, so an odd size takes the nearest word: 100
// gives "128", 480 gives "512".
std::string_view buffer_bucket(std::uint32_t n) {
  if (n == 0) return "default";
  if (n <= 96) return "64";
  if (n <= 192) return "128";
  if (n <= 384) return "256";
  if (n <= 768) return "512";
  if (n <= 1536) return "1024";
  return "2048+";
}

std::string_view minutes_bucket(double m) {
  // NaN fails every comparison below and would otherwise end up as "120+".
  if (!std::isfinite(m)) return "unknown";
  // Upper limits are exclusive: exactly 5 minutes is "5-10". Negative values fall into "0-1".
  if (m < 1) return "0-1";
  if (m < 2) return "1-2";
  if (m < 5) return "2-5";
  if (m < 10) return "5-10";
  if (m < 30) return "10-30";
  if (m < 60) return "30-60";
  if (m < 120) return "60-120";
  return "120+";
}

std::string_view scale_bucket(float scale) {
  if (!std::isfinite(scale) || scale <= 0) return "unknown";
  // Counts quarter steps: 1.3 gives 5.2, rounded to 5, so "1.25"; 2.625 gives 10.5, rounded to 11,
  // so "3+". Whole results make the equality tests below exact.
  const double n = std::round(static_cast<double>(scale) * 4.0);  // halves away from zero
  if (n <= 4) return "1";
  if (n == 5) return "1.25";
  if (n == 6) return "1.5";
  if (n == 7) return "1.75";
  if (n == 8) return "2";
  if (n == 9) return "2.25";
  if (n == 10) return "2.5";
  return "3+";
}

std::string_view width_bucket(float width) {
  if (!std::isfinite(width) || width <= 0) return "unknown";
  // Fractions are compared unrounded, so 1279.5 is still "1100-1279".
  if (width < 1100) return "<1100";
  if (width < 1280) return "1100-1279";
  if (width < 1440) return "1280-1439";
  if (width < 1680) return "1440-1679";
  if (width < 1920) return "1680-1919";
  return "1920+";
}

// The kernel's release stands for the system version on this platform: its major number is
// as coarse as a macOS major version.
std::string system_major() {
  utsname name{};
  if (uname(&name) != 0) return "unknown";
  return clean_major(name.release);
}

// The language of the user's locale settings, in the order the C library consults them.
std::string system_language() {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    // The first variable that is not empty decides, even when it names no language: LC_ALL=C gives
    // "unknown" whatever LANG says.
    if (v != nullptr && *v != '\0') return clean_language(v);
  }
  return "unknown";
}

struct SharedContext {
  std::mutex lock;
  std::optional<Context> value;
};

SharedContext& shared_context() {
  // Built on the first call, which C++ makes thread-safe, so use during static initialisation
  // works too.
  static SharedContext s;
  return s;
}

// The caller must hold s.lock, and for as long as it uses the reference. The system is asked once;
// later changes to the environment are not seen.
Context& filled(SharedContext& s) {
  if (!s.value) s.value = Context{system_major(), system_language(), "unknown", "unknown"};
  return *s.value;
}

}  // namespace

void AudioDevice::props(nlohmann::json& into) const {
  into["result"] = result == DeviceResult::Ok ? "ok" : result == DeviceResult::Failed ? "failed" : "none";
  into["driver"] = driver_word(driver);
  into["sample_rate"] = sample_rate_word(sample_rate);
  into["buffer_bucket"] = buffer_bucket(buffer);
  std::string_view kind = "other";
  for (std::string_view w :
       {"none", "busy", "driver", "no_device", "permission", "device_gone", "unsupported_format"})
    if (error_kind == w) kind = w;
  into["error_kind"] = kind;
  into["when"] = when == "startup" ? "startup" : "change";
  into["has_input"] = has_input;
}

void SessionSummary::props(nlohmann::json& into) const {
  into["minutes_bucket"] = minutes_bucket(minutes);
  into["tracks_bucket"] = tracks_bucket(tracks);
  into["did_play"] = did_play;
  into["did_record"] = did_record;
  into["did_export"] = did_export;
}

std::string_view instrument_kind_word(InstrumentKind kind) {
  switch (kind) {
    case InstrumentKind::Tide:
      return "tide";
    case InstrumentKind::Breaker:
      return "breaker";
    case InstrumentKind::Current:
      return "current";
    case InstrumentKind::Videz:
      return "videz";
    case InstrumentKind::Tonecast:
      return "tonecast";
    case InstrumentKind::Other:
      return "other";
    case InstrumentKind::Plugin:
      return "plugin";
  }
  // Reached only by a value outside the enumerators, such as one made by a cast.
  return "other";
}

// Searches through instrument_kind_word, so the spelling of each word stays in one place. "other"
// needs no entry, since it is also the fallback.
InstrumentKind instrument_kind_of_word(std::string_view word) {
  for (const InstrumentKind kind : {InstrumentKind::Tide, InstrumentKind::Breaker, InstrumentKind::Current,
                                    InstrumentKind::Videz, InstrumentKind::Tonecast, InstrumentKind::Plugin})
    if (instrument_kind_word(kind) == word) return kind;
  return InstrumentKind::Other;
}

// Yields a JSON number for a listed rate and a string otherwise: 44100 stays 44100, 44000 becomes
// "other".
nlohmann::json sample_rate_word(std::uint32_t rate) {
  if (rate == 0) return "none";
  for (std::uint32_t r : {8000u, 16000u, 22050u, 32000u, 44100u, 48000u, 88200u, 96000u, 176400u, 192000u})
    if (rate == r) return rate;
  return "other";
}

std::string_view tracks_bucket(std::uint64_t n) {
  if (n == 0) return "0";
  if (n <= 4) return "1-4";
  if (n <= 8) return "5-8";
  if (n <= 16) return "9-16";
  if (n <= 32) return "17-32";
  return "33+";
}

Context context() {
  SharedContext& s = shared_context();
  std::lock_guard hold(s.lock);
  // The copy is made before the guard releases the lock.
  return filled(s);
}

void set_screen(float scale, float width) {
  SharedContext& s = shared_context();
  std::lock_guard hold(s.lock);
  // Filling first matters when this is the first use: the system fields are then set along with
  // the screen ones.
  Context& c = filled(s);
  c.screen_scale_bucket = scale_bucket(scale);
  c.screen_bucket = width_bucket(width);
}

void add_context(nlohmann::json& into) {
  // Works on a copy, so the lock is not held while the JSON is built.
  const Context c = context();
  into["os_version"] = c.os_version;
  into["locale"] = c.locale;
  into["screen_scale_bucket"] = c.screen_scale_bucket;
  into["screen_bucket"] = c.screen_bucket;
}

std::string clean_major(std::string_view text) {
  text = util::trim_ascii(text);
  // Without a dot, find gives npos and the whole text is kept.
  text = text.substr(0, text.find('.'));
  std::string out;
  for (char c : text) {
    // Stops at the first non-digit or after three digits: "6-rc1" gives "6", "12345" gives "123",
    // and "v6" leaves nothing, so "unknown".
    if (c < '0' || c > '9' || out.size() == 3) break;
    out += c;
  }
  return out.empty() ? "unknown" : out;
}

std::string clean_language(std::string_view text) {
  // Cuts off region, encoding and modifier: "pt_BR.UTF-8" becomes "pt".
  text = text.substr(0, text.find_first_of("-.@_"));
  const std::string out = util::ascii_lower(text);
  // Language codes have two or three letters; this turns the locale names "C" and "POSIX" into
  // "unknown".
  if (out.size() < 2 || out.size() > 3) return "unknown";
  for (char c : out)
    if (c < 'a' || c > 'z') return "unknown";
  return out;
}

}  // namespace analytics::insight
