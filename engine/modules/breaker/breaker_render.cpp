#include "engine/modules/breaker/breaker_render.h"

namespace commands::breaker {

std::unique_ptr<dsp::breaker::sampler::Breaker> fresh_breaker(const std::optional<std::string>& state,
                                                              const dsp::ParamMap& params, double rate) {
  auto device = std::make_unique<dsp::breaker::sampler::Breaker>();
  device->prepare(float(rate), 512);
  device->set_state(state);
  device->set_params(params);  // merges over the defaults and applies the kit-level values
  return device;
}

}  // namespace commands::breaker
