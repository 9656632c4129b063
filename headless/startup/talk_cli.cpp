#include "headless/startup/talk_cli.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <string_view>
#include <thread>

#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/media/load.h"
#include "engine/model/project.h"
#include "engine/setup/engine_setup.h"
#include "engine/speech/recognizer.h"
#include "engine/speech/request_words.h"
#include "engine/speech/talk_session.h"
#include "plugins/host.h"

namespace app::main {

namespace {

// The words to expect, without any that holds a zero byte (a name read from a project file
// may): such a name is no word anyone says.
std::vector<std::string> expected_words(std::vector<std::string> words) {
  std::erase_if(words, [](const std::string& w) { return w.find('\0') != std::string::npos; });
  return words;
}

struct Streamed {
  bool ok = false;
  std::string text;  // the final text, or the error
  std::string partial;
};

// The file fed to a listener in blocks as a microphone would deliver them.
Streamed streamed(const std::string& path, const std::vector<std::string>& words) {
  Streamed out;
  auto loaded = media::load(path, speech::k_sample_rate);
  if (!loaded) {
    out.text = loaded.error();
    return out;
  }
  auto listener = speech::Listener::start(words);
  if (!listener) {
    out.text = listener.error();
    return out;
  }
  const std::vector<float> mono = loaded->audio->mono(0, loaded->audio->frames());
  constexpr std::size_t k_block = 1024;
  for (std::size_t at = 0; at < mono.size(); at += k_block) {
    if (auto fed =
            (*listener)->feed(std::span<const float>(mono).subspan(at, std::min(k_block, mono.size() - at)));
        !fed) {
      out.text = fed.error();
      return out;
    }
    if (std::string now = (*listener)->partial(); !now.empty()) out.partial = std::move(now);
  }
  out.ok = true;
  out.text = (*listener)->finish();
  return out;
}

// Recognition runs on this computer and asks no one: there is no permission to wait for.
void permission_line(std::FILE* out) {
  std::fprintf(out, "speech permission: allowed   microphone permission: allowed   can ask: false\n");
}

using Clock = std::chrono::steady_clock;

// Polls the session every 20 ms until `handle` says it is finished or the deadline passes;
// true when it finished.
bool wait_talk_events(const speech::TalkSession& session, Clock::time_point deadline,
                      const std::function<bool(const speech::TalkState&)>& handle) {
  while (Clock::now() < deadline) {
    if (handle(session.state())) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

long long ms_since(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

}  // namespace

int cli_talk_live(engine::Engine& engine, double seconds, std::unique_ptr<speech::Source> source,
                  std::FILE* out) {
  permission_line(out);
  // The recogniser expects the project's names as a voice request would.
  const model::Project project = engine.project();
  const Clock::time_point asked = Clock::now();
  const std::shared_ptr<speech::TalkSession> session =
      speech::TalkSession::start(std::move(source), {}, expected_words(speech::contextual_words(&project)));
  std::optional<std::string> failed;
  (void)wait_talk_events(*session, asked + std::chrono::seconds(6), [&](const speech::TalkState& st) {
    if (st.error) failed = *st.error;
    return st.listening || st.done;
  });
  if (!failed && !session->state().listening) failed = "the microphone did not open.";
  if (failed) {
    std::fprintf(out, "could not start: %s\n", failed->c_str());
    return 1;
  }
  std::fprintf(out, "listening started in %lld ms\n", ms_since(asked));
  std::fflush(out);
  // The listening time counts from here: a microphone or recogniser slow to start takes none of it.
  const Clock::time_point listening = Clock::now();

  std::string last_partial;
  std::optional<std::string> result;
  speech::TalkState seen;
  const auto deadline =
      listening + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  // While listening: each new partial text is printed; an early end is the result.
  const auto talk_test_line = [&](const speech::TalkState& st) {
    if (st.partial != last_partial && !st.partial.empty()) {
      last_partial = st.partial;
      std::fprintf(out, "  partial: %s\n", st.partial.c_str());
      std::fflush(out);
    }
    seen = st;
    if (st.done && st.error)
      result = "error: " + *st.error;
    else if (st.done)
      result = "final (early): " + st.final_text.value_or("");
    return result.has_value();
  };
  (void)wait_talk_events(*session, deadline, talk_test_line);
  std::fprintf(out, "level callbacks: %llu   peak input: %.1f dBFS\n",
               static_cast<unsigned long long>(seen.level_count),
               20 * std::log10(std::max(static_cast<double>(seen.peak), 0.000001)));
  if (!result) {
    const Clock::time_point ended = Clock::now();
    session->finish();
    // After the audio has ended: the final text with the time it took, or the error.
    const auto talk_test_final = [&](const speech::TalkState& st) {
      if (st.done && st.error)
        result = "error: " + *st.error;
      else if (st.done) {
        const std::string text = st.final_text.value_or("");
        result = "final after " + std::to_string(ms_since(ended)) + " ms: \"" + text +
                 "\"  \u2192  request: \"" + speech::normalize_request(text) + "\"";
      }
      return result.has_value();
    };
    (void)wait_talk_events(*session, ended + std::chrono::seconds(5), talk_test_final);
    if (!result) result = "no final result within the wait; last partial: \"" + last_partial + "\"";
  }
  std::fprintf(out, "%s\n", result->c_str());
  session->cancel();

  const commands::CmdResult devices = engine.command("audio_devices", nlohmann::json::object());
  const nlohmann::json current = devices && devices->is_object() && devices->contains("current")
                                     ? (*devices)["current"]
                                     : nlohmann::json();
  auto field = [&](const char* key) {
    return current.is_object() && current.contains(key) ? current[key].dump() : std::string("null");
  };
  const std::string output =
      current.is_object() && current.contains("output") && current["output"].is_string()
          ? current["output"].get<std::string>()
          : std::string();
  std::fprintf(out, "engine streams after talking: output \"%s\", input %s, input_error %s\n", output.c_str(),
               field("input").c_str(), field("input_error").c_str());
  std::fflush(out);
  return 0;
}

int run_talk_live(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) {
    std::fprintf(stderr, "tembrix: --talk-live takes a number of seconds, 0 or more\n");
    return 2;
  }
  std::shared_ptr<engine::Engine> engine = setup::new_engine(48000);
  plugins::install_for_app(*engine);
  // The check listens only: the output plays silence meanwhile, so nothing the engine would
  // send to the speakers reaches the microphone.
  engine->shared().silent.store(true);
  return cli_talk_live(*engine, seconds, speech::microphone());
}

int cli_talk_file(const std::vector<std::string>& paths) {
  permission_line(stdout);
  if (auto reason = speech::unavailable_reason()) {
    std::printf("on-device recognition: unavailable (%s)\n", reason->c_str());
    return 2;
  }
  std::printf("on-device recognition: available\n");
  const std::vector<std::string> words = expected_words(speech::talk_file_words());
  int status = 0;
  for (const std::string& path : paths) {
    if (path.find('\0') != std::string::npos) continue;
    std::printf("%s\n", path.c_str());
    auto heard = speech::recognise_file(path, words);
    if (!heard) {
      std::printf("  failed:  %s\n", heard.error().c_str());
      status = 1;
      std::fflush(stdout);
      continue;
    }
    std::printf("  heard:   %s\n  request: %s\n", heard->c_str(), speech::normalize_request(*heard).c_str());
    const Streamed live = streamed(path, words);
    std::printf("  live:    %s \"%s\"   last partial \"%s\"\n", live.ok ? "final" : "failed",
                live.text.c_str(), live.partial.c_str());
    std::fflush(stdout);
  }
  return status;
}

}  // namespace app::main
