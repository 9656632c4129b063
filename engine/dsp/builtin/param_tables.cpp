// The parameter rows of the compressor, gate, de-esser and limiter. Names, units, ranges and
// defaults are the devices' vocabulary (commands, presets and automation address rows by name,
// the realtime path by index); the help texts are what people and the command catalogue read.

#include "engine/dsp/param_tables.h"

namespace dsp::tables {

constinit const ParamSpec compressor_params[10] = {
    {"threshold_db", -60, 0, -18, "dB", "level above which gain reduction starts"},
    {"ratio", 1, 20, 3, ":1", "compression ratio"},
    {"attack_ms", 0.1, 200, 10, "ms", "attack time"},
    {"release_ms", 10, 2000, 120, "ms", "release time"},
    {"knee_db", 0, 24, 6, "dB", "soft knee width"},
    {"makeup_db", -12, 24, 0, "dB", "make-up gain"},
    {"mix", 0, 1, 1, "", "dry/wet (parallel compression below 1)"},
    {"range_db", 0, 60, 60, "dB",
     "most gain reduction allowed; 60 = no limit. With a sidechain key and a low threshold this is the "
     "ducking depth"},
    {"key_hpf_hz", 20, 2000, 20, "Hz",
     "high-pass on what the detector hears (its own input or the sidechain key); 20 = off"},
    {"key_listen", 0, 1, 0, "bool",
     "hear the detector signal (the filtered key) instead of the compressed audio, for setting the key "
     "filter"},
};

constinit const ParamSpec gate_params[5] = {
    {"threshold_db", -80, 0, -45, "dB", "opens above this level"},
    {"range_db", -80, 0, -40, "dB", "attenuation when closed"},
    {"attack_ms", 0.1, 50, 1, "ms", "opening time"},
    {"hold_ms", 0, 500, 60, "ms", "hold before closing"},
    {"release_ms", 5, 1000, 120, "ms", "closing time"},
};

constinit const ParamSpec deesser_params[3] = {
    {"freq", 2000, 12000, 6000, "Hz", "split frequency"},
    {"threshold_db", -60, 0, -30, "dB", "sibilance threshold"},
    {"amount_db", 0, 24, 8, "dB", "maximum reduction"},
};

constinit const ParamSpec limiter_params[3] = {
    {"gain_db", -12, 24, 0, "dB", "input gain"},
    {"ceiling_db", -12, 0, -1, "dB", "output ceiling"},
    {"release_ms", 10, 1000, 120, "ms", "release time"},
};

}  // namespace dsp::tables
