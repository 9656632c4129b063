/*
 * Turns audio samples into text through PocketSphinx when TEMBRIX_POCKETSPHINX is set; without it,
 * the same methods are stubs and start() fails with the reason. start() checks the model files,
 * makes the decoder, teaches it the context words and opens one utterance. feed() then pushes
 * samples into that utterance, partial() reads the current guess, and finish() closes it and reads
 * the last one. recognise_file() runs the same path over a decoded file.
 */
#include "engine/speech/recognizer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <vector>

#include "engine/media/load.h"
#include "engine/speech/pronounce.h"

#if TEMBRIX_POCKETSPHINX
#include <pocketsphinx.h>
#include <sphinxbase/ckd_alloc.h>
#include <sphinxbase/err.h>
#endif

namespace speech {

namespace {

std::filesystem::path model_folder() {
  // A variable that is set but empty counts as unset. The folder it names must hold the same three
  // entries as the default one.
  if (const char* env = std::getenv("TEMBRIX_SPEECH_MODEL"); env != nullptr && *env != '\0') return env;
  return "/usr/share/pocketsphinx/model/en-us";
}

}  // namespace

#if TEMBRIX_POCKETSPHINX

namespace {

// The recogniser's log is one per process: a decoder's own log file would be opened and closed
// under decoders running on other threads, so logging is turned off once for all of them, and
// decoders are made and freed one at a time.
std::mutex& decoder_lifetimes() {
  static std::mutex m;
  return m;
}

void quiet_log_once() {
  static std::once_flag once;
  std::call_once(once, [] { err_set_logfp(nullptr); });
}

}  // namespace

struct Listener::Decoder {
  cmd_ln_t* config = nullptr;
  ps_decoder_t* ps = nullptr;
  std::vector<int16_t> buffer;
  // Either pointer may still be null here, since start() drops a half-made Decoder when a step
  // fails.
  ~Decoder() {
    std::lock_guard lock(decoder_lifetimes());
    if (ps != nullptr) ps_free(ps);
    if (config != nullptr) cmd_ln_free_r(config);
  }
};

namespace {

// The three model files, or why they cannot be used.
struct ModelFiles {
  std::string hmm, lm, dict;
};
util::Result<ModelFiles> model_files() {
  const std::filesystem::path root = model_folder();
  ModelFiles files{(root / "en-us").string(), (root / "en-us.lm.bin").string(),
                   (root / "cmudict-en-us.dict").string()};
  // With an error code exists() does not throw; a path that cannot be examined is reported as
  // missing.
  std::error_code error;
  for (const std::string& file : {files.hmm, files.lm, files.dict})
    if (!std::filesystem::exists(file, error))
      return util::fail("The speech model is not installed (" + file + " is missing).");
  return files;
}

// Adds the context words the dictionary lacks, with espeak-ng's pronunciation mapped to the
// model's phones; the search learns them once, with the last. The words added.
std::vector<std::string> add_context_words(ps_decoder_t* ps, std::span<const std::string> words) {
  std::vector<std::pair<std::string, std::string>> missing;
  for (std::string& w : dictionary_words(words)) {
    // The lookup returns an allocated string that the caller must free, even though just its
    // presence matters here.
    if (char* known = ps_lookup_word(ps, w.c_str())) {
      ckd_free(known);
      continue;
    }
    if (std::optional<std::string> phones = pronunciation(w))
      missing.emplace_back(std::move(w), std::move(*phones));
  }
  std::vector<std::string> added;
  // The last argument is true for the final index alone, which is why the missing words are
  // gathered before the first is added.
  for (std::size_t i = 0; i < missing.size(); ++i)
    if (ps_add_word(ps, missing[i].first.c_str(), missing[i].second.c_str(), i + 1 == missing.size()) >= 0)
      added.push_back(missing[i].first);
  return added;
}

std::string hypothesis(ps_decoder_t* ps) {
  int32 score = 0;
  const char* text = ps_get_hyp(ps, &score);
  // PocketSphinx gives null while it has no hypothesis; that becomes "".
  return text != nullptr ? std::string(text) : std::string();
}

}  // namespace

std::optional<std::string> unavailable_reason() {
  auto files = model_files();
  if (!files) return files.error();
  return std::nullopt;
}

util::Result<std::unique_ptr<Listener>> Listener::start(std::span<const std::string> words) {
  auto files = model_files();
  if (!files) return util::fail(files.error());
  // Model loading logs to standard error by default; the program's output stays its own.
  quiet_log_once();
  auto decoder = std::make_unique<Decoder>();
  {
    // The block ends before the failure returns below: they destroy the decoder, whose destructor
    // takes this same non-recursive mutex and would deadlock.
    std::lock_guard lock(decoder_lifetimes());
    decoder->config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", files->hmm.c_str(), "-lm",
                                  files->lm.c_str(), "-dict", files->dict.c_str(), nullptr);
    if (decoder->config != nullptr) decoder->ps = ps_init(decoder->config);
  }
  // Test the config first: ps is null in that case too, and the other message would hide the
  // cause.
  if (decoder->config == nullptr) return util::fail("The speech model could not be set up.");
  if (decoder->ps == nullptr) return util::fail("The speech recogniser could not start.");
  std::vector<std::string> added = add_context_words(decoder->ps, words);
  if (ps_start_utt(decoder->ps) < 0) return util::fail("The speech recogniser could not start.");
  // The constructor is private, so make_unique cannot call it.
  std::unique_ptr<Listener> listener(new Listener(std::move(decoder)));
  listener->added_ = std::move(added);
  return listener;
}

util::Status Listener::feed(std::span<const float> samples) {
  // Samples that come after finish() are dropped and reported as success.
  if (finished_ || samples.empty()) return {};
  decoder_->buffer.resize(samples.size());
  // Clamping keeps the product inside int16_t: 0.5 becomes 16384, and 1.7 becomes 32767 instead of
  // overflowing.
  std::transform(samples.begin(), samples.end(), decoder_->buffer.begin(), [](float s) {
    return static_cast<int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
  });
  // The first FALSE asks for the search to run now, the second says that this block is not the
  // whole utterance.
  if (ps_process_raw(decoder_->ps, decoder_->buffer.data(), decoder_->buffer.size(), FALSE, FALSE) < 0)
    return util::fail("the speech recogniser stopped working");
  return {};
}

std::string Listener::partial() { return finished_ ? std::string() : hypothesis(decoder_->ps); }

std::string Listener::finish() {
  if (finished_) return {};
  // From here partial() returns "", so the final text is read straight from hypothesis(). A second
  // finish() returns "", not the text again.
  finished_ = true;
  ps_end_utt(decoder_->ps);
  return hypothesis(decoder_->ps);
}

#else

struct Listener::Decoder {};

std::optional<std::string> unavailable_reason() {
  return "Speech recognition is not part of this build (it needs PocketSphinx).";
}

util::Result<std::unique_ptr<Listener>> Listener::start(std::span<const std::string>) {
  return util::fail(*unavailable_reason());
}
util::Status Listener::feed(std::span<const float>) { return {}; }
std::string Listener::partial() { return {}; }
std::string Listener::finish() { return {}; }

#endif

Listener::Listener(std::unique_ptr<Decoder> decoder) : decoder_(std::move(decoder)) {}
// Defined here because destroying the unique_ptr needs the full Decoder type, which the header
// just declares.
Listener::~Listener() = default;

util::Result<std::string> recognise_file(const std::filesystem::path& path,
                                         std::span<const std::string> words) {
  // The listener comes first, so a missing model is reported before time goes into decoding the
  // file.
  auto listener = Listener::start(words);
  if (!listener) return util::fail(listener.error());
  auto loaded = media::load(path, k_sample_rate);
  if (!loaded) return util::fail(loaded.error());
  const media::AudioData& audio = *loaded->audio;
  const std::vector<float> mono = audio.mono(0, audio.frames());
  constexpr std::size_t k_block = 2048;  // as a live stream would arrive
  // The last block is shorter: 5000 samples go in as 2048, 2048 and 904. An empty file skips the
  // loop and still reaches finish().
  for (std::size_t at = 0; at < mono.size(); at += k_block)
    if (auto fed =
            (*listener)->feed(std::span<const float>(mono).subspan(at, std::min(k_block, mono.size() - at)));
        !fed)
      return util::fail(fed.error());
  return (*listener)->finish();
}

}  // namespace speech
