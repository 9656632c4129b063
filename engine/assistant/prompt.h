#pragma once
// The fixed system text sent with every model call of the assistant.

#include <string>

namespace assistant {

const std::string& system_prompt();

}  // namespace assistant
