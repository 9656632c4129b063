/*
 * Renders the song's stems in parallel and hands them over only as a full set. Six jobs give ten
 * stems, because the drum job makes five at once; these wait in a local struct and are moved into
 * their slots after the threads are joined.
 */
#include "headless/demo/stems.h"

#include <functional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "headless/demo/drums.h"
#include "headless/demo/strings.h"
#include "headless/demo/voice.h"

namespace app::demo {

util::Result<SongStems> render_stems(std::size_t n) {
  SongStems out;
  DrumStems drums;
  // The jobs share nothing mutable: each writes only its own stems and owns its generators,
  // so the result does not depend on scheduling.
  const std::vector<std::function<void()>> jobs = {
      [&] { drums = synth_drums(n); },
      [&] { out[bass_di] = synth_bass(n); },
      [&] { out[gtr_l] = synth_guitar_left(n); },
      [&] { out[gtr_r] = synth_guitar_right(n); },
      [&] {
        out[bv1] = synth_oohs(n, {72, 72, 72, 71}, 12, 22, 201);
      },
      [&] {
        out[bv2] = synth_oohs(n, {64, 65, 64, 62}, 14, 20, 301);
      },
  };
  std::vector<std::thread> workers;
  workers.reserve(jobs.size());
  std::string failed;
  for (const auto& job : jobs) {
    try {
      workers.emplace_back(job);
    } catch (const std::system_error& e) {
      failed = e.what();
      break;
    }
  }
  // Threads already started are joined even after a failed start: they write to locals of this
  // function through references, and destroying a joinable thread would end the program.
  for (std::thread& w : workers) w.join();
  if (!failed.empty())
    return util::fail("could not start a thread to render the demo stems (" + failed + ")");
  out[kick] = std::move(drums.kick);
  out[snare] = std::move(drums.snare);
  out[hats] = std::move(drums.hats);
  out[oh_left] = std::move(drums.overheads_left);
  out[oh_right] = std::move(drums.overheads_right);
  return out;
}

}  // namespace app::demo
