#pragma once
// A scanned plugin as the plugin host lists it.

#include <cstdint>
#include <string>

namespace host {

struct PluginInfo {
  std::string uid;
  std::string name;
  std::string vendor;
  std::string format;
  std::string category;
  bool is_instrument = false;
  std::uint32_t num_inputs = 0;
  std::uint32_t num_outputs = 0;
  std::string path;
  std::string version;
};

}  // namespace host
