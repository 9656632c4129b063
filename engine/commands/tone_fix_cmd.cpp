/*
 * Turns a complaint word into an EQ move by rendering candidate tracks and comparing their scores.
 * run() looks the word up in k_complaints, and that row steers the rest: spectrum() reduces each
 * render to 55 band levels, estimate() feeds them with the row's index to the network, and the
 * row's ordinary_db is taken off the score. The project is read once, at the start, to collect ids
 * and names; the renders and the final edit go through the engine after that guard is gone.
 */
#include "engine/commands/tone_fix_cmd.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/analysis/fft.h"
#include "engine/catalog/args.h"
#include "engine/catalog/command_spec.h"
#include "engine/commands/analysis_source.h"
#include "engine/commands/tone_net.h"
#include "engine/commands/track_ref.h"
#include "engine/engine/engine.h"
#include "engine/model/project.h"
#include "engine/util/unicode.h"

namespace tone_fix_cmd {

namespace {

using commands::CmdResult;
using commands::Json;

// Frames overlap by half, so a sound faded out at the edge of one window falls near the middle of
// the next.
constexpr std::size_t k_frame = 8192, k_hop = 4096;

// One measured track. excess is the network's score less the complaint's ordinary_db, so 0 means
// as much of the problem as an ordinary recording has; freq is in Hz.
struct Measurement {
  std::string track;
  std::string source;  // what it was rendered by: the track's id where it resolved
  double excess = 0.0;
  double freq = 0.0;
};

}  // namespace

// Averages the power of windowed mono frames, then folds the FFT bins into bands. The levels are
// not corrected for window or FFT gain, which is enough for estimate(): it uses only distances
// from the loudest band.
std::optional<Spectrum> spectrum(std::span<const float> left, std::span<const float> right,
                                 float sample_rate) {
  const std::size_t length = std::min(left.size(), right.size());
  // The second test matters when right is shorter than left: the frame loop needs start + k_frame
  // strictly below length, so 8193 samples are the least that yield a frame. A length of 16384
  // yields two, at 0 and 4096.
  if (left.size() < 16384 || length < k_frame + 1) return std::nullopt;
  std::vector<float> window(k_frame);
  // A Hann window. 8191 is k_frame - 1 and has to follow it, or the last sample no longer fades to
  // zero.
  for (std::size_t i = 0; i < k_frame; ++i)
    window[i] = 0.5f - 0.5f * std::cos(2.0f * 3.14159265358979f * static_cast<float>(i) / 8191.0f);
  analysis::RealFft fft(k_frame);
  std::vector<double> acc(k_frame / 2 + 1, 0.0);
  std::size_t frames = 0;
  for (std::size_t start = 0; start + k_frame < length; start += k_hop, ++frames) {
    float* x = fft.samples();
    for (std::size_t i = 0; i < k_frame; ++i) x[i] = (left[start + i] + right[start + i]) * 0.5f * window[i];
    fft.forward();
    const float* bins = fft.bins();
    for (std::size_t k = 0; k <= k_frame / 2; ++k) {
      const float re = bins[2 * k], im = bins[2 * k + 1];
      acc[k] += static_cast<double>(re * re + im * im);
    }
  }
  double total = 0.0;
  for (double a : acc) total += a;
  // frames is tested first, which keeps the division defined.
  if (frames == 0 || total / static_cast<double>(frames) < 1e-9) return std::nullopt;
  const double bin = sample_rate / static_cast<double>(k_frame);
  Spectrum out{};
  for (std::size_t j = 0; j < k_spectrum_bands; ++j) {
    const double lo = 30.0 * std::pow(2.0, static_cast<double>(j) / 6.0);
    const double hi = 30.0 * std::pow(2.0, static_cast<double>(j + 1) / 6.0);
    // Bins a up to but not including b, so neighbouring bands share none.
    const auto a = static_cast<std::size_t>(std::ceil(lo / bin));
    const auto b = std::min<std::size_t>(static_cast<std::size_t>(std::ceil(hi / bin)), acc.size());
    double d = 0.0;
    if (a < b) {
      for (std::size_t k = a; k < b; ++k) d += acc[k];
      d /= static_cast<double>(b - a);
    } else {
      // Low bands can be narrower than a bin. At 48 kHz a bin is 5.86 Hz and band 0 runs from 30
      // to 33.7 Hz, so a and b are both 6; the bin nearest the band's centre, 5, stands in. The
      // min keeps bands above half the sample rate on the last bin.
      d = acc[std::min<std::size_t>(static_cast<std::size_t>(std::round(std::sqrt(lo * hi) / bin)),
                                    k_frame / 2)];
    }
    // The added 1e-14 keeps the logarithm finite for an empty band, which then reads -140 dB.
    out[j] = 10.0 * std::log10(d / static_cast<double>(frames) + 1e-14);
  }
  return out;
}

// Makes the score independent of loudness: the loudest band becomes 1.0, one 20 dB below it 0.5,
// and anything 80 dB or more below it -1.0. complaint must be an index into k_complaints, since it
// also picks the one-hot input after the bands.
std::pair<double, double> estimate(const Spectrum& s, std::size_t complaint) {
  const double top = *std::max_element(s.begin(), s.end());
  std::array<float, k_net_inputs> input{};
  for (std::size_t i = 0; i < k_spectrum_bands; ++i)
    input[i] = static_cast<float>(std::clamp(s[i] - top, -80.0, 0.0) / 40.0 + 1.0);
  input[k_spectrum_bands + complaint] = 1.0f;
  const auto out = run_net(input);
  const Complaint& row = k_complaints[complaint];
  // The second output is in octaves from the geometric centre of the range. For "muddy" the centre
  // is about 290 Hz, so 0.5 gives about 410 Hz.
  return {10.0 * out[0], std::sqrt(row.low_hz * row.high_hz) * std::pow(2.0, static_cast<double>(out[1]))};
}

CmdResult run(engine::Engine& engine, const Json& args) {
  const auto word = commands::arg_str(args, "complaint");
  if (!word) return util::fail("complaint is required: muddy, harsh, boomy, dull or thin");
  // Compared and echoed in lower case, accented capitals included.
  const std::string complaint = util::unicode_lower(*word);
  const auto row = std::find_if(k_complaints.begin(), k_complaints.end(),
                                [&](const Complaint& c) { return c.name == complaint; });
  if (row == k_complaints.end())
    return util::fail("unknown complaint '" + complaint + "': use muddy, harsh, boomy, dull or thin");
  // The network's weights are built in k_complaints order, so this position is also the one-hot
  // number estimate() needs.
  const auto index = static_cast<std::size_t>(row - k_complaints.begin());
  const auto start = commands::arg_f64(args, "start"), end = commands::arg_f64(args, "end");
  const bool apply = commands::arg_bool(args, "apply").value_or(true);

  // Tracks are rendered by id: a track named "Mix" or "Master" would otherwise be read as the
  // whole mix. A "track" that names no single track is measured as nothing, never as the mix or
  // a clip (whose band would land on the master chain or nowhere).
  struct Candidate {
    std::string source, name;
  };
  std::vector<Candidate> names;
  {
    // Ids and names are copied out because the guard ends with this block, before any rendering.
    const engine::ReadGuard st = engine.read_state();
    if (auto track = commands::arg_str(args, "track")) {
      // A track asked for by name or id skips the audio-kind and clip tests of the search below.
      if (auto id = commands::resolve_track(st->project, *track))
        names.push_back(Candidate{*id, st->project.track(*id)->name});
    } else {
      for (const model::Track& t : st->project.tracks)
        if (t.kind == model::TrackKind::audio && !t.clips.empty()) names.push_back({t.id, t.name});
      if (names.empty()) return util::fail("there are no audio tracks to measure");
    }
  }

  std::vector<Measurement> found;
  for (const auto& [source, name] : names) {
    auto render = commands::analyze_source(engine, source, start, end, true);
    // A track that fails to render or is too quiet is left out, so the others can still be
    // compared.
    if (!render) continue;
    const auto levels = spectrum(render->left, render->right, render->sample_rate);
    if (!levels) continue;
    const auto [score, freq] = estimate(*levels, index);
    found.push_back({name, source, score - row->ordinary_db, freq});
  }
  if (found.empty())
    return util::fail("nothing to measure there (the tracks are silent or shorter than half a second)");
  // Stable, so tracks with equal excess stay in project order and the first of them is treated.
  std::stable_sort(found.begin(), found.end(),
                   [](const Measurement& a, const Measurement& b) { return a.excess > b.excess; });
  Json measured = Json::array();
  for (const Measurement& m : found) {
    // Rounded for the report only. The threshold below uses the exact value, so 2.96 is listed as
    // 3.0 and still changes nothing.
    measured.push_back({{"amount_db", std::round(m.excess * 10.0) / 10.0},
                        {"freq", std::round(m.freq)},
                        {"track", m.track}});
  }
  const Measurement& worst = found.front();
  if (worst.excess < 3.0) {
    return Json{{"changed", false},
                {"complaint", complaint},
                {"measured", std::move(measured)},
                {"why", "no track measures clearly more '" + complaint +
                            "' than an ordinary recording: use your own judgment from analyze, or the cause "
                            "is elsewhere (level, masking, the arrangement)"}};
  }
  // Rounds the frequency to 10 Hz below 1 kHz and to 100 Hz from there up: 287 becomes 290, 3460
  // becomes 3500.
  const double step = worst.freq < 1000.0 ? 10.0 : 100.0;
  // Whole decibels, at most 6: an excess of 4.4 gives -4 for "muddy", and 9 gives +6 for "dull".
  const double gain = std::round(std::min(std::max(worst.excess, 0.0), 6.0) * (row->boost ? 1.0 : -1.0));
  const Json band = {{"b1_on", 1},
                     {"b1_type", row->band_type},
                     {"b1_freq", step * std::round(worst.freq / step)},
                     {"b1_gain", gain},
                     {"b1_q", row->q}};
  if (apply) {
    // By id, as it was measured: a track named "master" would otherwise put the band on the
    // master chain, and a name two tracks share would be refused.
    auto added = engine.command("fx_add", Json{{"target", worst.source}, {"type", "eq"}, {"params", band}});
    if (!added) return util::fail(added.error());
  }
  // With apply=false the band is still returned, as a proposal, and "changed" is false.
  return Json{{"amount_db", std::round(worst.excess * 10.0) / 10.0},
              {"band", band},
              {"changed", apply},
              {"complaint", complaint},
              {"measured", std::move(measured)},
              {"track", worst.track}};
}

::commands::CommandList command_list() {
  commands::CmdSpec s;
  s.name = "tone_fix";
  s.description =
      "Fix a tonal complaint by measurement: muddy (boxy low mids), harsh (biting upper mids), boomy (too "
      "much low end), dull (muffled, no top), thin (no body). Measures the track, or every audio track when "
      "none is given (\"something in here is muddy\"), estimates how much more of that problem each has than "
      "an ordinary recording and at what frequency, and adds one gentle EQ band (6 dB at most) on the worst "
      "one. It is an estimate: a second opinion alongside analyze, strongest at picking which track and what "
      "frequency. apply=false only reports the estimates. Returns the track, the band it added and the "
      "estimate for each track measured; under 3 dB above ordinary it changes nothing.";
  Json complaint = ::commands::schema_prop("string", "What is wrong with the sound");
  // These words repeat the names in k_complaints, as do the two error texts in run(); a new
  // complaint has to be added to each, and k_net_inputs must grow with the table.
  complaint["enum"] = {"muddy", "harsh", "boomy", "dull", "thin"};
  s.schema = Json{
      {"type", "object"},
      {"properties",
       {{"complaint", std::move(complaint)},
        {"track", ::commands::schema_prop("string", "Track id or name. Omit to search every audio track")},
        {"start", ::commands::schema_prop(
                      "number", "Seconds: start of the stretch to measure (default: the whole track)")},
        {"end", ::commands::schema_prop("number", "Seconds")},
        {"apply", ::commands::schema_prop("boolean", "Add the EQ band (default true)")}}},
      {"required", {"complaint"}},
      {"additionalProperties", false}};
  // The flag covers the command as a whole, so it stays false even though apply=false edits
  // nothing.
  s.read_only = false;
  return {{.spec = std::move(s), .handler = &::commands::call<&run>}};
}

}  // namespace tone_fix_cmd
