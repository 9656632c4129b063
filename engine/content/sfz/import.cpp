/*
 * Turns one SFZ into an instrument folder on disk. import() settles name and id, has convert()
 * build the manifest and report, and creates the folder only once there is something playable, so
 * a file without usable regions leaves nothing behind. For a copying import, copy_samples()
 * reduces the manifest's samples to distinct jobs, lets a few threads decode, trim, resample and
 * write them, and then repoints the manifest on the calling thread. The manifest is written after
 * that, when its sample paths are final.
 */
#include "engine/content/sfz/import.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <mutex>
#include <thread>
#include <variant>

#include "engine/content/sfz/convert.h"
#include "engine/content/sfz/license.h"
#include "engine/content/sfz/parser.h"
#include "engine/dsp/breaker/library/flac24.h"
#include "engine/dsp/breaker/library/names.h"
#include "engine/dsp/sampled/text.h"
#include "engine/media/decode.h"
#include "engine/media/resample.h"
#include "engine/util/ascii.h"
#include "engine/util/cores.h"
#include "engine/util/unicode.h"

namespace dsp::sampled::sfz {
namespace format = dsp::sampled::format;
using dsp::sampled::lossy_utf8;
using dsp::sampled::note_name;
using dsp::sampled::path_text;
using dsp::sampled::valid_utf8;

namespace fs = std::filesystem;

namespace {

constexpr double k_copy_rate = 48000;

// State of a job before a worker stores its result. As the first alternative of Outcome it fills a
// freshly sized vector, so a job that never ran is reported as a failure.
struct NotConverted {};
// What is needed to move loop points into the new file: new rate over old rate, and the source
// frames cut from the front, after clamping.
struct Converted {
  double ratio = 1;
  std::uint64_t start = 0;
};
using Outcome = std::variant<NotConverted, Converted, std::string>;

// The number keeps sources with equal stems apart: job 12 gets a name beginning with
// samples/0012-. The writer and the manifest pass both call this and must get the same answer.
std::string job_file(std::size_t number, const std::string& source) {
  return fmt::format("samples/{:04}-{}.flac", number,
                     dsp::breaker::library::slugify(fs::path(source).stem().string()));
}

Outcome convert_job(const CopyJob& job, std::size_t number, const fs::path& folder) {
  auto decoded = media::decode(job.source);
  if (!decoded) return decoded.error();
  const std::size_t frames = decoded->channels.front().size();
  // Both limits are clamped to the decoded length, and end is exclusive and not before start: of
  // 1000 frames, start 200 and end 700 leave 500, while start 1500 leaves none.
  const std::size_t start = job.start ? std::size_t(std::min<std::uint64_t>(*job.start, frames)) : 0;
  const std::size_t end =
      job.end ? std::max<std::size_t>(std::size_t(std::min<std::uint64_t>(*job.end, frames)), start) : frames;
  // The tail goes first, because end counts from the beginning of the uncut source.
  for (auto& c : decoded->channels) {
    c.resize(std::min(c.size(), end));
    c.erase(c.begin(), c.begin() + std::ptrdiff_t(std::min(start, c.size())));
  }
  // Resampling follows the trimming, since start and end are in source frames.
  media::Channels out = media::resample(std::move(decoded->channels), decoded->sample_rate, k_copy_rate);
  if (auto st = dsp::breaker::library::write_flac24((folder / job_file(number, job.source)).string(), out,
                                                    std::uint32_t(k_copy_rate));
      !st)
    return st.error();
  return Converted{k_copy_rate / decoded->sample_rate, start};
}

template <class F>
void each_sample(format::Manifest& m, F f) {
  for (auto& a : m.articulations)
    for (auto& z : a.zones)
      for (auto& l : z.layers)
        for (auto& s : l.rr) f(s);
}

// The key by which samples share one copy. The stretch is cut into the file, so two stretches of
// one source are two jobs.
CopyJob job_of(const format::Sample& s) {
  auto it = s.files.find("main");
  return {it == s.files.end() ? std::string() : it->second, s.offset, s.end};
}

std::string skipped_text(const std::map<std::string, std::uint64_t>& skipped) {
  std::string out = "{";
  for (const auto& [reason, count] : skipped)
    out += (out.size() > 1 ? ", " : "") + fmt::format("\"{}\": {}", reason, count);
  return out + "}";
}

// Layers and round robins are the largest of one sustain or oneshot articulation, not sums:
// articulations with 3 and 5 layers give "5 velocity layers".
std::string about_text(const format::Manifest& m, const ImportReport& r, const fs::path& file) {
  std::uint64_t layers = 0, rrs = 0, keyswitched = 0;
  bool release = false;
  for (const ArtReport& a : r.articulations) {
    if (a.kind == "release") release = true;
    if (a.kind != "sustain" && a.kind != "oneshot") continue;
    layers = std::max(layers, a.layers);
    rrs = std::max(rrs, a.round_robins);
    if (a.keyswitch) ++keyswitched;
  }
  std::vector<std::string> features{fmt::format("{} velocity layer{}", layers, layers == 1 ? "" : "s")};
  if (rrs >= 2) features.push_back(fmt::format("{} round robins", rrs));
  if (release) features.push_back("release samples");
  if (keyswitched > 0) features.push_back(fmt::format("{} keyswitched articulations", keyswitched));
  const std::string title = m.family.empty() ? "Sampled instrument" : "Sampled " + m.family;
  const std::string remark =
      r.ignored.empty()
          ? ""
          : fmt::format("; {} SFZ opcodes not used, listed in sfz-import.json", r.ignored.size());
  return fmt::format("{}: {}. Imported from {} ({} regions{}).", title, fmt::join(features, ", "),
                     path_text(file.filename()), r.imported_regions, remark);
}

bool blank(const std::string& s) { return util::unicode_trim(s).empty(); }

}  // namespace

std::string pretty(std::string_view text) {
  std::string dashed(text);
  for (char& c : dashed)
    if (c == ' ' || c == '.') c = '-';
  return dsp::breaker::library::name_from_id(dashed);
}

// The depth limit also ends a walk through links that lead back to a parent folder. Folders that
// cannot be read are passed over.
std::vector<fs::path> find_sfz(const fs::path& folder) {
  std::vector<fs::path> out;
  std::vector<std::pair<fs::path, int>> stack{{folder, 0}};
  while (!stack.empty()) {
    const auto [dir, level] = stack.back();
    stack.pop_back();
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code e2;
      // The given folder is level 0, so the deepest folder read is level 3.
      if (fs::is_directory(it->path(), e2) && level <= 2) {
        stack.emplace_back(it->path(), level + 1);
        continue;
      }
      const fs::path ext = it->path().extension();
      if (!ext.empty() && it->path().stem() != "" && util::ascii_lower(ext.string()) == ".sfz")
        out.push_back(it->path());
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// On failure the samples visited before the failing one already point at their copies, so the
// caller must drop the manifest, as import() does.
util::Result<std::size_t> copy_samples(format::Manifest& m, const fs::path& folder) {
  std::vector<CopyJob> jobs;
  each_sample(m, [&](format::Sample& s) {
    CopyJob j = job_of(s);
    if (std::find(jobs.begin(), jobs.end(), j) == jobs.end()) jobs.push_back(std::move(j));
  });
  std::vector<Outcome> outcomes(jobs.size());
  std::mutex mutex;
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    // The shared counter hands each index to one thread. A failed job does not stop the others;
    // its error waits in outcomes.
    for (std::size_t i = next.fetch_add(1); i < jobs.size(); i = next.fetch_add(1)) {
      Outcome o = convert_job(jobs[i], i, folder);
      std::lock_guard lock(mutex);
      outcomes[i] = std::move(o);
    }
  };
  const std::size_t cores = util::usable_cores();
  // A core count of 0 gives two workers, otherwise one per core up to four.
  const std::size_t workers = cores == 0 ? 2 : std::min<std::size_t>(cores, 4);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < workers; ++i) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      // When the system refuses a thread, those already running drain the queue; with none at all,
      // the caller does the work itself below.
      break;
    }
  }
  if (threads.empty()) work();
  // The outcomes are read without the lock from here on, which is right only after the joins.
  for (auto& t : threads) t.join();

  std::optional<std::string> failure;
  each_sample(m, [&](format::Sample& s) {
    if (failure) return;
    // The key is built again from the sample, so it has to be taken before files, offset and end
    // are changed below.
    const CopyJob j = job_of(s);
    const std::size_t i = std::size_t(std::find(jobs.begin(), jobs.end(), j) - jobs.begin());
    const Outcome& o = outcomes[i];
    if (std::holds_alternative<NotConverted>(o)) {
      failure = j.source + ": not converted";
    } else if (const auto* e = std::get_if<std::string>(&o)) {
      failure = j.source + ": " + *e;
    } else {
      const Converted& c = std::get<Converted>(o);
      s.files["main"] = job_file(i, j.source);
      if (s.loop_frames) {
        // Loop points move from source frames to frames of the copy. At 44100 Hz with 4410 frames
        // cut, a loop of 44100 to 88200 becomes 43200 to 91200. A loop that ends up no longer than
        // one frame is dropped.
        const double a = double((*s.loop_frames)[0]), b = double((*s.loop_frames)[1]), st = double(c.start);
        const double ls = std::max(c.ratio * (a - st), 0.0), le = std::max(c.ratio * (b - st), 0.0);
        if (le > ls + 1) {
          s.loop_frames =
              std::array<std::uint64_t, 2>{std::uint64_t(std::round(ls)), std::uint64_t(std::round(le))};
        } else {
          s.loop_frames.reset();
        }
      }
      // The copy holds just the wanted stretch; keeping these would trim it a second time.
      s.offset.reset();
      s.end.reset();
    }
  });
  if (failure) return util::fail(*failure);
  return jobs.size();
}

util::Result<Imported> import(const fs::path& path, const fs::path& root, const ImportOptions& options) {
  if (!format::is_file(path)) return util::fail(path_text(path) + " is not an SFZ file");
  auto parsed = parse(path);
  if (!parsed) return util::fail(parsed.error());
  const std::string stem = path.has_filename() ? lossy_utf8(path.stem().native()) : "sfz";
  const std::string name = options.name && !blank(*options.name) ? *options.name : pretty(stem);
  // The id falls back to the name, and slugify runs on either, since the result becomes the folder
  // name under root.
  const std::string id =
      dsp::breaker::library::slugify(options.id && !blank(*options.id) ? *options.id : name);
  if (id.empty()) return util::fail("give the instrument an id");
  auto [manifest, report] = convert(path, parsed.value(), name);
  if (manifest.articulations.empty()) {
    const std::string why = report.regions > 0 ? fmt::format("none of its {} regions could be used ({})",
                                                             report.regions, skipped_text(report.skipped))
                                               : "it has no <region>s (an #include fragment?)";
    return util::fail(path_text(path) + " gave no playable instrument: " + why);
  }
  manifest.id = id;
  // A bare file name lies in the current folder, which is where its licence is looked for.
  const fs::path sfz_folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  const License license = detect_license(sfz_folder);
  manifest.license = options.license ? *options.license : license.id.value_or("");
  manifest.credit = options.credit.value_or("");
  manifest.source = path_text(path);
  manifest.about = about_text(manifest, report, path);
  const fs::path folder = root / id;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return util::fail("cannot make " + path_text(folder) + ": " + ec.message());
  if (options.copy) {
    fs::create_directories(folder / "samples", ec);
    auto copied = copy_samples(manifest, folder);
    if (!copied) return util::fail(copied.error());
    report.notes.push_back(
        fmt::format("copied {} samples into the instrument folder as 48 kHz 24-bit FLAC", *copied));
    // The licence files travel with the copied samples. A file that cannot be copied is skipped
    // without failing the import.
    for (const fs::path& f : license.files) {
      std::error_code ignored;
      fs::copy_file(f, folder / f.filename(), fs::copy_options::overwrite_existing, ignored);
    }
    manifest.made["samples"] = "copied";
  } else {
    manifest.made["samples"] = "in place";
  }
  if (auto st = manifest.write(folder); !st) return util::fail(st.error());
  {
    // The report is an extra: when it cannot be opened, the import still succeeds.
    std::ofstream out(folder / "sfz-import.json", std::ios::binary | std::ios::trunc);
    if (out) out << report_text(report);
  }
  return Imported{folder, std::move(manifest), std::move(report)};
}

}  // namespace dsp::sampled::sfz
