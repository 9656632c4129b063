#pragma once
// Internal to the driver layer: which hosts this build has and how each is opened.

#include <memory>
#include <vector>

#include "engine/io_driver/driver.h"

namespace io_driver {

std::vector<Driver> platform_drivers();
util::Result<std::unique_ptr<Host>> open_platform_host(const Driver& driver);

// RtAudio's side (rtaudio_host.cpp): the compiled-in APIs that can be used now.
std::vector<Driver> rtaudio_drivers();
util::Result<std::unique_ptr<Host>> open_rtaudio_host(const Driver& driver);

}  // namespace io_driver
