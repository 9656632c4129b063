#pragma once
// The equaliser's answer to a parameter name it does not have.

#include <string>
#include <string_view>

namespace dsp::eq {

// Names the parameter as given and lists the global and the per-band parameters.
std::string bad_param_message(std::string_view name);

}  // namespace dsp::eq
