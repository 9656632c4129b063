#pragma once
// Parameter values of a device by name. Kept apart from the device interface so that the
// project document can name it without depending on the processing code.

#include <functional>
#include <map>
#include <string>

namespace dsp {

// Ordered by the names' bytes; values are 64-bit floats (a switch holds 0 or 1, a choice
// the index of its choice). Transparent comparison lets callers look up by string_view.
using ParamMap = std::map<std::string, double, std::less<>>;

}  // namespace dsp
