#pragma once
// A file being written by the export, always the temporary file beside a target: made anew and
// exclusively with permissions 0666 before the process mask (platform::create_temporary: what
// stood at its name is removed, never written through), written through a 1 MiB buffer. Errors carry the
// system's reason only; the callers put it into their own messages.

#include <cstdio>
#include <memory>
#include <string>

#include "engine/util/result.h"

namespace export_ {

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  util::Status open(const std::string& path);
  FILE* file() const { return file_; }
  // For a library that closes the stream itself; the buffer stays owned here and must
  // outlive that close.
  FILE* release();
  util::Status write(const void* data, std::size_t bytes);
  // Flushes and closes; a failed flush is a failed write.
  util::Status close();

 private:
  FILE* file_ = nullptr;
  std::unique_ptr<char[]> buffer_;
};

}  // namespace export_
