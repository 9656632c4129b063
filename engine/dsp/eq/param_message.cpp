/*
 * Builds the error text from fixed strings, so the list of valid names has to be kept in step by
 * hand.
 */
#include "engine/dsp/eq/param_message.h"

namespace dsp::eq {

std::string bad_param_message(std::string_view name) {
  std::string text = "'eq' has no parameter '";
  text += name;
  text +=
      "'. Valid: output_db, auto_gain, scale, solo_band, and for each band b1\u2026b24: bN_on, bN_type, "
      "bN_freq, bN_gain, bN_q, bN_slope, bN_place, bN_dyn_thresh, bN_dyn_range, bN_bypass (see fx_params)";
  return text;
}

}  // namespace dsp::eq
