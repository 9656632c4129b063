// The reference panel's pure parts: which reference is current, the report rows and their
// texts, the lines of the last match, curve smoothing and the synthesised demo song.
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <utility>

#include "app/app/reference/reference_panel.h"
#include "engine/dsp/biquad.h"
#include "engine/media/wav_writer.h"
#include "engine/model/project.h"
#include "engine/util/utf8.h"
#include "headless/demo/demo_song.h"
#include "ui/actions/actions.h"

namespace app::reference_ui {

namespace {

using Json = nlohmann::json;

// Returns a reference into `o`, or to one shared null when `o` is not an object or lacks the key.
// Lookups can therefore be chained through absent levels without a check at each step. The
// containment test has to come first, because indexing a const json object with a missing key is
// undefined. The result lives only as long as `o`.
const Json& field_of(const Json& o, const char* key) {
  static const Json k_null;
  return o.is_object() && o.contains(key) ? o[key] : k_null;
}

std::optional<double> number_at(const Json& o, const char* a, const char* b) {
  const Json& v = field_of(field_of(o, a), b);
  return v.is_number() ? std::optional<double>(v.get<double>()) : std::nullopt;
}

// Filters the buffer in place with one biquad in transposed direct form II, starting from silence,
// so successive calls on one buffer form a cascade. The coefficients assume 48 kHz.
void run_section(std::vector<float>& buf, dsp::BiquadKind kind, float hz, float q, float gain) {
  dsp::Biquad f;
  f.set(kind, 48000.0f, hz, q, gain);
  float s1 = 0, s2 = 0;
  for (float& x : buf) {
    const float y = f.b0 * x + s1;
    // `s1` takes the previous sample's `s2`, so it must be updated before `s2` is overwritten.
    s1 = f.b1 * x - f.a1 * y + s2;
    s2 = f.b2 * x - f.a2 * y;
    x = y;
  }
}

}  // namespace

const reference::Reference* current_reference(const model::Project& project, const Json& monitor) {
  if (project.references.empty()) return nullptr;
  const Json& id = field_of(monitor, "reference");
  // An id that matches no reference in this project falls through to the first one, like a missing
  // id. The returned pointer points into `project` and must not outlive it.
  if (id.is_string())
    for (const reference::Reference& r : project.references)
      if (r.id == id.get<std::string>()) return &r;
  return &project.references.front();
}

bool same_mix(const model::Project& a, const model::Project& b) {
  // A loop that is off counts as 0 to 0, so moving its ends while it is disabled does not make the
  // mixes differ.
  const auto loop = [](const model::Project& p) {
    return p.loop_enabled ? std::pair{p.loop_start, p.loop_end} : std::pair{0.0, 0.0};
  };
  // `std::tie` compares the fields by reference, without copying clips or automation. A new track
  // field that affects the sound has to be added here, or a change to it will not mark the
  // comparison as out of date.
  const auto sound = [](const model::Track& t) {
    return std::tie(t.id, t.kind, t.volume_db, t.pan, t.mute, t.solo, t.output, t.sends, t.instrument,
                    t.midi_fx, t.chain, t.clips, t.automation, t.low_latency);
  };
  if (a.sample_rate != b.sample_rate || a.bpm != b.bpm || a.time_sig != b.time_sig || loop(a) != loop(b) ||
      !(a.master == b.master) || !(a.assets == b.assets) || !(a.tempo == b.tempo) ||
      a.automation_follows_clips != b.automation_follows_clips || a.tracks.size() != b.tracks.size())
    return false;
  // Tracks are compared by position, so reordering them counts as a change. The size test above
  // keeps `b.tracks[i]` in range.
  for (std::size_t i = 0; i < a.tracks.size(); ++i)
    if (sound(a.tracks[i]) != sound(b.tracks[i])) return false;
  return true;
}

bool accepted_audio(std::string_view path) {
  // Only the text after the last dot counts: "Song.WAV" passes as "wav", while "song.wav.bak" is
  // refused.
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string ext(path.substr(dot + 1));
  // The lambda takes `unsigned char` because `std::tolower` is undefined for negative values,
  // which bytes of non-ASCII names can be.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* ok : {"wav", "aif", "aiff", "flac", "mp3", "ogg", "m4a"})
    if (ext == ok) return true;
  return false;
}

namespace {

// Where a report row's values come from: the comparison's group and keys, and the stored
// analysis field.
struct ReportSource {
  const char* label;
  const char* group;
  const char* mix_key;
  const char* ref_key;
  // A pointer to a member of the profile, so one table row can name the stored figure that
  // `report_row` reads.
  double reference::Profile::*stored;
  double tolerance;
};

ReportRow report_row(const ReportSource& s, const reference::Reference* current, const Json& c,
                     bool section) {
  ReportRow row{s.label, number_at(c, s.group, s.mix_key), std::nullopt, s.tolerance};
  // The stored whole-song analysis is the first choice. Without it only the loudness row falls
  // back to the comparison's figure, picked by its label text, so renaming that label in the table
  // would lose the fallback.
  if (current && current->analysis) row.reference = (*current->analysis).*s.stored;
  if (row.label == "LOUDNESS" && !(current && current->analysis))
    row.reference = number_at(c, s.group, s.ref_key);
  // When a section was measured, the comparison's figure replaces the stored one even if it is
  // absent, so a section is never mixed with whole-song values.
  if (section) row.reference = number_at(c, s.group, s.ref_key);
  return row;
}

}  // namespace

std::vector<ReportRow> report_rows(const reference::Reference* current, const std::optional<Json>& compare) {
  // The last two rows use the same keys and differ only by group. The order here is the order of
  // the rows.
  static const ReportSource sources[] = {
      {"LOUDNESS", "loudness", "mix_lufs", "reference_lufs", &reference::Profile::integrated_lufs, 0.5},
      {"TRUE PEAK", "loudness", "mix_true_peak_dbtp", "reference_true_peak_dbtp",
       &reference::Profile::true_peak_dbtp, 1.0},
      {"CREST", "dynamics", "mix_crest_db", "reference_crest_db", &reference::Profile::crest_db, 1.5},
      {"RANGE", "dynamics", "mix_loudness_range_lu", "reference_loudness_range_lu",
       &reference::Profile::loudness_range_lu, 2.0},
      {"WIDTH  S/M", "width", "mix_side_db", "reference_side_db", &reference::Profile::width_overall_db, 1.5},
      {"LOW END  S/M", "low_end", "mix_side_db", "reference_side_db", &reference::Profile::low_side_db, 4.0},
  };
  // Stands in for an absent comparison, so every lookup gives null and the mix column stays empty.
  // It must outlive `c`, which may refer to it.
  const Json none;
  const Json& c = compare ? *compare : none;
  const Json& measured = field_of(field_of(c, "reference"), "measured");
  const bool section = measured.is_string() && measured.get<std::string>().starts_with("section");
  std::vector<ReportRow> rows;
  for (const ReportSource& s : sources) rows.push_back(report_row(s, current, c, section));
  return rows;
}

std::string report_value(const std::optional<double>& v) {
  if (!v) return "\u2014";
  if (*v <= -59.0) return "mono";
  // Catches small negatives that would otherwise print as "-0.0", such as -0.04.
  if (std::fabs(*v) < 0.05) return "0.0";
  return fmt::format("{:.1f}", *v);
}

std::optional<std::pair<std::string, bool>> report_difference(const ReportRow& row) {
  if (!row.mix || !row.reference) return std::nullopt;
  // Positive means the mix is higher. A mix of -14.2 against -13.6 gives "-0.6", which is beyond a
  // tolerance of 0.5.
  const double d = *row.mix - *row.reference;
  // A difference of exactly the tolerance is within it, whatever the float rounding.
  return std::pair{fmt::format("{:+.1f}", d), std::abs(d) > row.tolerance + 1e-9};
}

std::vector<std::string> match_lines(const std::optional<Json>& match) {
  if (!match)
    return {
        "Nothing yet. Match adds an EQ, a stereo imager and a limiter setting on the master that you can see "
        "and edit."};
  const Json& m = *match;
  const Json& applied = field_of(m, "applied");
  std::vector<std::string> parts;
  if (const Json& bands = field_of(field_of(applied, "tone"), "bands"); bands.is_array())
    parts.push_back(fmt::format("EQ {} band{}", bands.size(), bands.size() == 1 ? "" : "s"));
  // A width of 1.2 with `mono_below` at 120 reads "side x1.20, mono below 120 Hz"; a zero or
  // missing `mono_below` drops the second half.
  if (const auto w = number_at(applied, "width", "width")) {
    std::string text = fmt::format("side x{:.2f}", *w);
    if (const auto f = number_at(applied, "width", "mono_below"); f && *f > 0)
      text += fmt::format(", mono below {:.0f} Hz", *f);
    parts.push_back(text);
  }
  if (const auto g = number_at(applied, "loudness", "limiter_gain_db"))
    parts.push_back(fmt::format("limiter {:+.1f} dB", *g));
  std::string first =
      fmt::format("{:.0f} %  \u00b7  ",
                  field_of(m, "amount_percent").is_number() ? m["amount_percent"].get<double>() : 0.0);
  for (std::size_t i = 0; i < parts.size(); ++i) first += (i ? "  \u00b7  " : "") + parts[i];
  // A missing figure shows as 0.0, so the distance line always has all six numbers.
  const auto v = [&](const char* side, const char* key) { return number_at(m, side, key).value_or(0.0); };
  std::vector<std::string> lines = {
      first,
      fmt::format(
          "Distance from the reference, before \u2192 after:\ntone {:.1f} \u2192 {:.1f} dB  \u00b7  loudness "
          "{:+.1f} \u2192 {:+.1f} LU  \u00b7  width {:+.1f} \u2192 {:+.1f} dB",
          v("before", "tone_rms_db"), v("after", "tone_rms_db"), v("before", "loudness_lu"),
          v("after", "loudness_lu"), v("before", "width_db"), v("after", "width_db"))};
  // A note that is not a string still takes a line, left empty.
  for (const Json& n : field_of(m, "notes").is_array() ? m["notes"] : Json::array())
    lines.push_back(n.is_string() ? n.get<std::string>() : std::string());
  lines.push_back(shortcuts::shortcut_text("undo") + " takes the whole match back.");
  return lines;
}

std::vector<panels::Vec2> smooth_curve(const std::vector<panels::Vec2>& p) {
  if (p.size() <= 2) return p;
  std::vector<panels::Vec2> out;
  out.reserve(6 * (p.size() - 1) + 1);
  for (std::size_t i = 0; i + 1 < p.size(); ++i) {
    // The first and last pairs have no outer neighbour, so the end point is repeated in its place.
    const float y0 = i > 0 ? p[i - 1].y : p[i].y, y1 = p[i].y, y2 = p[i + 1].y;
    const float y3 = i + 2 < p.size() ? p[i + 2].y : p[i + 1].y;
    for (int k = 0; k < 6; ++k) {
      const float t = static_cast<float>(k) / 6.0f;
      // At `t` = 0 this is exactly `y1`, so the curve passes through every input point, but it can
      // overshoot between them: heights 0, 2, 2, 0 give 2.25 midway. Only `y` is splined; `x`
      // moves linearly.
      const float y = 0.5f * (2 * y1 + (y2 - y0) * t + (2 * y0 - 5 * y1 + 4 * y2 - y3) * t * t +
                              (-y0 + 3 * y1 - 3 * y2 + y3) * t * t * t);
      out.push_back({p[i].x + (p[i + 1].x - p[i].x) * t, y});
    }
  }
  // Each pair emits its start but not its end, so the final point is added here: 3 points give 2 x
  // 6 + 1 = 13.
  out.push_back(p.back());
  return out;
}

void pink_noise(std::vector<float>& out, PinkState& s) {
  for (float& sample : out) {
    // The state must never be zero, since these shifts would keep it zero and the noise would
    // become a constant.
    s.x ^= s.x << 13;
    s.x ^= s.x >> 7;
    s.x ^= s.x << 17;
    // The top 24 bits fit a float exactly and map to -1 up to just below 1.
    const float w = static_cast<float>(s.x >> 40) / 16777216.0f * 2.0f - 1.0f;
    s.b[0] = 0.99886f * s.b[0] + 0.0555179f * w;
    s.b[1] = 0.99332f * s.b[1] + 0.0750759f * w;
    s.b[2] = 0.969f * s.b[2] + 0.153852f * w;
    s.b[3] = 0.8665f * s.b[3] + 0.3104856f * w;
    s.b[4] = 0.55f * s.b[4] + 0.5329522f * w;
    s.b[5] = -0.7616f * s.b[5] - 0.016898f * w;
    sample = (s.b[0] + s.b[1] + s.b[2] + s.b[3] + s.b[4] + s.b[5] + 0.5362f * w) * 0.11f;
  }
}

util::Result<std::string> demo_reference_song() {
  constexpr std::size_t n = 1'152'000;  // 24 s at 48 kHz
  PinkState state;
  std::vector<float> mid(n), side(n);
  pink_noise(mid, state);
  // Only the filters are cleared. The generator runs on, so the side gets different noise from the
  // mid; restarting it would make the two identical before filtering.
  std::fill(std::begin(state.b), std::end(state.b), 0.0f);
  pink_noise(side, state);
  using K = dsp::BiquadKind;
  run_section(mid, K::LowShelf, 90, 0.707f, 3);
  run_section(mid, K::Peak, 320, 0.9f, -2.5f);
  run_section(mid, K::HighShelf, 7000, 0.707f, 3.5f);
  run_section(mid, K::HighPass, 28, 0.707f, 0);
  run_section(mid, K::LowPass, 17500, 0.707f, 0);
  // Removing the lows from the side leaves the bass nearly mono.
  run_section(side, K::HighPass, 180, 0.707f, 0);
  run_section(side, K::HighShelf, 5000, 0.707f, 4);
  std::vector<float> left(n), right(n);
  for (std::size_t i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / 48000.0f;
    // A quiet opening, a loud middle and a quiet end, joined by half-second ramps that avoid
    // jumps: at 7.75 s the gain is 0.42 + 1.16 x 0.25 = 0.71.
    const float g = t < 7.5f    ? 0.42f
                    : t < 8.0f  ? 0.42f + 1.16f * (t - 7.5f)
                    : t < 20.0f ? 1.0f
                    : t < 20.5f ? 1.0f - 1.2f * (t - 20.0f)
                                : 0.4f;
    const float m = mid[i], s = 0.42f * side[i];
    // `tanh` bounds the signal and the 0.5 keeps peaks within half of full scale. The gain is
    // applied inside it, so the loud part is also more saturated, not just louder.
    left[i] = 0.5f * std::tanh(3.4f * g * (m + s));
    right[i] = 0.5f * std::tanh(3.4f * g * (m - s));
  }
  const util::Result<std::filesystem::path> folder = ::app::demo::demo_folder();
  if (!folder) return util::fail(folder.error());
  const std::filesystem::path file = *folder / "finished-song.wav";
  const std::span<const float> chans[] = {left, right};
  if (util::Status written = media::write_wav(file, chans, 24, 48000); !written)
    return util::fail(written.error());
  // The path goes into the project as JSON text, which must be UTF-8.
  return util::mended_utf8(file.string());
}

}  // namespace app::reference_ui
