/*
 * Lists the RtAudio drivers with the null driver last, and opens a host by id: the null id is
 * handled here, others go to RtAudio.
 */
#include "engine/io_driver/platform_hosts.h"

#include "engine/io_driver/null_host.h"

namespace io_driver {

std::vector<Driver> platform_drivers() {
  std::vector<Driver> out = rtaudio_drivers();
  out.push_back(Driver{k_null_driver_id, "Null (no sound card)"});
  return out;
}

util::Result<std::unique_ptr<Host>> open_platform_host(const Driver& driver) {
  if (driver.id == k_null_driver_id) return make_null_host();
  return open_rtaudio_host(driver);
}

}  // namespace io_driver
