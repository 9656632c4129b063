/*
 * Reads zip archives from memory or from a file through one shared header walk. The walk finds the
 * end record, follows the central directory and hands each file entry's header to a visitor, and
 * unpack streams that entry's bytes to a sink. The bytes end up in a string for each and entries
 * or in a file for extract, while names needs the headers alone. An error from visitor or sink
 * ends the walk and is returned.
 */
#include "engine/net/unzip.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/platform/regular_file.h"
#include "engine/util/utf8.h"

namespace dsp::breaker::unzip {
namespace fs = std::filesystem;

namespace {

// Random access to the archive, in memory or in a file.
class Source {
 public:
  explicit Source(std::string_view mem) : mem_(mem), size_(mem.size()) {}
  Source(int fd, uint64_t size) : fd_(fd), size_(size) {}
  uint64_t size() const { return size_; }
  // False when the range lies outside the archive or cannot be read.
  bool read(uint64_t at, std::size_t n, char* out) const {
    // Comparing n with what is left avoids at + n, which could wrap. With size 100, at 90 and n
    // 20, 20 > 10 refuses the range.
    if (at > size_ || n > size_ - at) return false;
    if (fd_ < 0) {
      std::memcpy(out, mem_.data() + at, n);
      return true;
    }
    std::size_t done = 0;
    while (done < n) {
      // pread may return fewer bytes than asked, hence the loop. It takes its own offset, so the
      // position that open_archive leaves at the end of the file does not matter.
      const ssize_t r = ::pread(fd_, out + done, n - done, static_cast<off_t>(at + done));
      if (r <= 0) return false;
      done += static_cast<std::size_t>(r);
    }
    return true;
  }

 private:
  std::string_view mem_;
  int fd_ = -1;
  uint64_t size_ = 0;
};

// Reads n bytes, least significant first, starting from the last one: 34 12 gives 0x12, then
// 0x1234. n may be at most 4, or the top bytes are shifted out.
uint32_t le(const unsigned char* p, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

struct Header {
  std::string name;
  uint16_t method = 0;
  uint64_t compressed = 0;
  uint64_t size = 0;
  uint64_t data_at = 0;
};

// Since backslashes become slashes here, a folder stored with a trailing backslash also ends in
// "/" and is skipped by walk.
std::string clean_name(std::string_view raw) {
  std::string out = util::mended_utf8(raw);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

// Visits each file entry's header; folders are skipped.
util::Status walk(const Source& src, const std::function<util::Status(const Header&)>& visit) {
  const uint64_t len = src.size();
  if (len < 22) return util::fail("not a zip archive");
  // The end record is 22 bytes plus a comment of up to 65535, so it starts within the last 65557
  // bytes.
  const uint64_t lowest = len > 65557 ? len - 65557 : 0;
  // The tail that may hold the end record, read once.
  std::string tail(len - lowest, '\0');
  if (!src.read(lowest, tail.size(), tail.data())) return util::fail("not a zip archive");
  std::optional<uint64_t> end;
  // Searches backwards from the last place where a whole record fits. The condition compares first
  // and lowers after, so lowest itself is tried and the unsigned counter ends the loop at 0. A hit
  // has at least 22 bytes of tail behind it for the reads below.
  for (uint64_t at = len - 22 + 1; at-- > lowest;) {
    const auto* p = reinterpret_cast<const unsigned char*>(tail.data() + (at - lowest));
    if (le(p, 4) == 0x06054B50) {
      end = at;
      break;
    }
  }
  if (!end) return util::fail("not a zip archive");
  const auto* e = reinterpret_cast<const unsigned char*>(tail.data() + (*end - lowest));
  const uint32_t count = le(e + 10, 2);
  const uint32_t dir = le(e + 16, 4);
  if (dir == 0xFFFFFFFFu) return util::fail("zip64 archives are not supported");
  uint64_t at = dir;
  for (uint32_t i = 0; i < count; ++i) {
    unsigned char h[46];
    // The signature is read and checked alone first, so wrong data close to the end of the archive
    // is reported as broken, not as truncated.
    if (!src.read(at, 4, reinterpret_cast<char*>(h))) return util::fail("zip is truncated");
    if (le(h, 4) != 0x02014B50) return util::fail("broken zip central directory");
    if (!src.read(at, 46, reinterpret_cast<char*>(h))) return util::fail("zip is truncated");
    const uint32_t name_len = le(h + 28, 2), extra_len = le(h + 30, 2), comment_len = le(h + 32, 2);
    std::string raw(name_len, '\0');
    if (!src.read(at + 46, name_len, raw.data())) return util::fail("zip is truncated");
    Header hd;
    hd.name = clean_name(raw);
    hd.method = static_cast<uint16_t>(le(h + 10, 2));
    hd.compressed = le(h + 20, 4);
    hd.size = le(h + 24, 4);
    const uint64_t local = le(h + 42, 4);
    // Must advance before the folder test, or continue would read the same header again. A 9 byte
    // name without extra data or comment moves at by 55.
    at += 46ull + name_len + extra_len + comment_len;
    if (!hd.name.empty() && hd.name.back() == '/') continue;
    unsigned char l[30];
    if (!src.read(local, 4, reinterpret_cast<char*>(l))) return util::fail("zip is truncated");
    if (le(l, 4) != 0x04034B50) return util::fail("broken zip entry " + hd.name);
    if (!src.read(local, 30, reinterpret_cast<char*>(l))) return util::fail("zip is truncated");
    // The local header has its own name and extra lengths, which can differ from the central ones,
    // so the data start is taken from these: local 0, name 5 and extra 28 give 63.
    hd.data_at = local + 30 + le(l + 26, 2) + le(l + 28, 2);
    if (hd.data_at > len || hd.compressed > len - hd.data_at) return util::fail("zip is truncated");
    if (auto st = visit(hd); !st) return st;
  }
  return {};
}

// Streams one entry's uncompressed data to `out` in chunks, never past its declared size.
util::Status unpack(const Source& src, const Header& h,
                    const std::function<bool(const char*, std::size_t)>& out, std::string& write_error) {
  const std::string mismatch = h.name + ": size does not match the archive";
  constexpr std::size_t kChunk = 65536;
  std::vector<char> in(kChunk), buf(kChunk);
  if (h.method == 0) {
    if (h.compressed != h.size) return util::fail(mismatch);
    for (uint64_t done = 0; done < h.compressed;) {
      const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(kChunk, h.compressed - done));
      if (!src.read(h.data_at + done, n, in.data())) return util::fail("zip is truncated");
      // The sink has put its reason into write_error before it returns false, so the text is read
      // only after that.
      if (!out(in.data(), n)) return util::fail(write_error);
      done += n;
    }
    return {};
  }
  if (h.method != 8)
    return util::fail(fmt::format("{}: zip compression method {} is not supported", h.name, h.method));
  z_stream z{};
  // Negative window bits select raw deflate, as zip entries carry no zlib header.
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return util::fail("cannot inflate " + h.name + ": no memory");
  std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&z, inflateEnd);
  uint64_t consumed = 0, produced = 0;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    if (z.avail_in == 0) {
      if (consumed >= h.compressed) break;  // the stream ends early: the size check below tells
      const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(kChunk, h.compressed - consumed));
      if (!src.read(h.data_at + consumed, n, in.data())) return util::fail("zip is truncated");
      consumed += n;
      z.next_in = reinterpret_cast<Bytef*>(in.data());
      z.avail_in = static_cast<uInt>(n);
    }
    z.next_out = reinterpret_cast<Bytef*>(buf.data());
    z.avail_out = static_cast<uInt>(buf.size());
    rc = inflate(&z, Z_NO_FLUSH);
    // Z_BUF_ERROR only says that no progress was possible with these buffers, so it is not a
    // failure by itself.
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
      return util::fail("cannot inflate " + h.name + ": " + (z.msg != nullptr ? z.msg : zError(rc)));
    const std::size_t n = buf.size() - z.avail_out;
    // Checked before the sink is called, so excess bytes are not delivered. With a declared size
    // of 100000, a first full chunk passes at 65536 and a second one fails at 131072.
    if (produced + n > h.size) return util::fail(mismatch);  // holds more than it declares
    if (n > 0 && !out(buf.data(), n)) return util::fail(write_error);
    produced += n;
    if (rc == Z_BUF_ERROR && z.avail_in == 0 && consumed >= h.compressed) break;
  }
  if (produced != h.size) return util::fail(mismatch);
  return {};
}

}  // namespace

util::Status each(std::string_view archive, const Handler& handler) {
  const Source src(archive);
  return walk(src, [&](const Header& h) -> util::Status {
    std::string data;
    // Reserved at most at what the compressed bytes can honestly expand to in one step.
    data.reserve(static_cast<std::size_t>(std::min<uint64_t>(h.size, 64ull << 20)));
    std::string unused;
    if (auto st = unpack(
            src, h,
            [&](const char* p, std::size_t n) {
              data.append(p, n);
              return true;
            },
            unused);
        !st)
      return st;
    return handler(h.name, std::move(data));
  });
}

util::Result<std::vector<Entry>> entries(std::string_view archive) {
  std::vector<Entry> out;
  auto st = each(archive, [&](std::string name, std::string data) -> util::Status {
    out.push_back(Entry{std::move(name), std::move(data)});
    return {};
  });
  if (!st) return util::fail(st.error());
  return out;
}

namespace {

// Closes the descriptor on every way out. It is handed on by reference, because a copy would close
// the same descriptor twice.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

util::Result<uint64_t> open_archive(const fs::path& archive, Fd& fd) {
  if (util::Status readable = platform::regular_file(archive); !readable.ok())
    return util::fail(fmt::format("cannot read {}: {}", archive.string(), readable.error()));
  fd.fd = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd.fd < 0) return util::fail(fmt::format("cannot read {}: {}", archive.string(), std::strerror(errno)));
  const off_t size = ::lseek(fd.fd, 0, SEEK_END);
  if (size < 0) return util::fail(fmt::format("cannot read {}: {}", archive.string(), std::strerror(errno)));
  return static_cast<uint64_t>(size);
}

}  // namespace

util::Status extract(const fs::path& archive, const Target& target, uint64_t max_entry) {
  Fd fd;
  auto size = open_archive(archive, fd);
  if (!size) return util::fail(size.error());
  const Source src(fd.fd, *size);
  return walk(src, [&](const Header& h) -> util::Status {
    // Two layers: a failed result ends the extraction, an empty optional skips this entry.
    auto where = target(h.name);
    if (!where) return util::fail(where.error());
    if (!*where) return {};
    // Comes after target, so skipped entries may be of any size. The message rounds up: 1 MiB plus
    // one byte reads as 2 MiB.
    if (h.size > max_entry)
      return util::fail(fmt::format("{}: {} MiB is more than a pack entry may hold", h.name,
                                    (h.size + (1 << 20) - 1) >> 20));
    const fs::path& file = **where;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(file.c_str(), "wb"), std::fclose);
    std::string write_error = fmt::format("cannot write {}: ", file.string());
    if (!out) return util::fail(write_error + std::strerror(errno));
    auto st = unpack(
        src, h,
        [&](const char* p, std::size_t n) {
          if (std::fwrite(p, 1, n, out.get()) == n) return true;
          write_error += std::strerror(errno);
          return false;
        },
        write_error);
    // fclose writes out buffered data, so a full disk may show only here. release keeps the smart
    // pointer from closing the file again; when unpack failed, the pointer does the closing.
    if (st && std::fclose(out.release()) != 0) st = util::fail(write_error + std::strerror(errno));
    return st;
  });
}

util::Result<std::vector<std::string>> names(const fs::path& archive) {
  Fd fd;
  auto size = open_archive(archive, fd);
  if (!size) return util::fail(size.error());
  std::vector<std::string> out;
  auto st = walk(Source(fd.fd, *size), [&](const Header& h) -> util::Status {
    out.push_back(h.name);
    return {};
  });
  if (!st) return util::fail(st.error());
  return out;
}

std::optional<fs::path> safe_path(std::string_view text) {
  fs::path out;
  bool any = false;
  std::size_t pos = 0;
  // Needed because empty parts are dropped below: "/etc" would otherwise pass as "etc".
  if (!text.empty() && text.front() == '/') return std::nullopt;
  while (pos <= text.size()) {
    std::size_t slash = text.find('/', pos);
    if (slash == std::string_view::npos) slash = text.size();
    const std::string_view part = text.substr(pos, slash - pos);
    // Refused anywhere, even where "a/../b" would stay inside.
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") {
      out /= std::string(part);
      any = true;
    }
    pos = slash + 1;
  }
  if (!any) return std::nullopt;
  return out;
}

}  // namespace dsp::breaker::unzip
