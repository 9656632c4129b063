/*
 * Converts decibels to linear gain and builds the trackless starting plan.
 */
#include "engine/graph/plan.h"

#include <cmath>

#include "engine/tempo/tempo_map.h"

namespace graph {

float db_to_gain(double db) noexcept {
  // The negated comparison also sends NaN to silence; -20 dB gives 0.1, -60 dB exactly 0.
  if (!(db > -60.0)) return 0.0f;
  return static_cast<float>(std::pow(10.0, db / 20.0));
}

std::shared_ptr<const Plan> Plan::empty(float rate) {
  auto plan = std::make_shared<Plan>();
  plan->rate = rate;
  plan->pdc = pdc::PlanPdc::empty(rate);
  plan->master_rt = std::make_shared<TrackRt>();
  plan->tempo = std::make_shared<tempo::TempoMap>(120.0, 4, 4);
  return plan;
}

}  // namespace graph
