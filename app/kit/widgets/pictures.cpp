/*
 * Decodes image bytes into RGBA pixels, uploads them as OpenGL textures and draws those textures
 * straight or turned. read_png loads a file and hands its bytes to decode_png; texture() then
 * takes the resulting Picture and returns the handle that both painters expect. The handles live
 * in a map held by the current context's state, so the upload happens once per key there.
 */
#include "app/kit/widgets/pictures.h"

#include <GL/gl.h>
#include <imgui.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <unordered_map>

#include "app/kit/views/context_states.h"

namespace app::widgets {

namespace {

// The textures made so far by name, kept by the window's toolkit context: a name stands for
// one picture for the whole run.
struct Textures {
  std::unordered_map<std::string, GLuint> made;
};
std::unordered_map<std::string, GLuint>& pic_textures() {
  return ::app::views::context_states().of<Textures>().made;
}

ImTextureID pic_texture_id(std::uint64_t t) {
  return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(t));
}

}  // namespace

util::Result<Picture> decode_png(std::span<const std::uint8_t> bytes, std::string_view name) {
  int w = 0, h = 0, n = 0;
  // The decoder takes its length as an int, so longer input is refused before the cast could wrap.
  // The final 4 forces four channels whatever the source has, which the size computed for the copy
  // relies on.
  stbi_uc* data = bytes.size() > static_cast<std::size_t>(INT32_MAX)
                      ? nullptr
                      : stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n, 4);
  if (data == nullptr || w <= 0 || h <= 0) {
    // Pixels may exist even when a dimension is unusable, and they must be freed on this path too.
    if (data != nullptr) stbi_image_free(data);
    return util::fail(std::string(name) + ": not a PNG picture this program reads");
  }
  Picture pic;
  pic.width = w;
  pic.height = h;
  // Copied into the vector so that the decoder's own buffer can be released here and the Picture
  // owns its memory.
  pic.rgba.assign(data, data + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  stbi_image_free(data);
  return pic;
}

util::Result<Picture> read_png(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return util::fail(file.filename().string() + ": cannot be read");
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  return decode_png(bytes, file.filename().string());
}

bool have_renderer() {
  return ImGui::GetCurrentContext() != nullptr && ImGui::GetIO().BackendRendererName != nullptr;
}

std::optional<std::uint64_t> texture(std::string_view key, const Picture& picture) {
  if (!have_renderer()) return std::nullopt;
  auto& made = pic_textures();
  // A known key wins before the picture is looked at: passing different pixels under the same key
  // returns the earlier texture.
  if (const auto it = made.find(std::string(key)); it != made.end()) return it->second;
  // The upload reads width × height × 4 bytes through a raw pointer, so a shorter buffer must stop
  // here; a 2 × 2 picture needs 16 bytes.
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.rgba.size() <
          static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 4)
    return std::nullopt;
  GLuint t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  // The default minifying filter needs mipmaps, and only level 0 is uploaded, so the linear
  // filters set here are what make the texture complete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, picture.width, picture.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               picture.rgba.data());
  made.emplace(std::string(key), t);
  return t;
}

void paint_texture(ImDrawList* p, std::uint64_t texture, ::panels::Rect r, ::panels::Vec2 uv0,
                   ::panels::Vec2 uv1, float alpha) {
  if (p == nullptr || texture == 0 || r.width() <= 0 || r.height() <= 0) return;
  // Rounded to 0..255: alpha 0.5 becomes 128, while 0.001 becomes 0 and nothing is drawn.
  const int a = static_cast<int>(std::lround(std::clamp(alpha, 0.0f, 1.0f) * 255));
  if (a <= 0) return;
  p->AddImage(pic_texture_id(texture), ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), ImVec2(uv0.x, uv0.y),
              ImVec2(uv1.x, uv1.y), IM_COL32(255, 255, 255, a));
}

void paint_texture_turned(ImDrawList* p, std::uint64_t texture, ::panels::Rect r, float angle, float alpha) {
  if (p == nullptr || texture == 0 || r.width() <= 0 || r.height() <= 0) return;
  const int a = static_cast<int>(std::lround(std::clamp(alpha, 0.0f, 1.0f) * 255));
  if (a <= 0) return;
  const ImVec2 c((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  const float hw = r.width() / 2, hh = r.height() / 2, cs = std::cos(angle), sn = std::sin(angle);
  // Rotates an offset from the centre. Screen y grows downward, so a positive angle turns
  // clockwise: at a quarter turn the top left corner lands at the top right.
  const auto at = [&](float x, float y) { return ImVec2(c.x + x * cs - y * sn, c.y + x * sn + y * cs); };
  p->AddImageQuad(pic_texture_id(texture), at(-hw, -hh), at(hw, -hh), at(hw, hh), at(-hw, hh), ImVec2(0, 0),
                  ImVec2(1, 0), ImVec2(1, 1), ImVec2(0, 1), IM_COL32(255, 255, 255, a));
}

}  // namespace app::widgets
