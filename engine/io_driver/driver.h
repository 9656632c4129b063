#pragma once
// The audio driver catalogue and the device records the io thread answers with. Nothing
// here keeps state: every call asks the platform afresh, so a device plugged in or out
// shows on the next call. Any thread; platform queries block until the platform answers.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/io_driver/host.h"

namespace io_driver {

struct Driver {
  std::string_view id;    // lowercase, used in requests and settings
  std::string_view name;  // shown to the user
};

// The drivers this build has compiled in and can use now, in the platform's order of
// preference; the null driver, which needs no sound card, is always the last.
std::vector<Driver> drivers();

// The driver used when none was chosen: the first of the catalogue whose host has a
// default output device, else the null driver, so that the engine runs without a sound card.
std::string_view default_driver_id();

// The first driver whose id equals `id` with ASCII case ignored.
std::optional<Driver> find(std::string_view id);

// The driver record: {"control_panel", "id", "name", "note", "one_device"}.
nlohmann::json driver_json(const Driver& driver);

// Buffer sizes worth offering for a platform buffer-size range (none: not specified).
std::vector<std::uint32_t> buffer_sizes(const std::optional<BufferRange>& range);

// The device record of one direction, or nothing when the device cannot be described.
std::optional<nlohmann::json> device_json(const Device& device, bool is_input);

// The device lists (inputs, outputs) of a host, as JSON arrays of device records.
// `driver_id` is the id as the request spelled it; with exactly "asio" the inputs are
// narrowed to `device_name`.
std::pair<nlohmann::json, nlohmann::json> list(const Host& host, std::string_view driver_id,
                                               std::string_view device_name);

}  // namespace io_driver
