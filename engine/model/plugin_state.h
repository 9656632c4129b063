#pragma once
// Writing a device's state text into the document.

#include <string_view>

namespace model {

struct Project;

// Every device record with `device_id` among the tracks' instruments and chains and the
// master chain gets `text` as its state (an empty text is stored as an empty text).
void set_plugin_state(Project& project, std::string_view device_id, std::string_view text);

}  // namespace model
