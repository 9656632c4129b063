#include "engine/assistant/prompt.h"

namespace assistant {

namespace {

// system_prompt.md as it stands in the source tree.
constexpr unsigned char k_text[] = {
#include "assistant/system_prompt.inc"
};

}  // namespace

const std::string& system_prompt() {
  static const std::string text(reinterpret_cast<const char*>(k_text), sizeof k_text);
  return text;
}

}  // namespace assistant
