// The assistant panel in screenshot runs of the built program (Xvfb, Mesa llvmpipe): the
// transcript with its steps and the composer, the voice rows, the connect screen and the settings page, each
// read back by text recognition inside the panel and checked by the colours of its regions.
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/editor.h"
#include "tests/support/panel_runs.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

constexpr int k_width = 1600, k_height = 1000;
constexpr float k_panel_left = 1230.0f / k_width;  // the assistant panel's left edge at this size

// The panel cut out of the picture, grey, inverted (dark text on light reads best) and three
// times larger, as PNG bytes for the recogniser.
std::string panel_picture(const std::string& png) {
  int w = 0, h = 0, n = 0;
  unsigned char* data = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(png.data()),
                                              static_cast<int>(png.size()), &w, &h, &n, 3);
  if (data == nullptr) return {};
  const int left = static_cast<int>(k_panel_left * static_cast<float>(w)), cw = w - left;
  constexpr int k_scale = 3;
  std::vector<unsigned char> big(static_cast<std::size_t>(cw) * k_scale * h * k_scale);
  for (int y = 0; y < h * k_scale; ++y)
    for (int x = 0; x < cw * k_scale; ++x) {
      // Bilinear between the source pixels around the sample point.
      const float sx = (static_cast<float>(x) + 0.5f) / k_scale - 0.5f,
                  sy = (static_cast<float>(y) + 0.5f) / k_scale - 0.5f;
      const int x0 = std::clamp(static_cast<int>(std::floor(sx)), 0, cw - 1),
                y0 = std::clamp(static_cast<int>(std::floor(sy)), 0, h - 1);
      const int x1 = std::min(x0 + 1, cw - 1), y1 = std::min(y0 + 1, h - 1);
      const float fx = std::clamp(sx - static_cast<float>(x0), 0.0f, 1.0f),
                  fy = std::clamp(sy - static_cast<float>(y0), 0.0f, 1.0f);
      auto grey = [&](int px, int py) {
        const unsigned char* p = data + (static_cast<std::size_t>(py) * w + left + px) * 3;
        return (static_cast<float>(p[0]) + static_cast<float>(p[1]) + static_cast<float>(p[2])) / 3.0f;
      };
      const float v = (grey(x0, y0) * (1 - fx) + grey(x1, y0) * fx) * (1 - fy) +
                      (grey(x0, y1) * (1 - fx) + grey(x1, y1) * fx) * fy;
      big[static_cast<std::size_t>(y) * cw * k_scale + x] = static_cast<unsigned char>(255.0f - v);
    }
  stbi_image_free(data);
  std::string out;
  stbi_write_png_to_func(
      [](void* context, void* bytes, int size) {
        static_cast<std::string*>(context)->append(static_cast<char*>(bytes), size);
      },
      &out, cw * k_scale, h * k_scale, 1, big.data(), cw * k_scale);
  return out;
}

// The recognised lines of the panel, joined, in lower case.
std::string panel_text(const std::string& png) {
  const std::string picture = panel_picture(png);
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(picture.data()),
                                            picture.size());
  const auto boxes = host::editor::ocr_png(bytes);
  std::string out;
  if (!boxes) return out;
  for (const auto& b : *boxes) out += lower(b.text) + "\n";
  return out;
}

// A decoded picture's colours, 0xRRGGBB.
struct Pixels {
  int w = 0, h = 0;
  std::vector<unsigned> rgb;
  unsigned at(int x, int y) const { return x < w && y < h ? rgb[static_cast<std::size_t>(y) * w + x] : 0; }
};
Pixels pixels(const std::string& png) {
  Pixels out;
  int n = 0;
  unsigned char* data = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(png.data()),
                                              static_cast<int>(png.size()), &out.w, &out.h, &n, 3);
  if (data == nullptr) return out;
  out.rgb.resize(static_cast<std::size_t>(out.w) * out.h);
  for (std::size_t i = 0; i < out.rgb.size(); ++i)
    out.rgb[i] = (unsigned{data[i * 3]} << 16) | (unsigned{data[i * 3 + 1]} << 8) | data[i * 3 + 2];
  stbi_image_free(data);
  return out;
}

// How many pixels of the rectangle [x0, x1) × [y0, y1) have the colour.
int count_of(const Pixels& px, int x0, int x1, int y0, int y1, unsigned rgb) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += px.at(x, y) == rgb;
  return n;
}

TEST(AssistantPanelRun, TranscriptConnectScreenAndSettings) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  test_support::TempDir dir("tembrix-assistant-shots");
  struct Case {
    const char* word;
    std::vector<const char*> texts;  // lines the panel shows (parts of them, in lower case)
  };
  const std::vector<Case> cases = {
      {"assistant-chat",
       {"make the drums punchier", "here is the plan", "tighten", "compressor", "and 3 more like it",
        "unknown device type warp_drive", "about $0.412", "steps", "not right", "6 changes in the last turn",
        "undo assistant changes", "rough mix", "master it for spotify", "to send", "send"}},
      {"assistant-voice", {"sending in", "editing", "make the drums louder by 3 db"}},
      {"assistant-listen", {"say it how you'd say it in the room", "esc cancels"}},
      {"assistant-connect",
       {"turn on the assistant", "you@example.com", "code from the email", "sign in", "new code",
        "we emailed a code to you@example.com", "use my own amazon bedrock access instead",
        "the rest of tembrix works without it"}},
      {"assistant-settings",
       {"account", "using your own key", "sign out", "mode", "standard", "spending limits",
        "your own aws key", "access key id", "secret access key", "region", "save and connect",
        "test connection", "connected to amazon bedrock in us-east-1", "other a", "custom model id"}},
  };
  const auto q = test_support::shell_quote;
  std::ofstream jobs(dir / "jobs.sh");
  jobs << "set -u\n";
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string d = (dir / std::to_string(i)).string();
    jobs << "mkdir -p " << q(d) << "/tmp " << q(d) << "/run\nenv XDG_RUNTIME_DIR=" << q(d)
         << "/run TMPDIR=" << q(d) << "/tmp TEMBRIX_SETTINGS_DIR=" << q(d)
         << "/s TEMBRIX_LIBRARY_DIR=" << q(d) << "/l TEMBRIX_KITS_DIR=" << q(d) << "/kits HOME=" << q(d)
         << " LIBGL_ALWAYS_SOFTWARE=1 " << q(TEMBRIX_EXE) << " --demo --screenshot " << q(d)
         << "/shot.png --size 1600x1000 --select " << q(cases[i].word) << " >" << q(d) << "/out 2>" << q(d)
         << "/err\necho $? >" << q(d) << "/status\n";
  }
  jobs.close();
  const std::string cmd = "timeout 200 xvfb-run -a -s '-screen 0 1920x1200x24' bash " +
                          q((dir / "jobs.sh").string()) + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const fs::path d = dir / std::to_string(i);
    ASSERT_EQ(slurp(d / "status"), "0\n") << cases[i].word << ": " << slurp(d / "err");
    const std::string png = slurp(d / "shot.png");
    const std::string text = panel_text(png);
    for (const char* want : cases[i].texts)
      EXPECT_NE(text.find(want), std::string::npos) << cases[i].word << ": no \"" << want << "\" in:\n"
                                                    << text;
    // Nothing of the panel is drawn over the window's left part.
    EXPECT_EQ(text.find("sign in to use the assistant"), std::string::npos) << cases[i].word;
  }
  // Regions: the user's bubble in the field fill and the composer's inset frame at the bottom.
  const Pixels chat = pixels(slurp(dir / "0" / "shot.png"));
  EXPECT_GT(count_of(chat, 1250, 1251, 90, 130, 0x2a2e33), 20) << "the user's request bubble";
  EXPECT_GT(count_of(chat, 1250, 1251, 880, 990, 0x121315), 20) << "the composer's frame";
  // Listening: the mic button lit in the accent colour.
  const Pixels listen = pixels(slurp(dir / "2" / "shot.png"));
  EXPECT_GT(count_of(listen, 1230, k_width, 700, 990, 0xe3a545), 300) << "the lit mic button";
}

}  // namespace
