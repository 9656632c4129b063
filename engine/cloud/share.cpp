/*
 * Picks out a project's newest shareable audio file, reduces samples to waveform bytes and turns a
 * chosen file into a share link. The link is made in a fixed order: sizes first, then hashes, then
 * the JSON that names the content by those hashes, and last upload_then_post with both. The sizes
 * come first because they set the total that the hashing progress is measured against. The
 * caller's Progress is the one state carried through all these steps, and the other helpers keep
 * nothing between calls.
 */
#include "engine/cloud/share.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "engine/cloud/notes.h"
#include "engine/util/ascii.h"
#include "engine/util/utf8.h"

namespace cloud {
namespace {

// Status 0 stands for a failure met here, before any HTTP reply.
SendError share_error(std::string message) { return {std::move(message), 0, false}; }

util::Result<uint64_t> size_of(const std::filesystem::path& path) {
  struct stat st {};
  // stat follows a symbolic link, so the size is that of the content that will be read.
  if (::stat(path.c_str(), &st) != 0)
    return util::fail("Could not read " + path.string() + " (" + std::strerror(errno) + ").");
  return static_cast<uint64_t>(st.st_size);
}

std::optional<uint64_t> seconds_of(const std::filesystem::path& path) {
  struct stat st {};
  // lstat takes the time of the entry itself, not of a link's target. A time before 1970 counts as
  // unknown, since the cast to unsigned would turn it into a huge value that beats every real one.
  if (::lstat(path.c_str(), &st) != 0 || st.st_mtim.tv_sec < 0) return std::nullopt;
  return static_cast<uint64_t>(st.st_mtim.tv_sec);
}

}  // namespace

bool shareable(const std::filesystem::path& path) {
  std::string text = path.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  const std::string name = std::filesystem::path(text).filename().string();
  if (name.empty() || name == ".." || name == ".") return false;
  const auto dot = name.rfind('.');
  // The extension needs text on both sides of the last dot: ".wav" and "mix." are refused, while
  // "mix.v2.WAV" gives "wav" after lower-casing.
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return false;
  const std::string ext = util::ascii_lower(name.substr(dot + 1));
  if (util::mended_utf8(ext) != ext) return false;
  for (const char* ok : {"wav", "aif", "aiff", "flac", "mp3", "m4a", "ogg"})
    if (ext == ok) return true;
  return false;
}

// Scans "bounces" first and collects its direct subfolders, then scans those. A folder that is
// missing or cannot be opened adds nothing, so the result may be empty.
std::optional<std::filesystem::path> newest_bounce(const std::filesystem::path& project) {
  std::optional<std::filesystem::path> kept;
  uint64_t kept_time = 0;
  std::vector<std::filesystem::path> folders;
  const auto look = [&](const std::filesystem::path& dir, bool remember_folders) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      // An error on one entry has its own code, so that it skips this entry without ending the
      // loop, which stops on ec.
      std::error_code type_ec;
      // symlink_status does not follow links, so a link to a folder is not taken for a folder and
      // is not descended into.
      const auto type = it->symlink_status(type_ec).type();
      if (type_ec) continue;
      if (type == std::filesystem::file_type::directory) {
        if (remember_folders) folders.push_back(it->path());
        continue;
      }
      if (!shareable(it->path()) || skip_name(it->path().filename().string())) continue;
      const auto when = seconds_of(it->path());
      // The first candidate is kept even when its time is unknown, counted as 0. Later ones must
      // be strictly newer, so on equal times the one found first stays.
      if (!kept) {
        kept = it->path();
        kept_time = when.value_or(0);
      } else if (when && *when > kept_time) {
        kept = it->path();
        kept_time = *when;
      }
    }
  };
  look(project / "bounces", true);
  // Passing false keeps the search one level deep, and it also keeps `folders` from growing while
  // this loop iterates over it.
  for (const auto& f : folders) look(f, false);
  return kept;
}

std::vector<uint8_t> peaks(const std::vector<float>& left, const std::vector<float>& right, size_t n) {
  const size_t frames = std::max(left.size(), right.size());
  if (frames == 0 || n == 0) return {};
  // Never more points than frames, so each point covers at least one frame.
  const size_t points = std::min(n, frames);
  std::vector<double> top(points, 0.0);
  const auto at = [](const std::vector<float>& ch, size_t i) {
    const float v = i < ch.size() ? ch[i] : 0.0f;
    // A sample that is not a number, or infinite, is passed over: it would make every value
    // of the waveform undefined.
    return std::isfinite(v) ? std::fabs(static_cast<double>(v)) : 0.0;
  };
  double highest = 0;
  for (size_t i = 0; i < points; ++i) {
    // Integer bounds give ranges that meet without gaps or overlap: 10 frames in 4 points give
    // 0-2, 2-5, 5-7 and 7-10, each end excluded.
    const size_t start = i * frames / points;
    size_t end = (i + 1) * frames / points;
    if (end <= start) end = start + 1;
    end = std::min(end, frames);
    for (size_t f = start; f < end; f += 4) top[i] = std::max({top[i], at(left, f), at(right, f)});
    highest = std::max(highest, top[i]);
  }
  // Scaling only ever lowers. With a highest peak of 2.0 the scale is 0.5 and a point of 1.0
  // becomes 128; when nothing exceeds 1.0, quiet audio keeps its low values.
  const double scale = highest > 1.0 ? 1.0 / highest : 1.0;
  std::vector<uint8_t> out;
  out.reserve(points);
  for (double p : top)
    out.push_back(static_cast<uint8_t>(std::clamp(std::round(p * scale * 255), 0.0, 255.0)));
  return out;
}

Sent<nlohmann::json> share(const Client& client, const ShareRequest& request, Progress& progress) {
  auto file_size = size_of(request.file);
  if (!file_size) return share_error(file_size.error());
  if (*file_size > k_max_backup_file)
    return share_error("That file is over 5 GB, which is more than a share link can carry.");
  uint64_t stream_size = 0;
  if (request.stream) {
    auto got = size_of(*request.stream);
    if (!got) return share_error(got.error());
    stream_size = *got;
  }
  progress.stage = 0;
  progress.done = 0;
  progress.total = *file_size + stream_size;
  const auto hash = [&](const std::filesystem::path& p) -> Sent<std::string> {
    auto got = sha256_file(p, &progress);
    if (got) return *got;
    // A failed hash is reported as a cancellation if one was asked for, and otherwise as the read
    // error.
    if (auto c = cancelled(progress)) return *c;
    return share_error(got.error());
  };
  auto file_sha = hash(request.file);
  if (!file_sha) return file_sha.error();
  std::vector<Blob> blobs = {{*file_sha, *file_size}};
  // Maps each hash back to the local file that holds the content, for the upload step.
  std::map<std::string, std::filesystem::path> by_sha = {{*file_sha, request.file}};
  nlohmann::json link;
  if (request.stream) {
    auto stream_sha = hash(*request.stream);
    if (!stream_sha) return stream_sha.error();
    // When both files have the same content it is listed for upload once, yet the link still names
    // its stream by the shared hash.
    if (*stream_sha != *file_sha) {
      blobs.push_back({*stream_sha, stream_size});
      by_sha[*stream_sha] = *request.stream;
    }
    link["stream"] = {{"sha", *stream_sha}, {"size", stream_size}};
  }
  std::string name = util::mended_utf8(request.file.filename().string());
  link["file"] = {{"name", name.empty() ? "mix.wav" : name}, {"sha", *file_sha}, {"size", *file_size}};
  link["title"] = std::string(util::trim_ascii(request.title));
  link["peaks"] = request.peaks;
  link["seconds"] =
      std::isfinite(request.seconds) ? nlohmann::json(request.seconds) : nlohmann::json(nullptr);
  link["download"] = request.download;
  // A name of nothing but blanks is left out of the link, not sent as an empty one.
  if (request.by && !util::trim_ascii(*request.by).empty())
    link["by"] = std::string(util::trim_ascii(*request.by));
  // An id that fails the check is dropped and the link is made without a project.
  if (request.project && valid_project_id(*request.project)) link["project"] = *request.project;

  std::pair<uint64_t, uint64_t> uploaded{0, 0};
  return upload_then_post(client, blobs, by_sha, "/v1/cloud/links", link, progress, uploaded);
}

}  // namespace cloud
