#pragma once
// The parameter tables of the built-in devices, one static array per registry table, rows
// in table order (the row index is what the realtime single-parameter path uses). Each
// family defines its tables in its own folder (<family>/param_tables.cpp).
// The registry (engine/dsp/registry.h) is the usual way in; devices read their own table.

#include "engine/dsp/param_spec.h"

namespace dsp::tables {

extern const ParamSpec eq_params[244];
extern const ParamSpec compressor_params[10];
extern const ParamSpec gate_params[5];
extern const ParamSpec deesser_params[3];
extern const ParamSpec saturator_params[10];
extern const ParamSpec limiter_params[3];
extern const ParamSpec delay_params[14];
extern const ParamSpec reverb_params[14];
extern const ParamSpec amp_params[8];
extern const ParamSpec tonecast_params[10];
extern const ParamSpec multiband_params[13];
extern const ParamSpec imager_params[3];
extern const ParamSpec transient_params[2];
extern const ParamSpec chorus_params[5];
extern const ParamSpec tune_params[37];
extern const ParamSpec fet_params[7];
extern const ParamSpec opto_params[5];
extern const ParamSpec buscomp_params[8];
extern const ParamSpec clipper_params[5];
extern const ParamSpec utility_params[4];
extern const ParamSpec tubeeq_params[10];
extern const ParamSpec retro_params[14];
extern const ParamSpec bassenh_params[4];
extern const ParamSpec voice_params[13];
extern const ParamSpec resonance_params[11];
extern const ParamSpec rider_params[6];
extern const ParamSpec halftime_params[7];
extern const ParamSpec vocoder_params[28];
extern const ParamSpec phaser_params[8];
extern const ParamSpec flanger_params[8];
extern const ParamSpec tremolo_params[7];
extern const ParamSpec shimmer_params[10];
extern const ParamSpec ott_params[5];
extern const ParamSpec distortion_params[12];
extern const ParamSpec shifter_params[5];
extern const ParamSpec gater_params[5];
extern const ParamSpec autowah_params[8];
extern const ParamSpec pump_params[6];
extern const ParamSpec current_params[27];
extern const ParamSpec synth_params[8];
extern const ParamSpec drums_params[12];
extern const ParamSpec breaker_params[16];
extern const ParamSpec chop_params[30];
extern const ParamSpec sampled_params[12];
extern const ParamSpec click_params[5];
extern const ParamSpec tide_params[501];
extern const ParamSpec videz_params[195];

}  // namespace dsp::tables
