/*
 * Answers which audio drivers exist, which one to use by default, and what their devices can do,
 * as JSON for the commands above. The catalogue comes from platform_drivers, and a driver id is
 * resolved to an entry by find before open_host opens its host. list walks a host's devices once
 * per direction and builds each record with device_json, leaving out devices that cannot be
 * described instead of failing the whole list.
 */
#include "engine/io_driver/driver.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/io_driver/io_fail.h"
#include "engine/io_driver/platform_hosts.h"

namespace io_driver {
namespace {

constexpr std::array<std::uint32_t, 8> k_buffer_table{32, 64, 128, 256, 512, 1024, 2048, 4096};
constexpr std::array<std::uint32_t, 6> k_standard_rates{44100, 48000, 88200, 96000, 176400, 192000};

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A failed enumeration gives an empty array, so the caller cannot tell it from a host without
// devices.
nlohmann::json records(const Host& host, Direction direction) {
  nlohmann::json out = nlohmann::json::array();
  auto devices = host.devices();
  if (!devices) return out;
  for (const auto& device : *devices) {
    auto ranges = device->supported_ranges(direction);
    // A device without configurations for this direction is left out, so an output-only device
    // does not show among the inputs.
    if (!ranges || ranges->empty()) continue;
    if (auto record = device_json(*device, direction == Direction::input)) out.push_back(std::move(*record));
  }
  return out;
}

}  // namespace

std::vector<Driver> drivers() { return platform_drivers(); }

// Opens the hosts in catalogue order and stops at the first with a default output. The returned
// view outlives the vector it was read from, so a Driver's id must refer to text that lives longer
// than the catalogue copy.
std::string_view default_driver_id() {
  for (const Driver& d : drivers()) {
    auto host = open_platform_host(d);
    if (host && (*host)->default_output()) return d.id;
  }
  return "null";
}

std::optional<Driver> find(std::string_view id) {
  for (const Driver& d : drivers())
    if (ascii_iequal(d.id, id)) return d;
  return std::nullopt;
}

nlohmann::json driver_json(const Driver& driver) {
  const bool asio = driver.id == "asio";
  std::string note;
  if (asio) {
    note =
        "Your interface's own driver. One device handles input and output; most drivers set the buffer size "
        "in their control panel.";
  } else if (driver.id == "wasapi") {
    note =
        "Shared mode: Windows mixes Tembrix with other apps and may use its own period, so the buffer size "
        "is a "
        "request. For the lowest latency use your interface's ASIO driver.";
  }
  return nlohmann::json{{"id", std::string(driver.id)},
                        {"name", std::string(driver.name)},
                        {"note", note},
                        {"control_panel", asio},
                        {"one_device", asio}};
}

std::vector<std::uint32_t> buffer_sizes(const std::optional<BufferRange>& range) {
  std::vector<std::uint32_t> all(k_buffer_table.begin(), k_buffer_table.end());
  // An absent or inconsistent range, or one whose upper bound is 1048576 frames or more, tells
  // nothing useful about the device, so the whole table is offered.
  if (!range || range->min == 0 || range->max < range->min || range->max >= (1u << 20)) return all;
  std::vector<std::uint32_t> out;
  for (std::uint32_t s : k_buffer_table)
    if (range->min <= s && s <= range->max) out.push_back(s);
  // Keeps the list from being empty: a range of 100 to 600 gives 128, 256 and 512, but a fixed
  // size of 480 matches no table entry and gives 480 itself.
  if (out.empty()) out.push_back(range->min);
  return out;
}

std::optional<nlohmann::json> device_json(const Device& device, bool is_input) {
  const Direction direction = is_input ? Direction::input : Direction::output;
  auto name = device.name();
  if (!name) return std::nullopt;
  auto config = device.default_config(direction);
  if (!config) return std::nullopt;
  auto ranges = device.supported_ranges(direction);
  if (!ranges) return std::nullopt;

  // Ranges often overlap or repeat for other formats and channel counts: 44100-48000 and
  // 48000-96000 would list 48000 twice. Sorting comes first because std::unique removes only
  // neighbouring duplicates. The list stays empty when no standard rate lies inside a range.
  std::vector<std::uint32_t> rates;
  for (const ConfigRange& r : *ranges)
    for (std::uint32_t rate : k_standard_rates)
      if (r.min_rate <= rate && rate <= r.max_rate) rates.push_back(rate);
  std::sort(rates.begin(), rates.end());
  rates.erase(std::unique(rates.begin(), rates.end()), rates.end());

  return nlohmann::json{{"name", *name},
                        {"channels", config->channels},
                        {"sample_rates", rates},
                        {"buffer_sizes", buffer_sizes(config->buffer)},
                        {"sample_format", std::string(format_name(config->format))}};
}

std::pair<nlohmann::json, nlohmann::json> list(const Host& host, std::string_view driver_id,
                                               std::string_view device_name) {
  nlohmann::json outputs = records(host, Direction::output);
  nlohmann::json inputs = records(host, Direction::input);
  // With this driver one device serves both directions, so only the input record named like the
  // chosen device is kept; if none matches, the inputs are empty.
  if (driver_id == "asio") {
    nlohmann::json kept = nlohmann::json::array();
    for (auto& record : inputs) {
      const auto it = record.find("name");
      if (it != record.end() && it->is_string() && it->get<std::string>() == device_name)
        kept.push_back(std::move(record));
    }
    inputs = std::move(kept);
  }
  return {std::move(inputs), std::move(outputs)};
}

util::Result<std::unique_ptr<Host>> open_host(std::string_view driver_id) {
  auto driver = find(driver_id);
  if (!driver) {
    // The error names the ids that would have been accepted.
    std::vector<std::string_view> ids;
    for (const Driver& d : drivers()) ids.push_back(d.id);
    return util::fail(io_driver::io_fail::unknown_driver(driver_id, ids));
  }
  return open_platform_host(*driver);
}

}  // namespace io_driver
