/*
 * An exact string match picks which concrete device to allocate on the heap; the caller owns the
 * result and must test for null.
 */
#include "engine/dsp/color/factory.h"

#include "engine/dsp/color/bassenh.h"
#include "engine/dsp/color/retro.h"
#include "engine/dsp/color/tubeeq.h"

namespace dsp::color {

std::unique_ptr<Processor> create(std::string_view type) {
  if (type == "bassenh") return std::make_unique<bassenh::BassEnh>();
  if (type == "tubeeq") return std::make_unique<tubeeq::TubeEq>();
  if (type == "retro") return std::make_unique<retro::Retro>();
  return nullptr;
}

}  // namespace dsp::color
