#pragma once
// Writes small zip archives for the Breaker tests, with the power to lie: an entry can be
// stored or deflated, declare a size other than its real one, or name any method.

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace breaker_test {

struct ZipItem {
  std::string name;
  std::string data;
  bool deflate = true;
  int64_t declared = -1;  // uncompressed size written in the directory; -1 = the true size
  int method = -1;        // method number written; -1 = 0 or 8 as `deflate` says
};

inline std::string raw_deflate(const std::string& in) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, in.size()) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

inline void put(std::string& s, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline std::string make_zip(const std::vector<ZipItem>& items, const std::string& comment = "") {
  std::string out, dir;
  for (const ZipItem& it : items) {
    const std::string body = it.deflate ? raw_deflate(it.data) : it.data;
    const uint32_t method = it.method >= 0 ? static_cast<uint32_t>(it.method) : it.deflate ? 8 : 0;
    const uint32_t size =
        it.declared >= 0 ? static_cast<uint32_t>(it.declared) : static_cast<uint32_t>(it.data.size());
    const uint32_t offset = static_cast<uint32_t>(out.size());
    put(out, 0x04034B50, 4);
    put(out, 20, 2);
    put(out, 0, 2);
    put(out, method, 2);
    put(out, 0, 4);
    put(out, 0, 4);  // crc (not checked)
    put(out, static_cast<uint32_t>(body.size()), 4);
    put(out, size, 4);
    put(out, static_cast<uint32_t>(it.name.size()), 2);
    put(out, 0, 2);
    out += it.name + body;
    put(dir, 0x02014B50, 4);
    put(dir, 20, 2);
    put(dir, 20, 2);
    put(dir, 0, 2);
    put(dir, method, 2);
    put(dir, 0, 4);
    put(dir, 0, 4);
    put(dir, static_cast<uint32_t>(body.size()), 4);
    put(dir, size, 4);
    put(dir, static_cast<uint32_t>(it.name.size()), 2);
    put(dir, 0, 2);
    put(dir, 0, 2);
    put(dir, 0, 2);
    put(dir, 0, 2);
    put(dir, 0, 4);
    put(dir, offset, 4);
    dir += it.name;
  }
  const uint32_t dir_at = static_cast<uint32_t>(out.size());
  out += dir;
  put(out, 0x06054B50, 4);
  put(out, 0, 2);
  put(out, 0, 2);
  put(out, static_cast<uint32_t>(items.size()), 2);
  put(out, static_cast<uint32_t>(items.size()), 2);
  put(out, static_cast<uint32_t>(dir.size()), 4);
  put(out, dir_at, 4);
  put(out, static_cast<uint32_t>(comment.size()), 2);
  out += comment;
  return out;
}

}  // namespace breaker_test
