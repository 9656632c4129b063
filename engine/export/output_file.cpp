/*
 * Writes an export's file through stdio while keeping a running digest of it, and reads a finished
 * file back to check it against such a digest. write() sends bytes to the stream first, then
 * copies those below kHead into the digest's head and feeds the rest to ByteHash while they arrive
 * in order. seek() lets a header be rewritten without spoiling that hash. The hash enters the
 * digest in a successful close(), so check_written() needs a digest taken after it.
 */
#include "engine/export/output_file.h"

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/platform/regular_file.h"
#include "engine/platform/temp_file.h"

namespace export_ {
namespace {

constexpr std::size_t kBufferBytes = 1 << 20;

// Reads errno, so it must run before another call can overwrite it.
util::Error system_error() { return util::fail(std::strerror(errno)); }

constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15ull;

// Each step can be undone (the multiplier is odd), so from one state two different words never
// give the same result.
std::uint64_t mix(std::uint64_t h, std::uint64_t word) {
  h ^= word;
  h *= kMix;
  return h ^ (h >> 29);
}

}  // namespace

void ByteHash::take(std::uint64_t word) {
  std::uint64_t& lane = lanes_[words_++ & 7];
  lane = mix(lane, word);
}

void ByteHash::add(const std::uint8_t* data, std::size_t bytes) {
  // Completes the word an earlier call left unfinished: with 3 bytes pending, the next 5 fill it
  // and take() deals it out.
  while (bytes > 0 && fill_ > 0) {
    word_ |= std::uint64_t(*data++) << (8 * fill_);
    --bytes;
    if (++fill_ == 8) {
      take(word_);
      word_ = 0;
      fill_ = 0;
    }
  }
  // Words in memory order (little-endian hosts and others hash alike within themselves).
  for (; bytes >= 8 && (words_ & 7) != 0; data += 8, bytes -= 8) {
    std::uint64_t w;
    std::memcpy(&w, data, 8);
    take(w);
  }
  // With 64 bytes left, the loop above has stopped at a multiple of eight words, so w[0] belongs
  // to lane 0, just as take() would deal it.
  if (bytes >= 64) {
    // The lanes in registers for the run (the bytes might otherwise alias them), and the
    // products in plain 64-bit multiplies, which vector registers without AVX-512 lack.
    std::uint64_t a = lanes_[0], b = lanes_[1], c = lanes_[2], d = lanes_[3];
    std::uint64_t e = lanes_[4], f = lanes_[5], g = lanes_[6], h = lanes_[7];
    const std::size_t runs = bytes / 64;
    for (std::size_t k = 0; k < runs; ++k, data += 64) {
      std::uint64_t w[8];
      std::memcpy(w, data, 64);
      a = mix(a, w[0]);
      b = mix(b, w[1]);
      c = mix(c, w[2]);
      d = mix(d, w[3]);
      e = mix(e, w[4]);
      f = mix(f, w[5]);
      g = mix(g, w[6]);
      h = mix(h, w[7]);
    }
    lanes_[0] = a, lanes_[1] = b, lanes_[2] = c, lanes_[3] = d;
    lanes_[4] = e, lanes_[5] = f, lanes_[6] = g, lanes_[7] = h;
    words_ += 8 * runs;
    bytes -= 64 * runs;
  }
  for (; bytes >= 8; data += 8, bytes -= 8) {
    std::uint64_t w;
    std::memcpy(&w, data, 8);
    take(w);
  }
  for (; bytes > 0; --bytes) word_ |= std::uint64_t(*data++) << (8 * fill_++);
}

std::uint64_t ByteHash::value() const {
  std::uint64_t h = kMix;
  for (const std::uint64_t lane : lanes_) h = mix(h, lane);
  h = mix(h, words_);
  // A partial word holds at most 7 bytes, leaving the top byte free for their count. One trailing
  // zero byte thus hashes unlike two.
  return fill_ ? mix(h, word_ ^ (std::uint64_t(fill_) << 59)) : h;
}

OutputFile::~OutputFile() {
  if (file_) std::fclose(file_);
}

util::Status OutputFile::open(const std::string& path, bool digest) {
  digesting_ = digest;
  const util::Result<int> made = platform::create_temporary(path);
  if (!made) return util::fail(made.error());
  const int fd = *made;
  file_ = ::fdopen(fd, "wb");
  if (!file_) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return system_error();
  }
  // stdio uses this buffer until fclose, so it must outlive the stream; setvbuf has to come before
  // the first write.
  buffer_ = std::make_unique<char[]>(kBufferBytes);
  std::setvbuf(file_, buffer_.get(), _IOFBF, kBufferBytes);
  return {};
}

util::Status OutputFile::write(const void* data, std::size_t bytes) {
  if (bytes && std::fwrite(data, 1, bytes, file_) != bytes) return system_error();
  const auto* p = static_cast<const std::uint8_t*>(data);
  std::uint64_t at = at_;
  at_ += bytes;
  if (!digesting_) return {};
  // The head is kept as it stands; bytes after it are hashed while they come in order.
  if (at < FileDigest::kHead) {
    // A write of 100 bytes at 65500 puts 36 into the head and leaves 64 for the hash.
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, FileDigest::kHead - at));
    std::vector<std::uint8_t>& head = digest_.head;
    if (head.size() < at + n) head.resize(at + n);
    std::memcpy(head.data() + at, p, n);
    p += n;
    bytes -= n;
    at += n;
  }
  if (bytes > 0) {
    // Bytes after the head must start where the file ends so far. At size 70000, a write at 66000
    // ends hashing for good, while going back to 70000 after a header rewrite does not.
    if (at != std::max(digest_.size, FileDigest::kHead)) digest_.hashed = false;  // a rewrite
    if (digest_.hashed) hash_.add(p, bytes);
  }
  digest_.size = std::max(digest_.size, at_);
  return {};
}

util::Status OutputFile::seek(std::uint64_t offset) {
  if (::fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) return system_error();
  at_ = offset;
  return {};
}

util::Status OutputFile::close() {
  // Cleared first, so a second close() or the destructor finds nothing to close.
  FILE* f = file_;
  file_ = nullptr;
  if (!f) return {};
  const bool flushed = std::fflush(f) == 0;
  // fclose must run even after a failed flush, to release the stream, and may change errno; the
  // flush's reason is the one reported.
  const int saved = errno;
  const bool closed = std::fclose(f) == 0;
  if (!flushed) errno = saved;
  if (!flushed || !closed) return system_error();
  if (digesting_) digest_.hash = hash_.value();
  return {};
}

util::Status check_written(const std::string& path, const FileDigest& digest) {
  util::Result<platform::OpenFile> file = platform::open_regular_file(path);
  if (!file) return util::fail(file.error());
  std::vector<std::uint8_t> buffer(kBufferBytes);
  std::uint64_t at = 0;
  ByteHash hash;
  bool same_head = true;
  for (;;) {
    const ssize_t got = ::read(file->fd(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return system_error();
    if (got == 0) break;
    const std::uint8_t* p = buffer.data();
    std::size_t n = static_cast<std::size_t>(got);
    if (at < digest.head.size()) {
      const std::size_t h = static_cast<std::size_t>(std::min<std::uint64_t>(n, digest.head.size() - at));
      same_head = same_head && std::memcmp(p, digest.head.data() + at, h) == 0;
      p += h;
      n -= h;
      at += h;
    }
    if (digest.hashed) hash.add(p, n);
    at += n;
  }
  if (at != digest.size)
    return util::fail("it holds " + std::to_string(at) + " bytes of the " + std::to_string(digest.size) +
                      " written");
  // Without a usable hash, the size and the head alone decide.
  if (!same_head || (digest.hashed && hash.value() != digest.hash))
    return util::fail("its bytes differ from those written");
  return {};
}

}  // namespace export_
