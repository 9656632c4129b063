/*
 * Moves a plugin folder between disk and memory and prepares pictures for it. Session::open reads
 * source.rs, studio.json and plugin.json into a Session, and save writes the conversation and the
 * module digest back. studio.json is also rewritten whole by record_wasm_digest, which works
 * without a Session, so both writers have to carry both keys. elide_old_images is separate from
 * the disk: it thins out a copy of the conversation before that copy goes to the model.
 */
#include "studio/session.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "studio/content.h"
#include "studio/pictures.h"
#include "studio/plugin_files.h"

namespace studio {

namespace fs = std::filesystem;
using nlohmann::json;

bool file_exists(const fs::path& path) {
  // The error code form does not throw; a path whose status cannot be read, for example for lack
  // of access, counts as absent.
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  return !ec && st.type() != fs::file_type::not_found;
}

util::Status write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Buffered bytes may reach the disk only on close, so a full disk can show up here; closing
  // before the last check lets that failure be reported.
  if (out) out.close();
  if (!out) {
    // errno is copied before the strings are built, since building them could change it.
    const int err = errno;
    return util::fail(path.filename().string() +
                      " could not be written: " + (err != 0 ? std::strerror(err) : "write failed"));
  }
  return {};
}

Session Session::open(const fs::path& dir) {
  Session s;
  s.dir = dir;
  std::error_code ec;
  fs::create_directories(dir / "assets", ec);
  // A source that is not UTF-8 counts as none: source stays empty and listen answers that there is
  // no plugin yet.
  if (std::optional<std::string> source = read_file(dir / "source.rs"); source && is_utf8(*source))
    s.source = std::move(*source);
  const json stored = read_json(dir / "studio.json");
  if (stored.is_object()) {
    // Each key is checked on its own, so a digest of the wrong type does not cost the
    // conversation.
    if (auto it = stored.find("messages"); it != stored.end() && it->is_array())
      s.messages.assign(it->begin(), it->end());
    if (auto it = stored.find("wasm_sha256"); it != stored.end() && it->is_string())
      s.wasm_sha256 = it->get<std::string>();
  }
  const json manifest = read_json(dir / "plugin.json");
  if (manifest.is_object())
    if (auto it = manifest.find("params"); it != manifest.end() && it->is_array())
      for (const json& p : *it)
        if (p.is_string()) s.params.push_back(p.get<std::string>());
  return s;
}

util::Status Session::save() const {
  json out = {{"messages", messages}};
  if (wasm_sha256) out["wasm_sha256"] = *wasm_sha256;
  // With the replace handler, invalid UTF-8 in a message becomes a replacement character; the
  // default handler would throw.
  return write_file(dir / "studio.json", out.dump(-1, ' ', false, json::error_handler_t::replace));
}

// Works from the file, not from an open Session. A Session already open must get the digest in its
// own wasm_sha256 too, because its next save writes the file from memory.
util::Status record_wasm_digest(const fs::path& dir, const std::string& sha256) {
  json stored = read_json(dir / "studio.json");
  json out = {{"messages", json::array()}, {"wasm_sha256", sha256}};
  if (stored.is_object())
    if (auto it = stored.find("messages"); it != stored.end() && it->is_array()) out["messages"] = *it;
  return write_file(dir / "studio.json", out.dump(-1, ' ', false, json::error_handler_t::replace));
}

std::optional<std::string> recorded_wasm_digest(const fs::path& dir) {
  const json stored = read_json(dir / "studio.json");
  if (!stored.is_object()) return std::nullopt;
  auto it = stored.find("wasm_sha256");
  if (it == stored.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

json Session::add_image(const std::string& file, std::span<const std::uint8_t> bytes) {
  if (!is_plain_png_name(file))
    return text_content("file must be a plain name ending in .png (letters, digits, - and _).");
  // The size is read before decoding so that a huge picture is never unpacked.
  std::optional<std::pair<int, int>> size = picture_size(bytes);
  if (!size) return text_content("That file is not a picture Tembrix can read (PNG or JPEG).");
  if (size->first > 4096 || size->second > 4096)
    return text_content("The picture is too large: at most 4096 pixels on a side.");
  std::optional<Picture> picture = decode_picture(bytes);
  if (!picture) return text_content("That file is not a picture Tembrix can read (PNG or JPEG).");
  // The picture is encoded again whatever its source, so a JPEG also ends up as real PNG data
  // under its .png name.
  const std::vector<std::uint8_t> png = encode_png(*picture);
  if (png.empty()) return text_content("The picture could not be saved.");
  std::error_code ec;
  fs::create_directories(dir / "assets", ec);
  if (!write_file(dir / "assets" / file,
                  std::string_view(reinterpret_cast<const char*>(png.data()), png.size())))
    return text_content("The picture could not be saved.");
  return text_content("Saved " + file + " (" + std::to_string(picture->width) + "x" +
                      std::to_string(picture->height) + ").");
}

void elide_old_images(json& value, std::uint32_t& keep) {
  if (value.is_array()) {
    // Walks from the newest entry backwards and shares one count through the whole recursion: with
    // keep at 4 and six pictures, the two oldest become notes.
    for (auto it = value.rbegin(); it != value.rend(); ++it) elide_old_images(*it, keep);
  } else if (value.is_object()) {
    if (auto type = value.find("type"); type != value.end() && *type == "image") {
      if (keep > 0) {
        --keep;
      } else {
        value = {{"type", "text"}, {"text", "(a picture shown earlier; ask to see it again if needed)"}};
      }
    } else if (auto content = value.find("content"); content != value.end()) {
      // Going down through content reaches pictures inside tool results as well as those directly
      // in a message.
      elide_old_images(*content, keep);
    }
  }
}

}  // namespace studio
