/*
 * Turns the argument list into one Options record in a single left-to-right pass. Each argument is
 * checked as UTF-8 and matched against the known option names, then tried as a URL, as an unknown
 * "--" word and last as the project folder. Options that take a value pull the next argument
 * through one shared index, so the pass resumes after the value. Numbers go through strict parsers
 * that accept the whole text or nothing, and a rejected value leaves its field empty instead of
 * stopping the run.
 */
#include "headless/startup/options.h"

#include <charconv>
#include <cstddef>
#include <limits>
#include <string_view>
#include <system_error>

namespace app::main {

const char* const k_usage =
    "tembrix [project folder] [--demo] [--screenshot out.png [--tab mixer|editor|browser] [--select "
    "vox|keys|drums|master|ext|notes|notes-raw|notes-check|home|home-empty|home-search|new-project|files|"
    "cleanup|collect|recovery|unsaved|save-as|rename|duplicate|trash|library|template|shortcuts|privacy-ask|"
    "privacy|privacy-on|feedback|feedback-empty|feedback-draft|feedback-sent|feedback-failed] [--play] "
    "[--ask "
    "\"request\"] [--assistant-profile name] [--assistant-settings] [--size 1600x1000] [--track \"Track "
    "name\"|master] [--fx type|instrument|none] [--clip n] [--cmd 'name {json}'] [--at seconds] [--track-h "
    "px] [--lower px (0 = collapsed)] [--no-inspector] [--rec-demo] [--export mix|stems|targets "
    "[--export-run "
    "done|progress]]]";

namespace {

// Decodes one code point per turn: the lead byte gives the number of continuation bytes and the
// top bits of the code, and each continuation byte adds six more. Empty text is valid.
bool valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    std::uint32_t code = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xe0) == 0xc0) {
      extra = 1;
      code = c & 0x1f;
    } else if ((c & 0xf0) == 0xe0) {
      extra = 2;
      code = c & 0x0f;
    } else if ((c & 0xf8) == 0xf0) {
      extra = 3;
      code = c & 0x07;
    } else {
      return false;
    }
    // The last continuation byte sits at i + extra, so that index must exist before the loop reads
    // it. A lone 0xC3 at the end has i + 1 equal to the size and is refused.
    if (i + extra >= text.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xc0) != 0x80) return false;
      // For C3 A9 the code starts as 0x03, and (0x03 << 6) | 0x29 gives 0xE9.
      code = (code << 6) | (d & 0x3f);
    }
    // Overlong forms, surrogates and values past the last code point are not UTF-8.
    static constexpr std::uint32_t k_least[] = {0, 0x80, 0x800, 0x10000};
    // C0 80 decodes to 0, which is below the 0x80 that two bytes must at least encode, so it is
    // refused as overlong.
    if (code < k_least[extra] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return false;
    i += extra + 1;
  }
  return true;
}

// Decimal digits with an optional leading "+", nothing else.
template <typename Unsigned>
std::optional<Unsigned> parse_unsigned(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  // Only one plus was taken off, so "", "+", "++5" and "-5" all end here.
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  Unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A value too large for the type sets the error, while trailing text such as the "x" in "12x"
  // leaves the end pointer short of the text's end.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The standard decimal float syntax: an optional sign, digits with an optional point and
// exponent, or inf/infinity/nan; no spaces and no hexadecimal form.
template <typename Float>
std::optional<Float> parse_float(std::string_view text) {
  // from_chars takes a minus but no plus; a plus is taken off first, and then no sign may follow.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('+') || text.starts_with('-')) return std::nullopt;
  }
  // Catches a lone "+" as well as empty text.
  if (text.empty()) return std::nullopt;
  Float value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Splits at the first "x": "1600x1000" gives 1600 and 1000, while "1600x1000x2" fails because
// "1000x2" is not a whole float.
std::optional<std::pair<float, float>> parse_size(std::string_view text) {
  const std::size_t x = text.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  auto width = parse_float<float>(text.substr(0, x));
  auto height = parse_float<float>(text.substr(x + 1));
  if (!width || !height) return std::nullopt;
  return std::pair{*width, *height};
}

// Compares only the scheme, ignoring ASCII case, so "TEMBRIX:" followed by anything matches.
bool is_url(std::string_view arg) {
  constexpr std::string_view k_scheme = "tembrix:";
  if (arg.size() < k_scheme.size()) return false;
  for (std::size_t i = 0; i < k_scheme.size(); ++i) {
    char c = arg[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != k_scheme[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<std::uint64_t> parse_count(std::string_view text) {
  return parse_unsigned<std::uint64_t>(text);
}

Parsed parse_options(const std::vector<std::string>& args, std::FILE* diagnostics) {
  Parsed parsed;
  Options& o = parsed.options;
  std::size_t i = 0;
  // The value of an option that takes one: the next argument whatever it looks like, or
  // none when the option stands last.
  auto next = [&]() -> std::optional<std::string> {
    if (i >= args.size()) return std::nullopt;
    // Moving the shared index keeps the main loop from reading the value again as an option: in
    // "--tab --play" the tab becomes "--play" and play stays false.
    return args[i++];
  };
  // Assigns even when there is no value, so the last use of a repeated option decides, and one
  // standing last without a value clears an earlier one.
  auto text = [&](std::optional<std::string>& field) { field = next(); };
  auto seconds = [&](std::optional<double>& field) {
    auto v = next();
    field = v ? parse_float<double>(*v) : std::nullopt;
  };
  auto points = [&](std::optional<float>& field) {
    auto v = next();
    field = v ? parse_float<float>(*v) : std::nullopt;
  };

  while (i < args.size()) {
    const std::string& arg = args[i++];
    if (!valid_utf8(arg)) {
      std::fprintf(diagnostics, "tembrix: skipping an argument that is not UTF-8 text\n");
      continue;
    }
    if (arg == "-h" || arg == "--help") {
      parsed.help = true;
      // Options read before the help flag stay in the result.
      return parsed;
    } else if (arg == "--demo") {
      o.demo = true;
    } else if (arg == "--empty") {
      o.empty = true;
    } else if (arg == "--screenshot") {
      text(o.screenshot);
      // Set whether or not a file name followed.
      o.demo = true;
    } else if (arg == "--bench") {
      auto v = next();
      o.bench = v ? parse_unsigned<std::uint32_t>(*v) : std::nullopt;
      o.demo = true;
    } else if (arg == "--play") {
      o.play = true;
    } else if (arg == "--play-for") {
      seconds(o.play_for);
    } else if (arg == "--at") {
      seconds(o.at);
    } else if (arg == "--tab") {
      text(o.tab);
    } else if (arg == "--select") {
      text(o.select);
    } else if (arg == "--ask") {
      text(o.ask);
    } else if (arg == "--assistant-profile") {
      text(o.assistant_profile);
    } else if (arg == "--assistant-settings") {
      o.assistant_settings = true;
    } else if (arg == "--no-assistant") {
      o.no_assistant = true;
    } else if (arg == "--no-inspector") {
      o.no_inspector = true;
    } else if (arg == "--size") {
      auto v = next();
      o.size = v ? parse_size(*v) : std::nullopt;
    } else if (arg == "--track") {
      text(o.track);
    } else if (arg == "--fx") {
      text(o.fx);
    } else if (arg == "--clip") {
      auto v = next();
      o.clip = v ? parse_unsigned<std::uint64_t>(*v) : std::nullopt;
    } else if (arg == "--cmd") {
      // Repeats add up in command-line order instead of replacing each other, and a missing value
      // adds nothing.
      if (auto v = next()) o.cmds.push_back(std::move(*v));
    } else if (arg == "--track-h") {
      points(o.track_h);
    } else if (arg == "--lower") {
      points(o.lower);
    } else if (arg == "--rec-demo") {
      o.rec_demo = true;
    } else if (arg == "--export") {
      text(o.export_);
    } else if (arg == "--export-run") {
      text(o.export_run);
    } else if (arg == "--talk-file") {
      if (auto v = next()) o.talk_files.push_back(std::move(*v));
    } else if (arg == "--talk-live") {
      seconds(o.talk_live);
    } else if (is_url(arg)) {
      // Tested before the project fallback, which would otherwise take the URL as a folder.
      o.url = arg;
    } else if (arg.starts_with("--")) {
      // Only the word itself is skipped, so in "--foo bar" the "bar" is read next as the project
      // folder.
      std::fprintf(diagnostics, "tembrix: unknown option %s\n", arg.c_str());
    } else {
      // Words with a single dash other than "-h" also land here, and the last such argument wins.
      o.project = arg;
    }
  }
  return parsed;
}

}  // namespace app::main
