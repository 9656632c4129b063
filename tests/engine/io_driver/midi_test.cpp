/*
 * Checks how raw port names are shortened for display, and that listing and opening MIDI ports
 * fail with plain errors where nothing suitable exists. Listings are accepted whether empty or
 * not, since the machine may have ports of its own. The JACK server variable is changed for one
 * test and put back at its end.
 */
#include "engine/io_driver/midi.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The address goes only when it is complete: "Odd 12:" has no digits after the colon and ":3" none
// before it, so both stay.
TEST(Midi, DisplayNamesDropTheSequencerAddress) {
  const std::pair<const char*, const char*> cases[] = {
      {"Midi Through:Midi Through Port-0 14:0", "Midi Through:Midi Through Port-0"},
      {"Keys:Keys MIDI 1 24:0", "Keys:Keys MIDI 1"},
      {"system:midi_capture_1", "system:midi_capture_1"},
      {"Odd 12:", "Odd 12:"},
      {":3", ":3"},
      {"", ""},
  };
  for (const auto& [raw, shown] : cases) EXPECT_EQ(io_driver::midi_display_name(raw), shown) << raw;
}

TEST(Midi, WithoutASequencerThereAreNoSourcesAndNoCrash) {
  // Point JACK at a server that cannot exist, so that its backend is never used here.
  const char* old = std::getenv("JACK_DEFAULT_SERVER");
  // Copied because setenv may invalidate the pointer that getenv returned.
  const std::string saved = old ? old : "";
  setenv("JACK_DEFAULT_SERVER", "tembrix-no-such-server", 1);
  const auto sources = io_driver::midi_sources("tembrix-probe").value_or(std::vector<std::string>{});
  for (const auto& s : sources) EXPECT_FALSE(s.empty());
  auto input = io_driver::MidiInput::open("No such keyboard", 0, "tembrix", "tembrix-in",
                                          [](const unsigned char*, std::size_t) {});
  ASSERT_FALSE(input.ok());
  EXPECT_EQ(input.error(), "the MIDI source No such keyboard is not available");
  for (const auto& d : io_driver::midi_destinations("tembrix-kontrol").value_or(std::vector<std::string>{}))
    EXPECT_FALSE(d.empty());
  auto output = io_driver::MidiOutput::open("No such keyboard", 0, "tembrix-kontrol", "tembrix-kontrol");
  ASSERT_FALSE(output.ok());
  EXPECT_EQ(output.error(), "the MIDI destination No such keyboard is not available");
  if (old)
    setenv("JACK_DEFAULT_SERVER", saved.c_str(), 1);
  else
    unsetenv("JACK_DEFAULT_SERVER");
}

}  // namespace
