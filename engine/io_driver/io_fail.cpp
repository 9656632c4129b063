/*
 * Picks the sentence for a failed device by searching the raw error text for known phrases in a
 * fixed order, so the first match decides and text that matches nothing gets a general sentence.
 * Input failures have one special case, blocked access, and otherwise quote the rate and the raw
 * text. The one-line functions at the end only put fixed words around the error they are given.
 */
#include "engine/io_driver/io_fail.h"

#include "engine/util/ascii.h"

namespace io_driver::io_fail {
namespace {

// The search is case-sensitive and `word` is written in lower case, so `text` must be lower-cased
// first.
bool has(const std::string& text, std::string_view word) { return text.find(word) != std::string::npos; }

std::string str(std::string_view s) { return std::string(s); }

}  // namespace

std::string friendly(std::string_view raw, std::string_view device_name) {
  // Lower-casing lets a code spelt 0x8889000A match too, while the tail below quotes the text in
  // its own case.
  const std::string l = util::ascii_lower(raw);
  const std::string name = device_name.empty() ? std::string("The audio device") : str(device_name);
  const std::string tail = " (" + str(raw) + ")";
  // This system has no per-device "exclusive control" switch in its sound settings, so the
  // sentence says what can be done here: close the other program or pick another output.
  if (has(l, "0x8889000a") || has(l, "in use") || has(l, "device_in_use"))
    return name +
           " is in use by another program. Close that program, or choose another output in the Audio "
           "settings." +
           tail;
  if (has(l, "no longer available") || has(l, "not available") || has(l, "invalidated") ||
      has(l, "not found"))
    return name + " is not available: it may be unplugged, turned off or disabled." + tail;
  // "unsupported" does not contain "not supported", so both spellings are looked for.
  if (has(l, "not supported") || has(l, "unsupported"))
    return name +
           " would not open in a format Tembrix can use. Choose another output, or set its format to 48000 "
           "Hz in "
           "the system's sound settings." +
           tail;
  // The two words may stand apart: "Access is denied" matches, "permission denied" goes on to the
  // general sentence.
  if (has(l, "access") && has(l, "denied"))
    return "The system refused access to " + name + ": check the privacy settings." + tail;
  return name + " could not be opened." + tail;
}

std::string friendly_input(std::string_view raw, std::string_view device_name, std::uint32_t sample_rate) {
  const std::string l = util::ascii_lower(raw);
  if (has(l, "access") && has(l, "denied"))
    return "The microphone " + str(device_name) +
           " is blocked by the system's privacy settings: allow apps to use the microphone, then press Try "
           "again.";
  return "input unavailable: " + str(device_name) + " would not open at " + std::to_string(sample_rate) +
         " Hz (" + str(raw) + ")";
}

std::string unknown_driver(std::string_view id, const std::vector<std::string_view>& ids) {
  std::string joined;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // The separator goes before every id but the first: "a" and "b" give "a, b".
    if (i > 0) joined += ", ";
    joined += ids[i];
  }
  return "unknown audio driver type '" + str(id) + "' (this build has: " + joined + ")";
}

std::string input_unavailable(std::string_view error) { return "input unavailable: " + str(error); }
std::string kept_previous(std::string_view error) { return str(error) + "; kept the previous device"; }
std::string cannot_open_output(std::string_view error) { return "cannot open output: " + str(error); }
std::string cannot_start_output(std::string_view error) { return "cannot start output: " + str(error); }

}  // namespace io_driver::io_fail
