/*
 * Turns a stored capture into a runnable network: it decodes the weights, lets the class for the
 * architecture build itself, then runs silence through it. The settled state is cloned for later
 * resets, and one more silent sample measures the resting output.
 */
#include "engine/nam/net.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <vector>

#include "engine/nam/capture.h"
#include "engine/nam/linear.h"
#include "engine/nam/lstm.h"
#include "engine/nam/wavenet.h"
#include "engine/util/quote.h"

namespace tonecast::nam {

util::Result<Net> Net::build(const Capture& capture) {
  const auto weights = capture.decode_weights();
  if (!weights) return util::fail("the capture's weights are damaged");
  // Parsing with exceptions off yields a discarded value for bad text instead of throwing.
  const nlohmann::json config = nlohmann::json::parse(capture.config, nullptr, false);
  util::Result<std::unique_ptr<Network>> kind = util::fail("");
  if (capture.architecture == "WaveNet")
    kind = WaveNet::build(config, *weights);
  else if (capture.architecture == "LSTM")
    kind = Lstm::build(config, *weights);
  else if (capture.architecture == "Linear")
    kind = Linear::build(config, *weights);
  else if (capture.architecture == "ConvNet")
    return util::fail(
        "this is a NAM ConvNet capture; Tonecast plays WaveNet, LSTM and Linear captures (nearly every "
        "capture is "
        "a WaveNet)");
  else
    return util::fail("this capture's architecture (" + util::quoted_part(capture.architecture) +
                      ") is not one Tonecast can play yet");
  if (!kind) return util::fail(kind.error());

  Net net;
  net.network = std::move(kind.value());
  net.sample_rate = capture.sample_rate;
  // Must precede the warm-up, since an LSTM loads its starting state here.
  net.network->reset();
  std::vector<float> silence(1024, 0.0f);
  for (std::size_t left = net.network->warm_up(capture.sample_rate); left > 0;) {
    const std::size_t n = std::min(left, silence.size());
    net.network->process(silence.data(), silence.data(), n);
    // The output overwrote the input buffer, so it is cleared before the next block.
    std::fill_n(silence.begin(), n, 0.0f);
    left -= n;
  }
  net.settled = net.network->clone();
  // Ticks a throwaway clone, because running the settled copy would advance its state.
  const float rest = net.settled->clone()->tick(0.0f);
  net.rest = std::isfinite(rest) ? rest : 0.0f;
  return net;
}

}  // namespace tonecast::nam
