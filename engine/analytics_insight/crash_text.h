#pragma once
// The texts of a crash record: where it happened, the nearest own function of a backtrace, the
// role of the faulting thread, the cleaned message and the raw code offsets.
//
// Each rule has a core that writes into a caller's buffer and neither allocates nor locks, so
// the crash hook can run it inside a fatal-signal handler; the owned-text forms wrap the cores
// for everything else. Pure except `capture_frames`/`frames_into`, which read the call stack.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace analytics::insight {

// The location of a fault: the path tail after the folder that holds the last "/src/" (or the
// file name), cleaned to [A-Za-z0-9-./_] and 120 characters, then ":" and the line.
class CrashLocation {
 public:
  static CrashLocation make(std::string_view file, std::uint32_t line);
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// The core of CrashLocation::make; returns the length written (at most cap - 1, zero-ended).
std::size_t location_into(std::string_view file, std::uint32_t line, char* out, std::size_t cap) noexcept;

}  // namespace analytics::insight

namespace analytics::insight {

// The first frame of the program's own code in a symbolized backtrace ("<n>: <symbol>" lines,
// each optionally followed by "at <file>:<line>:<column>"): "<function> @ <location>", the
// function alone, or empty.
std::string first_app_frame(std::string_view backtrace);

// "main", the name itself for "tembrix-" names of 8 to 40 letters, digits and "-", else "other".
std::string thread_word(std::optional<std::string_view> name);
std::size_t thread_word_into(std::optional<std::string_view> name, char* out, std::size_t cap) noexcept;

// Quotations become "?", paths "<path>" (unless they name one of the program's own source
// files), words with an at sign "<redacted>"; white space collapses; at most 160 printable
// ASCII characters.
std::string sanitize_message(std::string_view text);
inline constexpr std::size_t k_message_cap = 161;  // 160 characters and the ending zero
// The core of sanitize_message; reads at most the first 4 KiB of the text.
std::size_t sanitize_into(std::string_view text, char* out, std::size_t cap) noexcept;

// The return addresses of the current call stack that lie in the executable, as up to 16
// "+0x<hex>" offsets from its load address, innermost first.
std::string capture_frames();
std::size_t frames_into(char* out, std::size_t cap) noexcept;
// Finds the executable's address range and warms the stack walker up, so later captures need
// neither the loader nor the allocator. Called once before any handler may capture.
void prepare_frames();

}  // namespace analytics::insight
