#pragma once
// The Current chord device's demo: Current with a chord set on the keys track, optionally a
// written progression and the arpeggiator, then the device selected. Main thread, start-up.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app::app {
struct App;
}

namespace app::capture {

// What the Current panel shows held open by the demo's words: the set browser and the held pad
// ("idle" holds none, else the first unsigned number, else pad 0).
struct CurrentDemoView {
  bool browser = false;
  std::optional<std::uint64_t> held_pad;
};
CurrentDemoView current_demo_view(const std::vector<std::string>& words);

// The chord set the words name (the first word of at least 3 characters the chord-set library
// knows), else "Neo-Soul".
std::string current_demo_set(const std::vector<std::string>& words);

// Words: a chord-set name, "write", "arp", "browser", "idle", a pad number. Failed commands are
// printed as "tembrix: demo <command>: <error>" and the next step runs.
void current_demo(::app::app::App& app, const std::vector<std::string>& words, bool floating);

}  // namespace app::capture
