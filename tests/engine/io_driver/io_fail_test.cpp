/*
 * Pins the exact sentences shown when an audio device cannot be opened or a driver is unknown. For
 * outputs, friendly looks for known phrases in the raw error, picks a sentence with advice and
 * adds the raw text in brackets; friendly_input does the same job for microphones with fewer
 * cases. The remaining helpers wrap a text in a fixed prefix or suffix. Any change of wording has
 * to be made here too.
 */
#include "engine/io_driver/io_fail.h"

#include <gtest/gtest.h>

namespace {

// One raw error and device name with the full sentence expected; an empty name stands for a device
// whose name is not known.
struct FriendlyCase {
  const char* raw;
  const char* name;
  const char* expected;
};

// Order matters when a text fits two sentences: "port not found, access denied" is reported as not
// available, so that check comes before the one for refused access. Matching ignores case, and
// "access" without "denied" falls through to the general sentence.
TEST(DeviceErrorTexts, OutputSentencesByFirstMatchingWord) {
  const FriendlyCase cases[] = {
      {"Device In Use", "Scarlett",
       "Scarlett is in use by another program. Close that program, or choose another output in the Audio "
       "settings. (Device In Use)"},
      {"code 0x8889000A", "X",
       "X is in use by another program. Close that program, or choose another output in the Audio settings. "
       "(code 0x8889000A)"},
      {"The requested device is no longer available. For example, it has been unplugged.", "",
       "The audio device is not available: it may be unplugged, turned off or disabled. (The requested "
       "device is no "
       "longer available. For example, it has been unplugged.)"},
      {"port not found, access denied", "Studio",
       "Studio is not available: it may be unplugged, turned off or disabled. (port not found, access "
       "denied)"},
      {"handle Invalidated", "Studio",
       "Studio is not available: it may be unplugged, turned off or disabled. (handle Invalidated)"},
      {"The requested stream type is not supported by the device.", "Studio",
       "Studio would not open in a format Tembrix can use. Choose another output, or set its format to 48000 "
       "Hz in "
       "the system's sound settings. (The requested stream type is not supported by the device.)"},
      {"UNSUPPORTED rate", "Studio",
       "Studio would not open in a format Tembrix can use. Choose another output, or set its format to 48000 "
       "Hz in "
       "the system's sound settings. (UNSUPPORTED rate)"},
      {"Access is Denied", "Studio",
       "The system refused access to Studio: check the privacy settings. (Access is Denied)"},
      {"access granted", "Studio", "Studio could not be opened. (access granted)"},
      {"cannot open output: boom", "", "The audio device could not be opened. (cannot open output: boom)"},
  };
  for (const auto& c : cases) EXPECT_EQ(io_driver::io_fail::friendly(c.raw, c.name), c.expected) << c.raw;
}

TEST(DeviceErrorTexts, InputSentences) {
  // The privacy sentence leaves out both the rate and the raw error, unlike the general one below.
  EXPECT_EQ(io_driver::io_fail::friendly_input("ACCESS DENIED", "Mic", 48000),
            "The microphone Mic is blocked by the system's privacy settings: allow apps to use the "
            "microphone, then "
            "press Try again.");
  EXPECT_EQ(
      io_driver::io_fail::friendly_input("The requested stream type is not supported by the device.", "Mic",
                                         44100),
      "input unavailable: Mic would not open at 44100 Hz (The requested stream type is not supported by the "
      "device.)");
  // The name is inserted as given, so an empty one leaves two spaces; friendly would write "The
  // audio device" instead.
  EXPECT_EQ(io_driver::io_fail::friendly_input("x", "", 96000),
            "input unavailable:  would not open at 96000 Hz (x)");
}

TEST(DeviceErrorTexts, FixedTexts) {
  // The ids are joined in the order given, and the result is the same sentence that open_host
  // returns for an unknown driver.
  EXPECT_EQ(io_driver::io_fail::unknown_driver("coreaudio", {"alsa", "null"}),
            "unknown audio driver type 'coreaudio' (this build has: alsa, null)");
  EXPECT_EQ(io_driver::io_fail::input_unavailable("boom"), "input unavailable: boom");
  // The argument is a finished sentence, such as one from friendly, and the suffix goes after its
  // bracketed raw error.
  EXPECT_EQ(io_driver::io_fail::kept_previous("Studio could not be opened. (x)"),
            "Studio could not be opened. (x); kept the previous device");
  // A text with this prefix may itself be passed to friendly, as in the last output case, where
  // the prefix matches no known phrase.
  EXPECT_EQ(io_driver::io_fail::cannot_open_output("e"), "cannot open output: e");
  EXPECT_EQ(io_driver::io_fail::cannot_start_output("e"), "cannot start output: e");
  EXPECT_EQ(io_driver::io_fail::k_no_output_device,
            "No audio output device was found. Plug in headphones or speakers, or turn one on in the "
            "system's sound "
            "settings, then press Try again.");
  EXPECT_EQ(
      io_driver::io_fail::k_no_control_panel,
      "this audio driver has no control panel of its own; set the device up in the system's sound settings");
}

}  // namespace
