// The parameter rows of Breaker. Names, units, ranges and defaults are the devices' vocabulary
// (commands, presets and automation address rows by name, the realtime path by index); the
// help texts are what people and the command catalogue read.

#include "engine/dsp/param_tables.h"

namespace dsp::tables {

constinit const ParamSpec breaker_params[16] = {
    {"level_db", -36, 6, -3, "dB", "kit output level"},
    {"glue", 0, 1, 0, "", "glue compressor on the whole kit: 0 off, 0.3 gentle, 0.7 squashed"},
    {"room", 0, 1, 0, "",
     "room send return: how much of the kit is heard in a small room (each pad's `room` sets its share)"},
    {"room_size", 0, 1, 0.35, "", "size of the room"},
    {"room_decay_s", 0.2, 4, 0.8, "s", "room decay time"},
    {"humanize_ms", 0, 20, 0, "ms", "random lateness per hit, 0 = off. 2-6 ms loosens a programmed beat"},
    {"humanize_vel", 0, 1, 0, "", "random velocity per hit (1 = up to +-24), 0 = off"},
    {"layer_xfade", 0, 32, 0, "vel",
     "crossfade width between velocity layers in velocity steps; 0 = hard switch"},
    {"polyphony", 4, 64, 32, "voices", "voices before the quietest one is stolen (it fades, never clicks)"},
    {"rr_mode", 0, 1, 0, "enum", "round robins: 0 cycle in order, 1 random (never the same twice in a row)"},
    {"bus_low_db", -12, 12, 0, "dB", "kit bus EQ: low shelf at 90 Hz (weight)"},
    {"bus_mid_db", -12, 12, 0, "dB", "kit bus EQ: bell at 450 Hz (cut for less box, add for wood)"},
    {"bus_presence_db", -12, 12, 0, "dB", "kit bus EQ: bell at 3.5 kHz (attack and snap)"},
    {"bus_air_db", -12, 12, 0, "dB", "kit bus EQ: high shelf at 10 kHz (air, cymbal shine)"},
    {"parallel", 0, 1, 0, "",
     "parallel compression: a hard-squashed copy of the kit mixed under it (sustain, density, excitement)"},
    {"bus_drive", 0, 1, 0, "",
     "kit bus saturation/clipper, 4x oversampled: rounds off the peaks so the kit sits denser at the same "
     "loudness"},
};

}  // namespace dsp::tables
