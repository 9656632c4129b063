/*
 * Builds encoded pictures in memory, turns encoded bytes back into pixels, and gives the studio a
 * host that needs no network or window. picture and decode are the two ends of a round trip: a
 * test passes in the bytes of one and measures the result with the other. A test fills the queues
 * of ScriptedHost before the calls and reads its records afterwards. make_art and view_panel draw
 * from the same picture queue, so pictures have to be queued in the order in which both kinds of
 * call will come. The host has no lock of its own.
 */
#pragma once
// Small pieces the studio tests share: pictures made in memory, files read whole, and a host
// that records what the tools asked of it and answers from a script.

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base64/base64.h"
#include "studio/host.h"

namespace studio_test {

// stb may hand over an encoded file in several pieces, so each is appended. context must be the
// vector passed along with this function.
inline void append_bytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  out->insert(out->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
}

// A picture of one colour; `jpeg` picks the format.
inline std::vector<std::uint8_t> picture(int w, int h, std::uint8_t alpha = 255, bool jpeg = false) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    // Tests compare decoded pixels with this colour, so changing it means changing them.
    rgba[i] = 200;
    rgba[i + 1] = 40;
    rgba[i + 2] = 10;
    rgba[i + 3] = alpha;
  }
  std::vector<std::uint8_t> out;
  // JPEG keeps no alpha, so the alpha argument matters only for PNG.
  if (jpeg)
    stbi_write_jpg_to_func(&append_bytes, &out, w, h, 4, rgba.data(), 90);
  else
    stbi_write_png_to_func(&append_bytes, &out, w, h, 4, rgba.data(), w * 4);
  return out;
}

struct Decoded {
  int w = 0, h = 0;
  std::vector<std::uint8_t> rgb;
};
inline Decoded decode(const std::vector<std::uint8_t>& bytes) {
  Decoded d;
  int c = 0;
  // Three channels are asked for whatever the file holds, so pixel (x, y) starts at rgb[(y * w +
  // x) * 3].
  stbi_uc* p = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &d.w, &d.h, &c, 3);
  // Bytes that stb cannot read leave rgb empty; freeing the null pointer below does nothing.
  if (p) d.rgb.assign(p, p + static_cast<std::size_t>(d.w) * d.h * 3);
  stbi_image_free(p);
  return d;
}
inline Decoded decode_block(const nlohmann::json& block) {
  auto bytes = base64::decode(block["source"]["data"].get<std::string>());
  return bytes ? decode(*bytes) : Decoded{};
}

// A file that cannot be opened reads as "", just like an empty one.
inline std::string read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
// Replaces the whole file, whose folder must exist. The stream closes at the end of the statement,
// so the next line can already read the text.
inline void write(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string text_of(const nlohmann::json& content) {
  // at() throws when the content is empty or its first item has no text.
  return content.at(0).at("text").get<std::string>();
}

// Answers builds and pictures from queues (an error text when a queue is empty) and records
// every call.
class ScriptedHost : public studio::Host {
 public:
  std::deque<util::Result<nlohmann::json>> builds;
  std::deque<util::Result<std::vector<std::uint8_t>>> pictures;
  std::vector<nlohmann::json> build_calls;  // {"source", "set"}
  std::vector<nlohmann::json> art_calls;
  std::vector<std::string> said, statuses;

  util::Result<nlohmann::json> build(const std::string& source, const nlohmann::json& settings) override {
    build_calls.push_back({{"source", source}, {"set", settings}});
    if (builds.empty()) return util::fail("no builder");
    // The entry is copied before pop_front destroys it. It may itself hold an error, to script a
    // build that fails.
    auto r = builds.front();
    builds.pop_front();
    return r;
  }
  util::Result<std::vector<std::uint8_t>> make_art(
      const std::string& kind, const std::string& description, const std::optional<std::string>& size,
      const std::optional<std::filesystem::path>& from) override {
    // Arguments left out are recorded as null, so a test can compare the whole record.
    art_calls.push_back({{"kind", kind},
                         {"description", description},
                         {"size", size ? nlohmann::json(*size) : nlohmann::json()},
                         {"from", from ? nlohmann::json(from->string()) : nlohmann::json()}});
    return next_picture();
  }
  util::Result<std::vector<std::uint8_t>> view_panel(const std::filesystem::path&,
                                                     const nlohmann::json&) override {
    return next_picture();
  }
  void say(const std::string& text) override { said.push_back(text); }
  void status(const std::string& text) override { statuses.push_back(text); }

 private:
  util::Result<std::vector<std::uint8_t>> next_picture() {
    if (pictures.empty()) return util::fail("no picture");
    auto r = pictures.front();
    pictures.pop_front();
    return r;
  }
};

}  // namespace studio_test
