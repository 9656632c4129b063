/*
 * Turns the found hits into a playable kit on disk. The hits are planned into pads and named class
 * by class; each pad's hits are sorted into one or two velocity layers by peak level, and every
 * chosen hit is cut, resampled and written as a file. The manifest and the report grow side by
 * side in the same loop. The kit is put in place only after all samples are written, so an error
 * on the way returns before that step.
 */
#include "engine/content/extract/kit_writer.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/content/extract/align.h"
#include "engine/content/extract/cut.h"
#include "engine/content/extract/plan.h"
#include "engine/content/user_kit.h"
#include "engine/dsp/breaker/kit/manifest.h"
#include "engine/dsp/breaker/library/flac24.h"
#include "engine/dsp/breaker/library/names.h"
#include "engine/util/ascii.h"
#include "engine/util/json_number.h"
#include "engine/util/rounding.h"
#include "engine/util/unicode.h"

namespace content::extract::hits {
namespace kit = dsp::breaker::kit;
namespace library = dsp::breaker::library;
namespace fs = std::filesystem;

namespace {

// The middle peak level; with an even count, the upper of the two middle ones: −10, −8, −6, −4
// gives −6. The layer must not be empty.
double median_level(std::vector<Hit> layer) {
  std::vector<double> levels;
  for (const Hit& h : layer) levels.push_back(h.peak_db);
  std::sort(levels.begin(), levels.end());
  return levels[levels.size() / 2];
}

}  // namespace

// An unknown word gives nullopt, not Auto, so the caller can tell a mistyped mode from none given.
std::optional<Plays> Plays::parse(std::string_view text) {
  const std::string word = util::ascii_lower(std::string(util::unicode_trim(text)));
  if (word.empty() || word == "auto") return Plays{Auto};
  for (const char* w : {"one", "best", "single", "programmed"})
    if (word == w) return Plays{One};
  for (const char* w : {"cycle", "rr", "all", "natural", "round_robin"})
    if (word == w) return Plays{Cycle};
  return std::nullopt;
}

// The picks stay out of the JSON. Numbers that are not finite become null, since JSON cannot
// express them.
nlohmann::json pad_json(const PadReport& pad) {
  return nlohmann::json{{"note", pad.note},
                        {"name", pad.name},
                        {"class", pad.cls},
                        {"hits_found", pad.hits_found},
                        {"layers", pad.layers},
                        {"round_robins", pad.round_robins},
                        {"clean", util::finite_or_null(pad.clean)},
                        {"plays", pad.plays},
                        {"alike", util::finite_or_null(pad.alike)}};
}

nlohmann::json result_json(const KitReport& report) {
  nlohmann::json pads = nlohmann::json::array();
  for (const PadReport& p : report.pads) pads.push_back(pad_json(p));
  return nlohmann::json{
      {"kit", report.kit}, {"dir", report.dir}, {"pads", pads}, {"hits_found", report.hits_found}};
}

util::Result<KitReport> write_kit_as(const fs::path& kits_root, const std::string& name,
                                     const std::string& source, const std::vector<Channels>& stems,
                                     const std::vector<Hit>& hits, Plays plays) {
  // The name and the plan are checked before the work folder is opened, so these two errors leave
  // nothing on disk.
  const std::string slug = library::slugify(name);
  if (slug.empty()) return util::fail("give the kit a name");
  const std::vector<PadPlan> planned = plan(hits);
  if (planned.empty()) return util::fail("no drum hits clean enough to sample were found");
  const auto work = content::kits::open_user_kit(kits_root, ".extracting-", slug, false);
  if (!work) return util::fail(work.error());

  KitReport report;
  kit::Manifest manifest;
  for (uint64_t c = 0; c < 6; ++c) {
    std::vector<PadPlan> of_class;
    for (const PadPlan& p : planned)
      if (p.cls == c) of_class.push_back(p);
    for (const NamedPad& np : names(c, of_class)) {
      const std::vector<Hit>& hs = np.pad.hits;
      double top = -1e300;
      for (const Hit& h : hs) top = std::max(top, h.peak_db);
      // Loud hits lie within 5 dB of the pad's top, soft ones between 8 and 20 dB below it with a
      // score above 0.15; the gap keeps the layers distinct. Hits are taken in list order until a
      // layer is full. With peaks of −3, −6, −12, −15 and −25 dB, the first two are loud, the next
      // two soft and the last is unused.
      std::vector<Hit> loud, soft;
      for (const Hit& h : hs) {
        if (loud.size() < 4 && h.peak_db > top - 5.0) loud.push_back(h);
        if (soft.size() < 3 && h.peak_db > top - 20.0 && h.peak_db < top - 8.0 && h.score > 0.15)
          soft.push_back(h);
      }
      std::vector<std::pair<std::array<uint8_t, 2>, std::vector<Hit>>> layers;
      // A soft layer needs at least two hits. With fewer, the loud hits cover the whole velocity
      // range and a lone soft hit is left out.
      if (soft.size() >= 2 && !loud.empty()) {
        layers = {{{1, 84}, soft}, {{85, 127}, loud}};
      } else {
        if (loud.empty())
          loud.assign(hs.begin(),
                      hs.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(4, hs.size())));
        layers = {{{1, 127}, loud}};
      }
      PadReport pr;
      pr.note = np.note;
      pr.name = np.name;
      pr.cls = class_name(c);
      pr.hits_found = hs.size();
      pr.layers = layers.size();
      kit::PadDef pad{np.note, np.name, class_name(c), c == 3 ? std::optional<int64_t>(1) : std::nullopt,
                      {},      {}};
      const std::string pad_slug = library::slugify(np.name);
      for (std::size_t l = 0; l < layers.size(); ++l) {
        const auto& [vel, members] = layers[l];
        const double median = median_level(members);
        kit::LayerDef layer{vel, {}};
        for (std::size_t r = 0; r < members.size(); ++r) {
          const Hit& h = members[r];
          // The layer counts from 1 and the hit from a, so the first hit of the second layer of a
          // pad "Kick" on note 36 would be samples/36-kick-v2-a.flac. A layer has at most four
          // hits, so the letter stays within a to d.
          const std::string rel = "samples/" + std::to_string(np.note) + "-" + pad_slug + "-v" +
                                  std::to_string(l + 1) + "-" + std::string(1, static_cast<char>('a' + r)) +
                                  ".flac";
          pr.picks.push_back(Pick{rel, l, r, h.start, h.cls});
          // The hit is cut at 44.1 kHz with its fades already applied, then converted to the 48
          // kHz that the file declares.
          const Channels audio = align::resample_exact(cut_hit(stems, h), 44100.0, 48000.0);
          if (auto w = library::write_flac24((*work / rel).string(), audio, 48000); !w)
            return util::fail(w.error());
          // The gain moves each hit towards its layer's median so that repeated notes sound
          // equally loud: a −9 dB hit under a −6 dB median gets +3 dB. The limit of 6 dB matters
          // for soft layers, whose peaks can lie up to 12 dB apart.
          layer.rr.push_back(
              kit::RrDef{{{"main", rel}}, static_cast<float>(std::clamp(median - h.peak_db, -6.0, 6.0))});
        }
        // The size of the largest layer, which decides below whether there is anything to choose
        // between.
        pr.round_robins = std::max<uint64_t>(pr.round_robins, members.size());
        pad.layers.push_back(std::move(layer));
      }
      // A class without a stem counts as fully alike.
      const double alike_value = c < stems.size() ? alike(stems[c], hs) : 1.0;
      // The mean share of the pad's first four hits, or of all if there are fewer.
      double clean = 0;
      for (std::size_t i = 0; i < std::min<std::size_t>(4, hs.size()); ++i) clean += hs[i].share;
      clean /= static_cast<double>(std::max<std::size_t>(1, std::min<std::size_t>(4, hs.size())));
      // Auto cycles when the hits differ audibly by this measure, below 0.85, and otherwise
      // settles on one. A pad with a single hit per layer is reported as cycling whatever was
      // asked. The unrounded value decides, so 0.849 cycles although the report shows 0.85.
      const bool cycle = pr.round_robins < 2 || plays.mode == Plays::Cycle ||
                         (plays.mode == Plays::Auto && alike_value < 0.85);
      pr.plays = cycle ? "cycle" : "one";
      if (!cycle) pad.settings["hit"] = 1.0;
      pr.clean = util::round_to(clean, 2);
      pr.alike = util::round_to(alike_value, 2);
      report.pads.push_back(std::move(pr));
      manifest.pads.push_back(std::move(pad));
    }
  }
  // unique removes only neighbours, so the pads must be sorted by note first. The sort is stable,
  // so when two pads claim a note the one built first stays, which is the one of the lower class.
  std::stable_sort(manifest.pads.begin(), manifest.pads.end(),
                   [](const kit::PadDef& a, const kit::PadDef& b) { return a.note < b.note; });
  manifest.pads.erase(
      std::unique(manifest.pads.begin(), manifest.pads.end(),
                  [](const kit::PadDef& a, const kit::PadDef& b) { return a.note == b.note; }),
      manifest.pads.end());
  // Every class gets an entry, even at zero. The counts cover all hits passed in, including those
  // the plan left out.
  for (std::size_t c = 0; c < 6; ++c) report.hits_found[class_name(c)] = 0;
  for (const Hit& h : hits)
    if (h.cls < 6) ++report.hits_found[class_name(h.cls)];
  manifest.format = 1;
  manifest.id = slug;
  manifest.name = std::string(util::unicode_trim(name));
  manifest.category = "user";
  manifest.tags = {"extracted"};
  manifest.about = "Pulled out of " + source + " by Breaker.";
  manifest.license = "user";
  manifest.credit = "";
  manifest.source = source;
  manifest.mics = {"main"};
  // The last step that can fail; the manifest is complete and every sample it names has been
  // written by now.
  const auto placed = content::kits::place_user_kit(kits_root, *work, manifest);
  if (!placed) return util::fail(placed.error());
  report.kit = slug;
  report.dir = library::valid_text(placed->string());
  return report;
}

}  // namespace content::extract::hits
