#include "engine/takes/comp_compile.h"

#include "engine/takes/comp.h"

namespace takes::plan {

std::shared_ptr<const PComp> compile(const model::Clip& clip, double sample_rate) {
  (void)clip;
  (void)sample_rate;
  return nullptr;
}

bool has_unflattened_takes(const model::Clip& clip) {
  (void)clip;
  return false;
}

}  // namespace takes::plan
