/*
 * Checks speech recognition on recordings and prints the results. Availability is tested once,
 * before any file is touched. Each path is then recognised whole, and if that succeeds the same
 * file is fed in blocks to a live listener, so the two results can be compared in the output.
 */
#include "app/startup/talk_cli.h"

#include <cstdio>
#include <string_view>

#include "engine/media/load.h"
#include "engine/speech/recognizer.h"
#include "engine/speech/request_words.h"

namespace app::main {

namespace {

struct Streamed {
  bool ok = false;
  std::string text;  // the final text, or the error
  std::string partial;
};

// The file fed to a listener in blocks as a microphone would deliver them.
Streamed streamed(const std::string& path) {
  Streamed out;
  auto loaded = assets::load(path, speech::k_sample_rate);
  if (!loaded) {
    out.text = loaded.error();
    return out;
  }
  auto listener = speech::Listener::start();
  if (!listener) {
    out.text = listener.error();
    return out;
  }
  const std::vector<float> mono = loaded->audio->mono(0, loaded->audio->frames());
  constexpr std::size_t k_block = 1024;
  // The last block may be short: 2500 samples are fed as 1024, 1024 and 452.
  for (std::size_t at = 0; at < mono.size(); at += k_block) {
    (*listener)->feed(std::span<const float>(mono).subspan(at, std::min(k_block, mono.size() - at)));
    // An empty partial does not overwrite the previous one, so the last words heard before the end
    // are kept.
    if (std::string now = (*listener)->partial(); !now.empty()) out.partial = std::move(now);
  }
  out.ok = true;
  out.text = (*listener)->finish();
  return out;
}

}  // namespace

int cli_talk_file(const std::vector<std::string>& paths) {
  // Recognition runs on this computer and asks no one: there is no permission to wait for.
  std::printf("speech permission: allowed   microphone permission: allowed   can ask: false\n");
  if (auto reason = speech::unavailable_reason()) {
    std::printf("on-device recognition: unavailable (%s)\n", reason->c_str());
    return 2;
  }
  std::printf("on-device recognition: available\n");
  int status = 0;
  for (const std::string& path : paths) {
    // A path with an embedded NUL would be cut short by c_str(), so it is passed over without
    // affecting the status.
    if (path.find('\0') != std::string::npos) continue;
    std::printf("%s\n", path.c_str());
    auto heard = speech::recognise_file(path);
    if (!heard) {
      std::printf("  failed:  %s\n", heard.error().c_str());
      // One failure fixes the final status at 1, but the remaining files are still tried.
      status = 1;
      std::fflush(stdout);
      continue;
    }
    std::printf("  heard:   %s\n  request: %s\n", heard->c_str(), speech::normalize_request(*heard).c_str());
    const Streamed live = streamed(path);
    std::printf("  live:    %s \"%s\"   last partial \"%s\"\n", live.ok ? "final" : "failed",
                live.text.c_str(), live.partial.c_str());
    std::fflush(stdout);
  }
  return status;
}

}  // namespace app::main
