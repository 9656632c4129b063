#pragma once
// A file being written by the export, always the temporary file beside a target: made anew and
// exclusively with permissions 0666 before the process mask (platform::create_temporary: what
// stood at its name is removed, never written through), written through a 1 MiB buffer. Errors carry the
// system's reason only; the callers put it into their own messages.
//
// The file can keep a digest of what was written to it, so that the finished file can be checked
// byte for byte without decoding it: its first bytes as they stand at the close (encoders
// rewrite their headers there once the counts are known) and a hash of the rest.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/util/result.h"

namespace export_ {

struct FileDigest {
  std::uint64_t size = 0;
  std::vector<std::uint8_t> head;  // the bytes before kHead, as they stand at the close
  std::uint64_t hash = 0;          // of the bytes from kHead on
  bool hashed = true;              // false when bytes after the head were rewritten

  static constexpr std::uint64_t kHead = 65536;
};

// What a file's writer reports while it writes: each slice of samples as it goes into the
// file (quantised already), and the digest once the file is closed. Either may be empty.
struct WriteWatch {
  std::function<void(std::span<const float> left, std::span<const float> right)> samples;
  FileDigest* digest = nullptr;
};

// The digest's hash of a stream of bytes, fed in pieces of any size: 8-byte words dealt in
// turn to eight independent lanes, fast enough to run over every byte an export writes.
class ByteHash {
 public:
  void add(const std::uint8_t* data, std::size_t bytes);
  std::uint64_t value() const;

 private:
  void take(std::uint64_t word);
  std::uint64_t lanes_[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  std::uint64_t words_ = 0;
  std::uint64_t word_ = 0;  // the bytes of a word not complete yet
  unsigned fill_ = 0;
};

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // With digest set the file keeps a digest of what is written to it.
  util::Status open(const std::string& path, bool digest = false);
  util::Status write(const void* data, std::size_t bytes);
  util::Status seek(std::uint64_t offset);
  std::uint64_t tell() const { return at_; }
  // Flushes and closes; a failed flush is a failed write.
  util::Status close();
  // What was written when opened with digest set, complete once closed.
  const FileDigest& digest() const { return digest_; }

 private:
  FILE* file_ = nullptr;
  std::unique_ptr<char[]> buffer_;
  std::uint64_t at_ = 0;
  FileDigest digest_;
  ByteHash hash_;
  bool digesting_ = false;
};

// Reads the file at path and compares it with the digest; the reason when they differ.
util::Status check_written(const std::string& path, const FileDigest& digest);

}  // namespace export_
