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
#include <vector>

#include "engine/util/result.h"

namespace speech {

inline constexpr double k_sample_rate = 16000;

// None when recognition can run here, else why not.
std::optional<std::string> unavailable_reason();

class Listener {
 public:
  // Errors: the reason recognition cannot run. The context words (track and device names, the
  // program's vocabulary) are words to expect: each word in them the dictionary lacks is added
  // with its pronunciation (engine/speech/pronounce.h) when it has one.
  static util::Result<std::unique_ptr<Listener>> start(std::span<const std::string> words = {});
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // Samples at 16 kHz, full scale ±1. Errors: the recogniser could not take them (the
  // listener is of no further use).
  util::Status feed(std::span<const float> samples);
  // The best text so far ("" before any word).
  std::string partial();
  // Ends the audio; the final text ("" when nothing was heard). The listener is done after.
  std::string finish();
  // The context words that were new to the dictionary and were added.
  const std::vector<std::string>& added_words() const noexcept { return added_; }

  struct Decoder;

 private:
  explicit Listener(std::unique_ptr<Decoder> decoder);
  std::unique_ptr<Decoder> decoder_;
  std::vector<std::string> added_;
  bool finished_ = false;
};

// Decodes the file, converts it to 16 kHz mono and recognises it. Errors: the decoder's
// text, or why recognition cannot run.
util::Result<std::string> recognise_file(const std::filesystem::path& path,
                                         std::span<const std::string> words = {});

}  // namespace speech
