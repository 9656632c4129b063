#pragma once
// Speech to text on this computer, for voice requests to the assistant: PocketSphinx with its
// US English model (Debian pocketsphinx-en-us; $TEMBRIX_SPEECH_MODEL names another model
// folder). A Listener takes 16 kHz mono samples as they come and gives the text heard so far
// and, at the end, the final text; a file is recognised whole. Each Listener is used by one
// thread at a time; several may run at once.

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "engine/util/result.h"

namespace speech {

inline constexpr double k_sample_rate = 16000;

// None when recognition can run here, else why not.
std::optional<std::string> unavailable_reason();

class Listener {
 public:
  // Errors: the reason recognition cannot run.
  static util::Result<std::unique_ptr<Listener>> start();
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // Samples at 16 kHz, full scale ±1.
  void feed(std::span<const float> samples);
  // The best text so far ("" before any word).
  std::string partial();
  // Ends the audio; the final text ("" when nothing was heard). The listener is done after.
  std::string finish();

  struct Decoder;

 private:
  explicit Listener(std::unique_ptr<Decoder> decoder);
  std::unique_ptr<Decoder> decoder_;
  bool finished_ = false;
};

// Decodes the file, converts it to 16 kHz mono and recognises it. Errors: the decoder's
// text, or why recognition cannot run.
util::Result<std::string> recognise_file(const std::filesystem::path& path);

}  // namespace speech
