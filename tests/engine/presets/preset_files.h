/*
 * Builds preset files of several plugin formats as byte vectors in memory, so a caller can inspect
 * or alter the bytes before saving them to disk. The container builders append fields in file
 * order through a few endian-aware helpers: VST3 and NKS use little-endian integers, VST2
 * big-endian. Results nest: packed NKS chunks go into the RIFF builder, and finished VST2 programs
 * go into a bank. No state is shared between calls.
 */
#pragma once
// Preset files written from the formats' descriptions, for the readers and discovery: VST3
// .vstpreset, VST2 .fxp/.fxb, NKS .nksf and Audio Unit .aupreset.

#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace preset_files {

using Bytes = std::vector<std::uint8_t>;

// Appends the characters alone, with no length or terminator, so fixed-width fields must be padded
// by the caller.
inline void put(Bytes& b, std::string_view s) { b.insert(b.end(), s.begin(), s.end()); }
inline void le32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// The cast to unsigned keeps the shifts free of sign extension.
inline void le64(Bytes& b, std::int64_t v) {
  for (int i = 0; i < 8; ++i)
    b.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * i)));
}
inline void be32(Bytes& b, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

struct Chunk {
  // Written without padding or a length, so it must be exactly four characters to keep the fields
  // after it aligned.
  std::string id;  // "Comp", "Cont", "Info", ...
  Bytes data;
};

// A .vstpreset: header, class id, the chunk data, then the chunk list.
inline Bytes vstpreset(std::string_view class_id, const std::vector<Chunk>& chunks,
                       std::optional<std::int32_t> count = std::nullopt) {
  Bytes b;
  put(b, "VST3");
  le32(b, 1);
  std::string id(class_id);
  // Pads or cuts the class id to 32 bytes, which fixes the offset field at byte 40 (4 + 4 + 32)
  // and the first chunk at byte 48.
  id.resize(32, '\0');
  put(b, id);
  le64(b, 0);  // list offset, set below
  // Offset and size of each chunk, noted while the data is appended because the list comes after
  // it. Chunks of 10 and 6 bytes give (48, 10) and (58, 6), with the list at 64.
  std::vector<std::pair<std::int64_t, std::int64_t>> at;
  for (const Chunk& c : chunks) {
    at.emplace_back(static_cast<std::int64_t>(b.size()), static_cast<std::int64_t>(c.data.size()));
    b.insert(b.end(), c.data.begin(), c.data.end());
  }
  const auto list = static_cast<std::int64_t>(b.size());
  for (int i = 0; i < 8; ++i)
    b[40 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(list >> (8 * i));
  put(b, "List");
  le32(b, static_cast<std::uint32_t>(count.value_or(static_cast<std::int32_t>(chunks.size()))));
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    put(b, chunks[i].id);
    le64(b, at[i].first);
    le64(b, at[i].second);
  }
  return b;
}

// One VST2 program record: parameters, or a chunk when `chunk` is given.
inline Bytes fx_program(std::uint32_t id, std::string_view name, const std::vector<float>& params,
                        std::optional<Bytes> chunk = std::nullopt,
                        std::optional<std::uint32_t> count = std::nullopt) {
  Bytes body;
  put(body, chunk ? "FPCh" : "FxCk");
  be32(body, 1);
  be32(body, id);
  be32(body, 1);
  // Taken from params even when a chunk is written, unless count overrides it.
  be32(body, count.value_or(static_cast<std::uint32_t>(params.size())));
  // The name field is always 28 bytes: longer names are cut, shorter ones zero-filled, and a
  // 28-character name has no terminator.
  std::string n(name.substr(0, 28));
  n.resize(28, '\0');
  put(body, n);
  if (chunk) {
    be32(body, static_cast<std::uint32_t>(chunk->size()));
    body.insert(body.end(), chunk->begin(), chunk->end());
  } else {
    // Sends the float's bit pattern, so 1.0f becomes 3F 80 00 00.
    for (float v : params) be32(body, std::bit_cast<std::uint32_t>(v));
  }
  Bytes b;
  put(b, "CcnK");
  // The size leaves out the magic and itself, which is why the body is built first. Two parameters
  // give 48 + 8 = 56.
  be32(b, static_cast<std::uint32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

inline Bytes fx_bank(std::uint32_t id, const std::vector<Bytes>& programs) {
  Bytes b;
  put(b, "CcnK");
  be32(b, 0);
  put(b, "FxBk");
  be32(b, 1);
  be32(b, id);
  be32(b, 1);
  be32(b, static_cast<std::uint32_t>(programs.size()));
  // The seven fields above take 28 bytes; zeros fill the rest so that the first program starts at
  // byte 156.
  b.resize(156, 0);
  for (const Bytes& p : programs) b.insert(b.end(), p.begin(), p.end());
  return b;
}

// An .nksf file of the given chunks; NISI and PLID payloads are MessagePack of JSON values.
inline Bytes nksf(const std::vector<Chunk>& chunks) {
  Bytes b;
  put(b, "RIFF");
  le32(b, 0);
  put(b, "NIKS");
  for (const Chunk& c : chunks) {
    put(b, c.id);
    le32(b, static_cast<std::uint32_t>(c.data.size()));
    b.insert(b.end(), c.data.begin(), c.data.end());
    // Chunks start on even offsets. The pad byte is not counted in the size: 5 data bytes store
    // size 5 but take up 6.
    if (c.data.size() % 2 == 1) b.push_back(0);
  }
  return b;
}

inline Chunk nks_chunk(std::string id, const nlohmann::json& value) {
  Bytes data;
  le32(data, 1);  // version word
  const Bytes packed = nlohmann::json::to_msgpack(value);
  data.insert(data.end(), packed.begin(), packed.end());
  return {std::move(id), std::move(data)};
}

// The name is inserted as is, so it must already be valid XML text.
inline Bytes aupreset(std::string_view name, std::int64_t type, std::int64_t subtype,
                      std::int64_t manufacturer) {
  std::string x = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>data</key>
  <data>
    AAAB
  </data>
  <key>manufacturer</key><integer>)" +
                  std::to_string(manufacturer) + R"(</integer>
  <key>name</key><string>)" +
                  std::string(name) + R"(</string>
  <key>subtype</key><integer>)" +
                  std::to_string(subtype) + R"(</integer>
  <key>type</key><integer>)" +
                  std::to_string(type) + R"(</integer>
  <key>version</key><integer>0</integer>
</dict>
</plist>
)";
  return Bytes(x.begin(), x.end());
}

inline Bytes text_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

inline void write(const std::filesystem::path& path, const Bytes& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Packs four characters, first one highest, so be32 writes them back in reading order: "abcd"
// gives 0x61626364. The view must hold at least four characters, and the unsigned char casts stop
// bytes from 0x80 up from sign-extending over the others.
inline std::uint32_t code(std::string_view four) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(four[0])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(four[1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(four[2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(four[3]));
}

}  // namespace preset_files
