/*
 * Writes the kit a Breaker is playing into a folder of its own. save_user_kit builds a new
 * manifest in memory while it fills a work folder with samples, and place_user_kit then adds the
 * manifest and moves the folder to its final name. open_user_kit has to run first: it empties what
 * an earlier attempt may have left and makes the samples folder that the writes go into.
 */
#include "engine/content/user_kit.h"

#include <fmt/format.h>

#include <cmath>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "engine/dsp/breaker/kit/kit.h"
#include "engine/dsp/breaker/library/flac24.h"
#include "engine/dsp/breaker/library/names.h"
#include "engine/dsp/breaker/mod.h"
#include "engine/media/decode.h"
#include "engine/media/resample.h"
#include "engine/util/ascii.h"
#include "engine/util/unicode.h"

namespace content::kits {
namespace kit = dsp::breaker::kit;
namespace state = dsp::breaker::state;
using dsp::breaker::PAD_PARAMS;
using dsp::breaker::resolve_dir;
using dsp::breaker::library::slugify;
using dsp::breaker::library::write_flac24;
namespace fs = std::filesystem;

namespace {

std::string rr_letter(std::size_t i) {
  // a..z, then aa, ab ... so names stay distinct past the 26th round robin.
  std::string out;
  // There is no zero digit, hence the decrement after the division: 26 gives a, then 26 / 26 = 1
  // drops to 0 and gives another a, so aa. After the last test i has wrapped, but it is not read
  // again.
  do {
    out.insert(out.begin(), static_cast<char>('a' + i % 26));
    i = i / 26;
  } while (i-- > 0);
  return out;
}

// Settings under their canonical control names, `over` laid over `base`.
kit::Settings merged(const kit::Settings& base, const std::map<std::string, double>& over) {
  // Base keys are renamed first so that an edit under the canonical name replaces the value
  // instead of sitting beside it. A key that `field` does not know is kept as it is.
  kit::Settings out;
  for (const auto& [k, v] : base) {
    const auto row = state::field(k);
    out[row ? std::string(PAD_PARAMS[*row].name) : k] = v;
  }
  for (const auto& [k, v] : over) out[k] = v;
  return out;
}

}  // namespace

util::Result<fs::path> save_user_kit(const fs::path& root, const state::State& st, const std::string& name,
                                     const std::optional<std::string>& category) {
  const auto dir = resolve_dir(st);
  if (!dir) return util::fail("this Breaker has no kit to save");
  auto source = kit::Manifest::read(*dir);
  if (!source) return util::fail(source.error());
  // Pads and mics come from this manifest, built with st.samples; tags, licence, mixes and level
  // come from the source.
  const kit::Manifest eff = kit::effective(*source, st.samples);
  const std::string id = slugify(name);
  // An empty id would make the user folder itself the target that place_user_kit removes, so this
  // check must stay ahead of the writing.
  if (id.empty()) return util::fail("give the kit a name");
  const auto opened = open_user_kit(root, ".saving-", id, true);
  if (!opened) return util::fail(opened.error());
  const fs::path work = *opened;
  std::error_code ec;

  // Maps a source file to its name in the new kit. A recording used in several places is written
  // once, under the name of its first use.
  std::map<fs::path, std::string> written;
  kit::Manifest out;
  for (const kit::PadDef& pad : eff.pads) {
    kit::PadDef np{pad.note, pad.name, pad.group, pad.choke, {}, {}};
    // The kit's own pad settings with the user's edits over them, so the saved kit sounds as heard.
    const auto over = st.pads.find(pad.note);
    np.settings =
        merged(pad.settings, over == st.pads.end() ? std::map<std::string, double>{} : over->second);
    for (std::size_t l = 0; l < pad.layers.size(); ++l) {
      kit::LayerDef nl{pad.layers[l].vel, {}};
      for (std::size_t r = 0; r < pad.layers[l].rr.size(); ++r) {
        const kit::RrDef& rr = pad.layers[l].rr[r];
        kit::RrDef nr{{}, rr.gain_db};
        for (const auto& [mic, file] : rr.files) {
          const fs::path src = kit::resolve(*dir, file);
          auto known = written.find(src);
          if (known == written.end()) {
            // Layers count from 1 and round robins from a: note 36, name slug kick, second layer,
            // third round robin and mic slug room give samples/36-kick-v2-c-room.flac.
            const std::string rel = fmt::format("samples/{}-{}-v{}-{}-{}.flac", pad.note, slugify(pad.name),
                                                l + 1, rr_letter(r), slugify(mic));
            // Decoded even if it is then only copied, because the choice below needs the sample
            // rate.
            auto decoded = media::decode(src);
            if (!decoded) return util::fail(decoded.error());
            const std::string ext = util::ascii_lower(src.extension().string());
            if (ext == ".flac" && std::fabs(decoded->sample_rate - 48000.0) < 0.5) {
              fs::copy_file(src, work / rel, fs::copy_options::overwrite_existing, ec);
              if (ec) return util::fail(fmt::format("cannot copy {}: {}", src.string(), ec.message()));
            } else {
              media::Channels ch =
                  media::resample(std::move(decoded->channels), decoded->sample_rate, 48000.0);
              // The earliest frame at which a channel passes 0.003, about -50 dB of full scale.
              // Silence leaves SIZE_MAX, and nothing is cut.
              std::size_t first = SIZE_MAX;
              for (const auto& c : ch)
                for (std::size_t i = 0; i < c.size() && i < first; ++i)
                  if (std::fabs(c[i]) > 0.003f) {
                    first = i;
                    break;
                  }
              if (first != SIZE_MAX) {
                // Keeps 48 frames, 1 ms at 48 kHz, ahead of the onset: first = 4800 cuts 4752. One
                // start for all channels keeps them aligned, and the min covers a shorter channel.
                const std::size_t start = first > 48 ? first - 48 : 0;
                for (auto& c : ch)
                  c.erase(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(std::min(start, c.size())));
              }
              if (auto w = write_flac24((work / rel).string(), ch, 48000); !w) return util::fail(w.error());
            }
            known = written.emplace(src, rel).first;
          }
          nr.files[mic] = known->second;
        }
        nl.rr.push_back(std::move(nr));
      }
      np.layers.push_back(std::move(nl));
    }
    out.pads.push_back(std::move(np));
  }
  out.format = 1;
  out.id = id;
  out.name = std::string(util::unicode_trim(name));
  out.category = category ? util::unicode_lower(*category) : source->category;
  out.tags = source->tags;
  out.license = source->license;
  out.credit = source->credit;
  out.source = source->source;
  out.mixes = source->mixes;
  out.level_db = source->level_db;
  out.about = source->about.empty() ? "Made from " + source->name
                                    : "Made from " + source->name + ". " + source->about;
  out.mics = eff.mics;
  // The kit's mic balance with the user's mic settings over it.
  out.mix = source->mix;
  // Laid over value by value, so a setting the user did not touch keeps the kit's value.
  for (const auto& [mic, values] : st.mics)
    for (const auto& [k, v] : values) out.mix[mic][k] = v;
  for (const char* licence : {"LICENSE.txt", "LICENSE", "LICENCE.txt"}) {
    std::error_code e2;
    if (fs::is_regular_file(*dir / licence, e2))
      fs::copy_file(*dir / licence, work / licence, fs::copy_options::overwrite_existing, e2);
  }
  // Must come last: when a user kit is saved under its own name, *dir is the folder removed here,
  // and samples and licence files are read from it until now.
  return place_user_kit(root, work, out);
}

util::Result<fs::path> open_user_kit(const fs::path& root, std::string_view work_prefix,
                                     const std::string& id, bool name_samples) {
  // Sits beside the final folder, so the later rename stays within one directory.
  const fs::path work = root / "user" / (std::string(work_prefix) + id);
  std::error_code ec;
  fs::remove_all(work, ec);
  fs::create_directories(work / "samples", ec);
  if (ec)
    return util::fail(
        fmt::format("cannot create {}: {}", (name_samples ? work / "samples" : work).string(), ec.message()));
  return work;
}

util::Result<fs::path> place_user_kit(const fs::path& root, const fs::path& work,
                                      const kit::Manifest& manifest) {
  {
    std::string text;
    try {
      text = manifest.write();
    } catch (const nlohmann::json::exception& e) {  // a text that is not UTF-8
      return util::fail(e.what());
    }
    std::ofstream f(work / "kit.json", std::ios::binary | std::ios::trunc);
    f << text;
    // Closed before the test, because buffered bytes may fail only when they are flushed.
    f.close();
    if (!f) return util::fail(std::error_code(errno, std::generic_category()).message());
  }
  const fs::path final_dir = root / "user" / manifest.id;
  std::error_code ec;
  // A rename does not replace a folder that has content, so the older kit goes first. By then
  // kit.json is written, so a manifest that fails to write leaves the older kit in place.
  fs::remove_all(final_dir, ec);
  fs::rename(work, final_dir, ec);
  if (ec) return util::fail("cannot move the kit into place: " + ec.message());
  return final_dir;
}

}  // namespace content::kits
