// Amp captures (.nam) are shared by the thousand: any bytes are read as a capture or refused
// with a reason, and a capture that reads builds its network, or is refused, and plays a block.
#include <array>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "engine/nam/capture.h"
#include "engine/nam/net.h"
#include "fuzz/entries.h"

namespace fuzz {

void nam_reader(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto capture = tonecast::nam::Capture::parse(text, "fuzz.nam");
  if (!capture) {
    if (capture.error().empty()) std::abort();  // a refusal says why
    return;
  }
  auto net = tonecast::nam::Net::build(*capture);
  if (!net) {
    if (net.error().empty()) std::abort();
    return;
  }
  std::array<float, 64> block{};
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = 0.5f * std::sin(0.1f * static_cast<float>(i));
  net->network->process(block.data(), block.data(), block.size());
}

}  // namespace fuzz
