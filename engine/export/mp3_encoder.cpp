/*
 * Encodes stereo float audio to MP3 with a LAME library found and loaded at run time. The
 * candidate list feeds open_first_library, whose result is kept for the whole process, and
 * mp3_encode binds the functions it needs from that handle on every call. An encode then follows
 * LAME's required order: create, set parameters, initialise, feed chunks, flush, and last fill in
 * the info frame at the start of the stream. mp3_listening_copy sits on top and brings any decoded
 * audio to two channels at a rate mp3_rate allows.
 */
#include "engine/export/mp3_encoder.h"

#include <dlfcn.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>

#include "engine/media/resample.h"
#include "engine/util/utf8.h"

namespace export_ {
namespace {

// LAME's worst case for one call of 8192 samples: 1.25 × 8192 + 7200 bytes.
constexpr int kEncodeChunkFrames = 8192;
constexpr int kWorkBytes = 17440;

// vbr_mode values of the LAME interface.
constexpr int kVbrOff = 0;
constexpr int kVbrMtrh = 4;

using LameInit = void* (*)();
using LameClose = int (*)(void*);
using LameSetFloat = int (*)(void*, float);
using LameSetInt = int (*)(void*, int);
using LameInitParams = int (*)(void*);
using LameEncodeFloat = int (*)(void*, const float*, const float*, int, unsigned char*, int);
using LameFlush = int (*)(void*, unsigned char*, int);
using LameTagFrame = std::size_t (*)(const void*, unsigned char*, std::size_t);

// Filled once, never emptied: the library stays loaded for the life of the process.
void* library() {
  // Initialising a local static is thread-safe, so concurrent first callers share one search. A
  // null result is kept as well: a library installed later is not noticed until the program
  // restarts.
  static void* const MP3_LIBRARY = open_first_library(mp3_library_candidates());
  return MP3_LIBRARY;
}

template <class F>
util::Result<F> bind(void* lib, const char* name) {
  // Clears any older error text, so that what dlerror returns after a failed lookup belongs to
  // this symbol.
  dlerror();
  void* sym = dlsym(lib, name);
  if (!sym) {
    const char* why = dlerror();
    return util::fail(fmt::format("the MP3 encoder library is not usable: {}",
                                  why ? why : fmt::format("{} is missing", name)));
  }
  return reinterpret_cast<F>(sym);
}

}  // namespace

std::vector<std::filesystem::path> mp3_library_candidates() {
  std::vector<std::filesystem::path> out;
  // A path that is not valid UTF-8, and so would be altered by mending, is left out of the list.
  if (const char* env = std::getenv("TEMBRIX_MP3_LIB"); env && util::mended_utf8(env) == env)
    out.emplace_back(env);

  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
#ifdef __APPLE__
  const char* names[] = {"libmp3lame.dylib", "libmp3lame.0.dylib"};
  if (!ec) {
    const auto dir = exe.parent_path();
    for (const char* name : names) {
      out.push_back(dir / "../Frameworks" / name);
      out.push_back(dir / name);
    }
  }
  const char* folders[] = {"/opt/homebrew/lib", "/usr/local/lib", "/usr/lib", "/usr/lib/x86_64-linux-gnu",
                           "/usr/lib/aarch64-linux-gnu"};
#else
  // The unversioned name first (the development package's link), then the soname that the
  // runtime package installs.
  const char* names[] = {"libmp3lame.so", "libmp3lame.so.0"};
  // When the executable's path cannot be read, ec is set and the search goes straight to the
  // system folders.
  if (!ec) {
    const auto dir = exe.parent_path();
    for (const char* name : names) out.push_back(dir / name);
  }
  const char* folders[] = {"/usr/local/lib", "/usr/lib", "/usr/lib/x86_64-linux-gnu",
                           "/usr/lib/aarch64-linux-gnu"};
#endif
  // Both names are tried in one folder before the next, so folder order outranks name order.
  for (const char* folder : folders)
    for (const char* name : names) out.push_back(std::filesystem::path(folder) / name);
  return out;
}

void* open_first_library(const std::vector<std::filesystem::path>& candidates) {
  // A file that exists but does not load, for instance one built for another processor, does not
  // end the search; the next candidate gets its turn.
  for (const auto& path : candidates) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec) || ec) continue;
    // Lazy binding, and kept out of the global symbol space so nothing else binds to it.
    if (void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL)) return handle;
  }
  return nullptr;
}

bool mp3_available() { return library() != nullptr; }

double mp3_rate(double rate) {
  for (const double keep : {32000.0, 44100.0, 48000.0})
    if (std::fabs(rate - keep) < 0.5) return rate;
  // 88200 is 2 × 44100 and becomes 44100; 96000 gives 2.177 and 22050 gives 0.5, so both become
  // 48000.
  const double multiple = rate / 44100.0;
  if (multiple - std::floor(multiple) < 1e-6) return 44100.0;
  return 48000.0;
}

util::Result<std::vector<std::uint8_t>> mp3_encode(const std::vector<float>& left,
                                                   const std::vector<float>& right, int rate, Mp3Mode mode) {
  std::vector<std::uint8_t> out;
  if (auto st = mp3_encode(left, right, rate, mode, out); !st) return util::fail(st.error());
  return out;
}

// Appends to out, so after an error part way through the encode out may hold a partial stream
// behind the caller's own bytes.
util::Status mp3_encode(const std::vector<float>& left, const std::vector<float>& right, int rate,
                        Mp3Mode mode, std::vector<std::uint8_t>& out) {
  void* lib = library();
  if (!lib) return util::fail(std::string(kMp3Unavailable));

  // These are bound before the encoder is created, so a library lacking one of them fails with
  // nothing to release.
  auto init = bind<LameInit>(lib, "lame_init");
  if (!init) return util::fail(init.error());
  auto close = bind<LameClose>(lib, "lame_close");
  if (!close) return util::fail(close.error());
  auto set_vbr_quality = bind<LameSetFloat>(lib, "lame_set_VBR_quality");
  if (!set_vbr_quality) return util::fail(set_vbr_quality.error());
  auto init_params = bind<LameInitParams>(lib, "lame_init_params");
  if (!init_params) return util::fail(init_params.error());
  auto encode = bind<LameEncodeFloat>(lib, "lame_encode_buffer_ieee_float");
  if (!encode) return util::fail(encode.error());
  auto flush = bind<LameFlush>(lib, "lame_encode_flush");
  if (!flush) return util::fail(flush.error());
  auto tag_frame = bind<LameTagFrame>(lib, "lame_get_lametag_frame");
  if (!tag_frame) return util::fail(tag_frame.error());

  void* lame = (*init)();
  if (!lame) return util::fail("the MP3 encoder could not start");
  // Released on every path from here on.
  struct Closer {
    LameClose close;
    void* handle;
    ~Closer() { close(handle); }
  } closer{*close, lame};

  // Integer setters are looked up by name at the point of use; a missing one ends the encode with
  // an error, and closer frees the handle.
  const auto set = [&](const char* name, int value) -> util::Status {
    auto setter = bind<LameSetInt>(lib, name);
    if (!setter) return util::fail(setter.error());
    (*setter)(lame, value);
    return {};
  };
  // Equal input and output rates keep LAME from resampling or choosing an output rate itself. The
  // tag setting makes it reserve the first frame, which the end of this function fills in.
  for (const auto& [name, value] :
       {std::pair{"lame_set_in_samplerate", rate}, std::pair{"lame_set_out_samplerate", rate},
        std::pair{"lame_set_num_channels", 2}, std::pair{"lame_set_quality", 2},
        std::pair{"lame_set_bWriteVbrTag", 1}}) {
    if (auto st = set(name, value); !st) return util::fail(st.error());
  }
  // Quality 0 is the best of LAME's VBR scale; the other mode is a constant 320 kbit/s.
  if (mode == Mp3Mode::Vbr) {
    if (auto st = set("lame_set_VBR", kVbrMtrh); !st) return util::fail(st.error());
    (*set_vbr_quality)(lame, 0.0f);
  } else {
    if (auto st = set("lame_set_VBR", kVbrOff); !st) return util::fail(st.error());
    if (auto st = set("lame_set_brate", 320); !st) return util::fail(st.error());
  }
  // Has to come after all the setters and before the first encode call, as LAME fixes its
  // configuration here.
  if ((*init_params)(lame) < 0) return util::fail(fmt::format("the MP3 encoder does not accept {} Hz", rate));

  const std::size_t frames = std::min(left.size(), right.size());
  const std::size_t start = out.size();
  // Just a first guess at the size; the vector grows when the stream turns out longer.
  out.reserve(start + frames / 4 + 16384);
  std::vector<unsigned char> work(kWorkBytes);
  // 20000 frames go in as 8192, 8192 and 3616. A call may return 0 bytes while LAME holds samples
  // back for a later frame, so got says nothing about how much input was taken.
  for (std::size_t at = 0; at < frames;) {
    const int n = static_cast<int>(std::min<std::size_t>(kEncodeChunkFrames, frames - at));
    const int got = (*encode)(lame, left.data() + at, right.data() + at, n, work.data(), kWorkBytes);
    if (got < 0) return util::fail(fmt::format("MP3 encoding failed ({})", got));
    out.insert(out.end(), work.begin(), work.begin() + got);
    at += static_cast<std::size_t>(n);
  }
  // Delivers the samples LAME still holds; without it the end of the audio would be missing.
  const int tail = (*flush)(lame, work.data(), kWorkBytes);
  if (tail > 0) out.insert(out.end(), work.begin(), work.begin() + tail);

  // LAME reserved the first frame for the info header; now that the counts are final it
  // can be filled in.
  const std::size_t n = (*tag_frame)(lame, work.data(), work.size());
  // A size of 0 means there is no info frame, and one above the buffer's size means it did not
  // fit, so neither is copied. The write goes to start, where this stream begins, and leaves bytes
  // the caller put before it alone.
  if (n >= 1 && n <= work.size() && out.size() - start >= n)
    std::copy_n(work.begin(), n, out.begin() + static_cast<std::ptrdiff_t>(start));
  return {};
}

util::Result<std::vector<std::uint8_t>> mp3_listening_copy(std::vector<std::vector<float>> channels,
                                                           double rate) {
  if (channels.empty() || channels.front().empty()) return util::fail("there is no audio in the file");
  // Mono is doubled first, because resize alone would add an empty second channel and mp3_encode
  // stops at the shorter one.
  if (channels.size() == 1) channels.push_back(channels.front());
  channels.resize(2);
  const double out_rate = mp3_rate(rate);
  // Resampling comes before the encode because mp3_encode takes its input as already being at the
  // given rate.
  channels = media::resample(std::move(channels), rate, out_rate);
  return mp3_encode(channels[0], channels[1], static_cast<int>(out_rate), Mp3Mode::Vbr);
}

}  // namespace export_
