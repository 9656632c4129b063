// tonecast_describe's answer: the rig a device plays, in words and numbers, with its chain.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <span>

#include "engine/dsp/param_tables.h"
#include "engine/dsp/tonecast/learned.h"
#include "engine/model/plugin.h"
#include "engine/model/track.h"
#include "engine/modules/tonecast/tonecast_cmds.h"
#include "engine/util/json_number.h"
#include "engine/util/rounding.h"

namespace commands::tonecast {
namespace {

namespace tc = ::tonecast;
namespace chain = ::tonecast::chain;

// A slot whose kind the chain table doesn't know is still listed, with the name "?" and an empty
// `values` object, so a reader sees that it is there and where it sits.
Json slot_json(const chain::Slot& s) {
  const chain::SlotKind* kind = chain::kind(s.kind);
  Json values = Json::object();
  // The knob list comes from the kind, not from what the slot has stored, so the reply covers each
  // knob the kind defines, with its value read through `get`.
  if (kind != nullptr)
    for (const chain::Knob& k : kind->knobs) values[std::string(k.key)] = util::rounded(s.get(k.key), 2);
  return Json{{"kind", s.kind},
              {"name", kind != nullptr ? std::string(kind->name) : std::string("?")},
              {"on", s.on},
              {"slot", s.id},
              {"values", std::move(values)}};
}

// The cabinet curve at `hz` as the description lists it, in 32-bit steps: the position on the
// curve, the point below it (at most the last but one) and the two neighbours weighted by the
// fraction between them.
float cabinet_db_at(std::span<const float> curve, float hz) {
  const std::size_t n = curve.size();
  // Curves of no points or one point have to return here: `n - 2` further down is unsigned and
  // would wrap round to a huge index.
  if (n == 0) return 0;
  if (n == 1) return curve[0];
  // The curve has six points per octave starting at 25 Hz, so 25 Hz is position 0 and 50 Hz is
  // position 6. For 80 Hz, 6 * log2(3.2) is about 10.07, which mixes points 10 and 11 with weights
  // of about 0.93 and 0.07. The inner `max` keeps the logarithm away from zero and negative input;
  // the clamp holds frequencies beyond either end at the end point.
  const float p = std::clamp(6.0f * std::log2(std::max(hz, 1.0f) / 25.0f), 0.0f, static_cast<float>(n - 1));
  // At the very top `p` is `n - 1`; holding `i` at `n - 2` makes `t` 1, so the last point is
  // returned and `i + 1` stays inside the curve.
  const std::size_t i = std::min(static_cast<std::size_t>(p), n - 2);
  const float t = p - static_cast<float>(i);
  return curve[i] * (1 - t) + curve[i + 1] * t;
}

// A number printed with `decimals` places.
// `decimals` places, halves away from zero.
std::string describe_fixed(double v, int decimals) {
  // Rounding comes before formatting because fmt alone would print an exact tie such as 2.5 as "2"
  // at no decimals; rounded first, it prints "3". The nested braces take the precision from the
  // last argument.
  return fmt::format("{:.{}f}", util::round_to(v, decimals), decimals);
}

// The report goes through its own text form and back into JSON, so its field names here are the
// ones `to_text` writes. The two `_env` entries are dropped from the reply.
Json report_value(const tc::Report& r) {
  Json j = Json::parse(r.to_text());
  j.erase("target_env");
  j.erase("result_env");
  return j;
}

// The fitted rig: its cabinet, chain, edits and gain stages.
void rig_fields(Json& out, const model::Track& track, const model::Plugin& device, const tc::Rig& rig,
                const tc::Voicing& row, const std::string& instrument) {
  // Bass rigs differ in two places below: the `cabinet_ms` figure, and `low_clean`, which is left
  // out of a guitar reply altogether.
  const bool bass = rig.instrument == tc::Instrument::bass;
  const auto ab = device.params.find("ab");
  // `ab` is a number used as a switch: above 0.5 means "target", while 0.5, less, or no stored
  // value means "rig".
  out["ab"] = ab != device.params.end() && ab->second > 0.5 ? "target" : "rig";
  Json cabinet = Json::array();
  for (const float hz : {80.0f, 160.0f, 320.0f, 640.0f, 1250.0f, 2500.0f, 5000.0f, 8000.0f})
    cabinet.push_back(Json{{"db", util::rounded(cabinet_db_at(rig.cab_db, hz), 2)}, {"hz", hz}});
  out["cabinet"] = std::move(cabinet);
  out["cabinet_ms"] = bass ? 42.67 : 21.33;
  out["captured"] = rig.report.has_value();
  out["chain"] = chain_json(rig);
  Json edits = Json::object();
  for (const dsp::ParamSpec& p : dsp::tables::tonecast_params) {
    // `ab` has already been reported as a word at the top level, so it isn't repeated among the
    // edits.
    if (p.name == "ab") continue;
    const auto it = device.params.find(p.name);
    // A parameter the device has not stored is reported at its table default, so `edits` has an
    // entry for each table parameter except `ab`, not only for the changed ones.
    edits[std::string(p.name)] = util::rounded(it != device.params.end() ? it->second : p.default_value, 2);
  }
  out["edits"] = std::move(edits);
  // This is the value for a plain fitted rig. `nam_fields` and `learned_fields` run later and
  // overwrite it, and `voicing` and `voicing_about` too where they apply.
  out["engine"] = "parametric";
  out["expects_di_rms_db"] = -24.0;
  out["gain_db"] = util::rounded(rig.gain_db, 2);
  out["has_target"] = rig.target.has_value();
  out["instrument"] = instrument;
  out["plugin"] = device.id;
  out["push_db"] = util::rounded(rig.push_db, 2);
  out["rig"] = rig.name;
  out["sag"] = util::rounded(rig.sag, 2);
  out["tight_hz"] = util::rounded(rig.tight_hz, 2);
  out["track"] = track.name;
  out["voicing"] = row.key;
  out["voicing_about"] = row.about;
  if (bass) out["low_clean"] = util::rounded(rig.low_clean, 2);
}

// A NAM capture playing in place of the gain stages; it gives the summary's first line.
void nam_fields(Json& out, std::string& summary, const tc::Rig& rig, const std::string& instrument) {
  // `rig.nam` is dereferenced without a check; `describe` calls this only when it is set.
  const ::tonecast::nam::Capture& c = *rig.nam;
  // A curve within 0.01 dB of flat at each point, or an empty one, counts as no added cabinet. The
  // flag goes into the reply and also picks the ending of the summary line.
  const bool added =
      std::any_of(rig.cab_db.begin(), rig.cab_db.end(), [](float v) { return std::fabs(v) > 0.01f; });
  out["engine"] = "nam";
  out["voicing"] = "nam";
  out["voicing_about"] =
      "a NAM capture plays in place of the gain stages; gain drives it harder or softer, tight opens a low "
      "cut ahead of it";
  out["nam"] = Json{{"cabinet_added", added},
                    {"cabinet_in_capture", c.has_cab()},
                    {"file", c.file},
                    {"gear", c.gear},
                    {"gear_type", c.gear_type},
                    {"modeled_by", c.modeled_by},
                    {"name", c.name},
                    {"network", c.about()},
                    {"note",
                     "Plays at the capture's own rate; at any other device rate it runs through a resampler "
                     "with a short fixed latency that is reported to delay compensation."},
                    {"tone_type", c.tone_type},
                    {"trained_at_hz", std::isfinite(c.sample_rate) ? Json(c.sample_rate) : Json(nullptr)}};
  // Assigns rather than appends, so the voicing line built by `describe` is replaced; lines added
  // by later steps follow this one.
  summary = fmt::format("{} ({}): NAM capture{} ({}, {} Hz){}", rig.name, instrument,
                        c.gear.empty() ? std::string() : " of " + c.gear, c.about(),
                        fmt::format("{}", c.sample_rate),
                        added ? ", Tonecast cabinet after it" : ", no cabinet added");
}

// A learned amp stored with the rig (or the note that it could not be read).
void learned_fields(Json& out, std::string& summary, const tc::Rig& rig, const std::string& instrument) {
  // Unpacking can fail. The reply then carries an error under `learned` and an extra summary line,
  // while `engine` and `voicing` keep what the earlier steps wrote.
  const std::optional<tc::neural::Model> model = tc::neural::Model::unpack(*rig.learned);
  if (!model) {
    out["learned"] = Json{{"error", "the stored model could not be read; the fitted rig plays instead"}};
    summary += "\nthe learned amp stored with this rig could not be read: the fitted rig plays";
  } else {
    // Each dilated layer looks back `(kernel - 1) * dilation` samples, and the layers add up. With
    // kernel 3 and dilations 1, 2 and 4 that is 2 + 4 + 8 = 14 samples.
    std::size_t reach = 0;
    for (const std::size_t d : model->arch.dilations) reach += (model->arch.kernel - 1) * d;
    // The cabinet taps add to the network's reach, and the sum is turned from samples at 48 kHz
    // into milliseconds: 14 + 466 = 480 samples gives 10 ms.
    const double memory_ms = double(reach + model->cab_taps) * 1000.0 / 48000.0;
    // A NAM capture stored beside it is what the device plays.
    if (!rig.nam) out["engine"] = "learned";
    // `memory_ms` is null for a recurrent network, because it carries state from sample to sample
    // and the sum over dilations doesn't describe its reach.
    out["learned"] =
        Json{{"cabinet_taps", model->cab_taps},
             {"kind", model->solo
                          ? "whole amp, read from the section by the pretrained model (no DI was needed)"
                          : "a correction on top of the fitted stages, learned from the DI of the same take"},
             {"memory_ms", model->gru() ? Json(nullptr) : util::rounded(memory_ms, 2)},
             {"network", model->gru() ? "recurrent" : "dilated convolution"},
             {"note",
              "Runs at 48 kHz; at any other device rate it runs through a resampler with a short fixed "
              "latency that is reported to delay compensation."},
             {"stored_bytes", rig.learned->stored_bytes()},
             {"trained_at_hz", 48000.0},
             {"weights", model->network_weights()}};
    // Left empty for a recurrent network, so the summary has no memory figure where the reply has
    // null.
    const std::string memory =
        model->gru() ? std::string() : ", " + describe_fixed(memory_ms, 0) + " ms of memory";
    const std::string parts =
        fmt::format("{} weights + {} cabinet taps{}", model->network_weights(), model->cab_taps, memory);
    // A solo model is the whole amp, so it replaces the voicing fields and the first summary line.
    // A correction leaves them alone and only adds a line, since the fitted stages still describe
    // the rig.
    if (model->solo) {
      out["voicing"] = "learned";
      out["voicing_about"] =
          "the amp is a small network decoded from the section's tone; gain drives it harder or softer, "
          "tight opens a low cut ahead of it";
      summary = fmt::format("{} ({}): learned amp read from the section by the pretrained model ({})",
                            rig.name, instrument, parts);
    } else {
      summary += "\nlearned amp on top of the fit (" + parts + ")";
    }
  }
}

// How the capture went: the report and its lines of the summary, or the note of a rig never
// captured.
void report_fields(Json& out, std::string& summary, const tc::Rig& rig) {
  // Runs after the steps that may replace the summary, because everything here is appended and
  // would otherwise be lost.
  if (!rig.report) {
    summary +=
        "\nnot captured: a starting rig with a generic cabinet (tonecast_capture matches one to a recording)";
  } else {
    const tc::Report& r = *rig.report;
    out["report"] = report_value(r);
    out["note"] =
        "A blind match from a finished recording: amp and cabinet only. A score (when there is one) says how "
        "close the captured tone is on the fitted signals, not that it is the same rig; a learned amp read "
        "without a DI is not scored (report.closeness says how close such captures come on real amps).";
    // Only a scored report gets the "match" line; an unscored one gives its confidence without a
    // score, so no number is mistaken for a measured match.
    if (r.scored) {
      summary += fmt::format("\nmatch {}/100, confidence {} (isolation: {}, fitted with: {}, {} s used)",
                             describe_fixed(r.score, 0), describe_fixed(r.confidence, 2), r.isolation,
                             r.fitted_with, describe_fixed(r.used_seconds, 1));
    } else {
      summary += fmt::format("\nlearned amp, not scored; confidence {} (isolation: {}, {} s used)",
                             describe_fixed(r.confidence, 2), r.isolation, describe_fixed(r.used_seconds, 1));
    }
    // Any engine word other than "learned" is reported as the quick match being kept.
    const std::string kept = r.engine == "learned" ? "the learned amp" : "the quick match";
    // In this mode the wording depends on `scored` again: the two scores are set side by side only
    // if the capture was scored, otherwise the quick match's score is given as its own measure.
    if (r.learn_mode == "prior") {
      if (r.scored) {
        summary += fmt::format(
            "\nno DI: the pretrained model read the amp from the section ({} s); quick match {}, learned {}; "
            "kept: {}",
            describe_fixed(r.learn_seconds, 1), describe_fixed(r.score_parametric, 0),
            describe_fixed(r.score_learned, 0), kept);
      } else {
        summary += fmt::format(
            "\nno DI: the pretrained model read the amp from the section ({} s); the quick match scored {} "
            "on its own measure (capture again with learn: off to play it)",
            describe_fixed(r.learn_seconds, 1), describe_fixed(r.score_parametric, 0));
      }
    }
    // Tested separately from the mode above, so a report with a step count gets this line whatever
    // its `learn_mode`; zero steps adds nothing.
    if (r.learn_steps != 0) {
      summary += fmt::format("\nlearning ({}, {} steps, {} s, {}): quick match {}, learned {}; kept: {}",
                             r.learn, r.learn_steps, describe_fixed(r.learn_seconds, 0), r.learn_mode,
                             describe_fixed(r.score_parametric, 0), describe_fixed(r.score_learned, 0), kept);
    }
    for (const std::string& limit : r.limits) summary += "\n- " + limit;
  }
}

}  // namespace

// Both the kind and the type must match, so a plugin of another kind that happens to have the type
// "tonecast" is passed over. The pointer refers to the element in the track's own chain, not to a
// copy.
const model::Plugin* rig_device(const model::Track& track) {
  for (const model::Plugin& p : track.chain)
    if (p.kind == model::PluginKind::builtin && p.type == "tonecast") return &p;
  return nullptr;
}

model::Plugin* rig_device(model::Track& track) {
  // The cast to const picks the other overload; without it this function would call itself
  // forever. Casting const away again is sound because the caller's track is not const.
  return const_cast<model::Plugin*>(rig_device(static_cast<const model::Track&>(track)));
}

tc::Rig device_rig(const model::Plugin& device) {
  // State that doesn't parse gives the starting rig, so callers always get a rig to work with. It
  // is returned by value: changing it leaves the device as it was.
  if (auto rig = tc::Rig::parse(device.state)) return std::move(*rig);
  return tc::Rig::starter(tc::Instrument::guitar, "crunch");
}

// `pre` slots become `pedals` and `post` slots `rack`, each in chain order. A chain with no
// cabinet choice reports "own".
Json chain_json(const tc::Rig& rig) {
  Json pedals = Json::array(), rack = Json::array();
  for (const chain::Slot& s : rig.chain.pre) pedals.push_back(slot_json(s));
  for (const chain::Slot& s : rig.chain.post) rack.push_back(slot_json(s));
  return Json{{"cab", rig.chain.cab.value_or("own")},
              {"mic", rig.chain.mic},
              {"mic_dist", util::rounded(rig.chain.mic_dist, 2)},
              {"mic_pos", util::rounded(rig.chain.mic_pos, 2)},
              {"pedals", std::move(pedals)},
              {"rack", std::move(rack)}};
}

// The order of the steps matters: `rig_fields` writes the base reply, the NAM and learned steps
// overwrite parts of it, and the report's lines come last.
Json describe(const model::Track& track, const model::Plugin& device) {
  const tc::Rig rig = device_rig(device);
  const tc::Voicing& row = tc::Voicing::find(rig.instrument, rig.voicing);
  const std::string instrument(tc::instrument_word(rig.instrument));

  Json out = Json::object();
  rig_fields(out, track, device, rig, row, instrument);
  // The summary rounds more coarsely than the fields do: a gain of 12.5 dB reads "13" here and
  // 12.5 in `gain_db`.
  std::string summary =
      fmt::format("{} ({}): {} voicing, gain {} dB, tight {} Hz, mid push {} dB, sag {}", rig.name,
                  instrument, row.name, describe_fixed(rig.gain_db, 0), describe_fixed(rig.tight_hz, 0),
                  describe_fixed(rig.push_db, 0), describe_fixed(rig.sag, 2));
  if (rig.nam) nam_fields(out, summary, rig, instrument);
  if (rig.learned) learned_fields(out, summary, rig, instrument);
  report_fields(out, summary, rig);
  // Stored only now, since the helpers above work on the local string and it is moved from here.
  out["summary"] = std::move(summary);
  return out;
}

}  // namespace commands::tonecast
