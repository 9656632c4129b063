/*
 * Runs the program in batches to make screenshots and reads the pictures back. run_shots writes a
 * bash script with one background job per run, opens a virtual display and waits for the script to
 * end; each run's files are then found under its numbered folder. load_png turns a picture into
 * Pixels, on which count_colour and text_in work after clipping their region. text_in encodes its
 * enlarged cut-out as a PNG in memory for the recogniser, and the PNG writer is set up for speed
 * because of that.
 */
#include "tests/support/shots.h"

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#include <zlib.h>

#include <cstdlib>

namespace {
// The picture handed to text recognition is read once and thrown away: zlib's fastest level
// deflates it in a small part of the time the writer's own deflate took.
unsigned char* fast_png_deflate(unsigned char* data, int size, int* out_size, int /*quality*/) {
  // compressBound gives the worst-case size, so compress2 does not run out of room; `length` goes
  // in as the capacity and comes back as the bytes used. The buffer comes from malloc because the
  // PNG writer releases it with free.
  uLongf length = compressBound(static_cast<uLong>(size));
  auto* out = static_cast<unsigned char*>(std::malloc(length));
  if (out == nullptr) return nullptr;
  if (compress2(out, &length, data, static_cast<uLong>(size), Z_BEST_SPEED) != Z_OK) {
    std::free(out);
    return nullptr;
  }
  *out_size = static_cast<int>(length);
  return out;
}
}  // namespace

// The writer picks its compressor when its implementation is compiled, so this must be defined
// before the include below.
#define STBIW_ZLIB_COMPRESS fast_png_deflate
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace {
// Nor does it need the writer's choice of a row filter, which tries five on every row and took
// most of the writing time; unfiltered rows carry the same pixels.
[[maybe_unused]] const bool k_rows_unfiltered = (stbi_write_force_png_filter = 0, true);
}  // namespace

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <span>
#include <sstream>
#include <thread>

#include "host/editor.h"
#include "tests/support/panel_runs.h"
#include "tests/support/xvfb.h"

namespace test_support {

namespace fs = std::filesystem;

// A missing file reads as an empty string, which decode_png then turns into empty Pixels.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool has_virtual_display() { return std::system("command -v Xvfb >/dev/null 2>&1") == 0; }

std::optional<fs::path> made_demo_audio(const std::string& exe) {
  const fs::path made = TEMBRIX_DEMO_AUDIO_DIR;
  std::error_code ec;
  const auto made_at = fs::last_write_time(made, ec);
  if (ec) return std::nullopt;
  const auto built_at = fs::last_write_time(exe, ec);
  // Audio older than the program may no longer match what it would render, so it is not used;
  // equal times count as fresh.
  if (ec || made_at < built_at) return std::nullopt;
  return made;
}

bool run_shots(const std::string& exe, const fs::path& dir, const std::vector<ShotRun>& runs,
               const std::string& size, int parallel, int timeout_s) {
  const auto q = shell_quote;
  // The runs import the demo song's audio made once, and find the Tonecast demo's song and DI
  // take where they keep them (their runtime folder) already made.
  std::string made_env, made_links;
  if (const std::optional<fs::path> made = made_demo_audio(exe)) {
    made_env = "TEMBRIX_DEMO_AUDIO=" + q(made->string()) + " ";
    std::error_code ec;
    if (fs::is_directory(*made / "tonecast", ec))
      made_links = "  mkdir -p \"$d/run/tembrix-tonecast-demo\" && ln -s " +
                   q((*made / "tonecast").string()) + "/*.wav \"$d/run/tembrix-tonecast-demo/\"\n";
  }
  std::ofstream jobs(dir / "jobs.sh");
  // $e stays unquoted so that the shell splits it into separate NAME=value words for env. Quotes
  // inside it would not be interpreted, hence no blanks in the values. It comes after the fixed
  // settings, so a run's own value wins over one set here.
  jobs << "set -u\nrun() {\n  d=$1; e=$2; shift 2\n  mkdir -p \"$d/tmp\" \"$d/run\"\n"
       << made_links
       << "  env XDG_RUNTIME_DIR=\"$d/run\" TMPDIR=\"$d/tmp\" TEMBRIX_SETTINGS_DIR=\"$d/s\" "
          "XDG_CONFIG_HOME=\"$d/config\" "
       << "TEMBRIX_LIBRARY_DIR=\"$d/l\" TEMBRIX_KITS_DIR=\"$d/kits\" HOME=\"$d\" LIBGL_ALWAYS_SOFTWARE=1 "
       << "TEMBRIX_UPDATE_HOST=https://127.0.0.1:9 TEMBRIX_ANALYTICS_URL=http://127.0.0.1:9/batch/ "
       << "TEMBRIX_SHOT_SECS=" << timeout_s << " " << made_env << "$e " << q(exe)
       << " --screenshot \"$d/shot.png\" --size " << q(size) << " \"$@\" >\"$d/out\" 2>\"$d/err\"\n"
       << "  echo $? >\"$d/status\"\n}\n";
  // The environment is passed as one quoted word, while the arguments are pasted in as shell text
  // and split there. With parallel = 4, the fourth start finds four jobs running and waits for one
  // to end before the script goes on.
  for (std::size_t i = 0; i < runs.size(); ++i)
    jobs << "run " << q((dir / std::to_string(i)).string()) << " " << q(runs[i].env) << " " << runs[i].args
         << " &\n[ $(jobs -r | wc -l) -ge " << std::max(parallel, 1) << " ] && wait -n\n";
  // A plain wait returns 0 whatever the jobs returned, so a failed run does not make run_shots
  // return false; its exit code is in its status file.
  jobs << "wait\n";
  // Closing flushes the script; bash would otherwise read a file that may lack its end.
  jobs.close();
  Xvfb display;
  if (!display.open("1920x1200x24")) return false;
  const std::string cmd = "env DISPLAY=" + display.name() + " timeout " + std::to_string(timeout_s) +
                          " bash " + q((dir / "jobs.sh").string()) + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

std::optional<Rect> panel_rect(const std::string& out) {
  // The newline in the pattern makes sure the last number is complete and not cut off in the
  // middle of its digits.
  static const std::regex rect(R"(panel_rect (\d+) (\d+) (\d+) (\d+)\n)");
  std::smatch m;
  if (!std::regex_search(out, m, rect)) return std::nullopt;
  const int x = std::stoi(m[1]), y = std::stoi(m[2]);
  // The program prints a width and height, Rect holds exclusive ends: "panel_rect 10 20 300 400"
  // becomes {10, 20, 310, 420}.
  return Rect{x, y, x + std::stoi(m[3]), y + std::stoi(m[4])};
}

Pixels decode_png(const std::string& bytes) {
  Pixels out;
  int n = 0;
  // The final 3 asks for RGB whatever the file holds, so the loop below can count on three bytes a
  // pixel; `n` only receives the file's own channel count.
  unsigned char* data = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                                              static_cast<int>(bytes.size()), &out.w, &out.h, &n, 3);
  if (data == nullptr) return Pixels{};
  out.rgb.resize(static_cast<std::size_t>(out.w) * out.h);
  for (std::size_t i = 0; i < out.rgb.size(); ++i)
    out.rgb[i] = (unsigned{data[i * 3]} << 16) | (unsigned{data[i * 3 + 1]} << 8) | data[i * 3 + 2];
  stbi_image_free(data);
  return out;
}

Pixels load_png(const fs::path& png) { return decode_png(read_file(png)); }

namespace {
// Pixels::at gives 0 outside the picture, which would count as black, so regions are cut to the
// picture first. One that lies wholly outside comes out empty.
Rect clipped(const Pixels& px, Rect r) {
  return {std::clamp(r.x0, 0, px.w), std::clamp(r.y0, 0, px.h), std::clamp(r.x1, 0, px.w),
          std::clamp(r.y1, 0, px.h)};
}
}  // namespace

int count_colour(const Pixels& px, Rect r, unsigned rgb) {
  r = clipped(px, r);
  int n = 0;
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = r.x0; x < r.x1; ++x) n += px.at(x, y) == rgb;
  return n;
}

void for_each_shot(std::size_t n, const std::function<void(std::size_t)>& check) {
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    // The shared counter hands each index to one thread only, in no fixed order between the two.
    // `check` therefore runs on both threads at once and must guard whatever its calls share.
    for (std::size_t i = next++; i < n; i = next++) check(i);
  };
  std::thread other(work);
  work();
  other.join();
}

std::string text_in(const Pixels& px, Rect r) {
  r = clipped(px, r);
  const int cw = r.x1 - r.x0, ch = r.y1 - r.y0;
  if (cw <= 0 || ch <= 0) return {};
  constexpr int k_scale = 3;
  // The grey of each source pixel, and each output column's and row's source pixels and
  // weights, are worked out once; the blend below is the same sum in the same order.
  std::vector<float> grey(static_cast<std::size_t>(cw) * ch);
  for (int y = 0; y < ch; ++y)
    for (int x = 0; x < cw; ++x) {
      const unsigned c = px.at(r.x0 + x, r.y0 + y);
      grey[static_cast<std::size_t>(y) * cw + x] =
          static_cast<float>(((c >> 16) & 255) + ((c >> 8) & 255) + (c & 255)) / 3.0f;
    }
  struct Tap {
    int i0, i1;
    float f;
  };
  // Bilinear between the source pixels around the sample point.
  auto taps = [](int n) {
    std::vector<Tap> out(static_cast<std::size_t>(n) * k_scale);
    for (int i = 0; i < n * k_scale; ++i) {
      // Pixel centres are matched between the two sizes. Output 5 samples at 5.5 / 3 - 0.5 = 1.33,
      // a blend of two thirds of pixel 1 and one third of pixel 2. Output 0 would sample at -0.33;
      // the clamps turn that into pixel 0 alone.
      const float s = (static_cast<float>(i) + 0.5f) / k_scale - 0.5f;
      const int i0 = std::clamp(static_cast<int>(std::floor(s)), 0, n - 1);
      out[i] = {i0, std::min(i0 + 1, n - 1), std::clamp(s - static_cast<float>(i0), 0.0f, 1.0f)};
    }
    return out;
  };
  const std::vector<Tap> xs = taps(cw), ys = taps(ch);
  std::vector<unsigned char> big(static_cast<std::size_t>(cw) * k_scale * ch * k_scale);
  for (int y = 0; y < ch * k_scale; ++y) {
    const Tap ty = ys[y];
    const float* row0 = grey.data() + static_cast<std::size_t>(ty.i0) * cw;
    const float* row1 = grey.data() + static_cast<std::size_t>(ty.i1) * cw;
    unsigned char* out = big.data() + static_cast<std::size_t>(y) * cw * k_scale;
    for (int x = 0; x < cw * k_scale; ++x) {
      const Tap tx = xs[x];
      const float v = (row0[tx.i0] * (1 - tx.f) + row0[tx.i1] * tx.f) * (1 - ty.f) +
                      (row1[tx.i0] * (1 - tx.f) + row1[tx.i1] * tx.f) * ty.f;
      out[x] = static_cast<unsigned char>(255.0f - v);
    }
  }
  std::string png;
  // The writer hands over its bytes through the callback, so no file is needed. The last argument
  // is the row stride, equal to the width at one byte a pixel.
  stbi_write_png_to_func(
      [](void* context, void* bytes, int size) {
        static_cast<std::string*>(context)->append(static_cast<char*>(bytes), size);
      },
      &png, cw * k_scale, ch * k_scale, 1, big.data(), cw * k_scale);
  const auto boxes = host::editor::ocr_png(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(png.data()), png.size()));
  // A recognition that yields no result returns the same empty string as a region without text, so
  // callers cannot tell the two apart.
  std::string out;
  if (!boxes) return out;
  for (const auto& b : *boxes) {
    std::string line = b.text;
    // tolower is undefined for negative values, so bytes above 127 must arrive as unsigned char.
    std::transform(line.begin(), line.end(), line.begin(), [](unsigned char c) { return std::tolower(c); });
    out += line + "\n";
  }
  return out;
}

}  // namespace test_support
