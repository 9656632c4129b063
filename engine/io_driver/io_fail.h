#pragma once
// Device failures as sentences a user can act on: they name the device, say what to do
// and keep the device layer's own text in parentheses for support. The wording is part of
// the interface (the audio settings show it, the assistant reads it).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace io_driver::io_fail {

// The sentence for an output failure; an empty name reads "The audio device".
std::string friendly(std::string_view raw, std::string_view device_name);

// The sentence for an input failure at `sample_rate` Hz.
std::string friendly_input(std::string_view raw, std::string_view device_name, std::uint32_t sample_rate);

// Fixed texts of the io side.
inline constexpr std::string_view k_no_output_device =
    "No audio output device was found. Plug in headphones or speakers, or turn one on in the system's sound "
    "settings, then press Try again.";
inline constexpr std::string_view k_no_control_panel =
    "this audio driver has no control panel of its own; set the device up in the system's sound settings";

// "unknown audio driver type '<id>' (this build has: <ids>)"
std::string unknown_driver(std::string_view id, const std::vector<std::string_view>& ids);
// "input unavailable: <error>"
std::string input_unavailable(std::string_view error);
// "<error>; kept the previous device"
std::string kept_previous(std::string_view error);
// "cannot open output: <error>" and "cannot start output: <error>"
std::string cannot_open_output(std::string_view error);
std::string cannot_start_output(std::string_view error);

}  // namespace io_driver::io_fail
