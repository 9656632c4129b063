#pragma once
// Hosted plugins' state bytes as the project stores them: the device framework's base64.

#include "engine/dsp/base64.h"

namespace engine {

using dsp::base64_decode;
using dsp::base64_encode;

}  // namespace engine
