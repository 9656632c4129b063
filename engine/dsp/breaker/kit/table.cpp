/*
 * Turns a kit request into a 64-bit key and hands the loading to one shared table that runs it in
 * the background. The job reads kit.json, applies the user's sample assignments and then loads the
 * audio under that key. A caller keeps the key from LoadSpec::key() and passes it to status or
 * wait to follow the same load.
 */
#include "engine/dsp/breaker/kit/table.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/sample_load/table.h"
#include "engine/pdc/siphash.h"
#include "engine/util/ascii.h"

namespace dsp::breaker::kit {
namespace {

using LoadTable = sample_load::Table<Kit, Slot, &Slot::kit, Status, ReportRow>;

LoadTable& table() {
  // Lives for the whole process, load threads included.
  static auto* t = new LoadTable({"breaker-kit-load", "could not start the kit loader: "});
  return *t;
}

// Makes case, order and repeats irrelevant: {"Room", "oh", "room"} becomes {"oh", "room"}. The key
// and same_request both depend on this form.
std::vector<std::string> muted_set(const std::vector<std::string>& mics) {
  std::vector<std::string> out;
  for (const std::string& m : mics) out.push_back(util::ascii_lower(m));
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace

uint64_t LoadSpec::key() const {
  pdc::SipHash13 h;
  h.write_text(folder_components(dir).string());
  h.write_text(write_assigns(samples));
  // Rates of 48000.3 and 48000 share a key. NaN, infinities and rates that round to zero or below
  // hash as 0 and never reach the cast.
  const double r = std::round(sample_rate);
  h.write_u64(std::isfinite(r) && r > 0 ? static_cast<uint64_t>(r) : 0);
  const auto muted = muted_set(muted_mics);
  h.write_u64(muted.size());
  for (const std::string& m : muted) h.write_text(m);
  // The leading 1 or 0 records whether a time was found. With one, a rewritten kit.json gives a
  // new key and so a fresh load.
  if (auto t = kit_json_time(dir)) {
    h.write_u64(1);
    h.write_u64(static_cast<uint64_t>(t->first));
    for (int i = 0; i < 4; ++i) h.write_byte(static_cast<uint8_t>(t->second >> (8 * i)));
  } else {
    h.write_u64(0);
  }
  const uint64_t k = h.finish();
  // Moves 0 to 1, because a Slot key of 0 means that no load is wanted.
  return k <= 1 ? 1 : k;
}

// Ignores the kit.json time as well as the sample rate, so two specs that match here can still
// have different keys.
bool LoadSpec::same_request(const LoadSpec& other) const {
  return folder_components(dir) == folder_components(other.dir) && samples == other.samples &&
         muted_set(muted_mics) == muted_set(other.muted_mics);
}

Status request(const LoadSpec& spec, const SlotRef& slot) {
  const uint64_t key = spec.key();
  // The job captures the spec by value, since it can run after the caller's spec is gone.
  return table().request(
      key, folder_name(spec.dir), slot, [spec, key](const sample_load::Progress& progress) {
        auto read = Manifest::read(spec.dir);
        if (!read) return LoadTable::Outcome(read.error());
        const Manifest eff = effective(read.value(), spec.samples);
        return LoadTable::Outcome(load(key, spec.dir, eff, spec.muted_mics, progress, spec.sample_rate));
      });
}

Status status(uint64_t key) { return table().status(key); }

Status wait(uint64_t key, std::chrono::milliseconds timeout) { return table().wait(key, timeout); }

std::vector<ReportRow> report() { return table().report(); }

}  // namespace dsp::breaker::kit
