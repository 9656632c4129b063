#!/usr/bin/env python3
"""Writes engine/dsp/tide/factory_presets.cpp: the Tide factory preset text, embedded.

Every preset starts from the sound family of its category (a few section lines, a tone and a
description stem) and takes its own touches from the words of its name (a table, a filter
move, an effect, a phrase for its description), so related presets share a voice and still
differ. A preset that takes an earlier one's settings and changes a few is written as a
variation of it ("@ <earlier>" and what differs). Run it after editing the families or the
touches, then build: the preset tests render every preset and check that it is audible, finite
and inside full scale, and that no two share a sound. Re-measure the level of every preset whose
sound changed with the tide_preset_levels tool (scripts/tide/measure_levels.cpp) and enter it
in preset_levels.tsv, then run this again.
"""
import os

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "engine", "dsp", "tide", "factory_presets.cpp")
LEVELS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "preset_levels.tsv")


# The presets that play a baked wavetable (user slot 1, choice 160), written out in full: each
# is the resampled sound of its own heavy bass, moved through its table by an LFO or envelope.
BAKED = """\
= Gnash | dubstep | Snarling resampled growl that chews through its table on a 1/8 wobble; sub underneath | bass,growl,wobble,resampled,dubstep | -3.5
tables: Gnash
osc1: pos=0 level=0.8
sub: shape=sine level=0.5
filter1: type=lp24 cutoff=2400 res=0.25 drive=0.3 keytrack=0.3
env1: a=1 d=600 s=0.9 r=90
lfo1: sync=1/8 shape=sine
dist: type=tube drive_db=10 mix=0.6
set: mode=mono voices=1 glide_ms=0 mono_below=140 osc1_table=160
mod: lfo1>osc1_pos=0.8 lfo1>filter1_cutoff=0.2 macro1>filter1_cutoff=0.35 macro2>fx_dist_drive_db=0.4 macro3>fx_delay_mix=0.3 macro4>lfo1_rate=0.3

= Rivet Gun | dubstep | Clanging metallic bass fired in fast 1/16 bursts, like a rivet gun on sheet steel | bass,metallic,rhythmic,resampled,dubstep | -2.4
tables: Rivet_Gun
osc1: pos=0 level=0.8
sub: shape=sine level=0.45
filter1: type=lp12 cutoff=3500 res=0.2 keytrack=0.4
env1: a=0 d=400 s=0.85 r=60
lfo1: sync=1/16 shape=saw_down
dist: type=hard drive_db=8 mix=0.5
set: mode=mono voices=1 mono_below=160 osc1_table=160
mod: lfo1>osc1_pos=0.6 lfo1>filter1_cutoff=0.25 macro1>filter1_cutoff=0.35 macro2>osc1_pos=0.3 macro3>fx_reverb_mix=0.25 macro4>fx_dist_drive_db=0.4

= Furnace | dubstep | Roaring clipped bass that glows brighter as the envelope opens the folded table | bass,roar,distorted,resampled,dubstep | -2.7
tables: Furnace
osc1: pos=0.1 level=0.8
sub: shape=sine level=0.5
filter1: type=lp24 cutoff=1200 res=0.3 drive=0.4 keytrack=0.3
env1: a=2 d=800 s=0.9 r=120
env2: a=0 d=500 s=0.3
dist: type=fuzz drive_db=9 mix=0.5
set: mode=mono voices=1 mono_below=140 osc1_table=160
mod: env2>osc1_pos=0.7 env2>filter1_cutoff=0.35 macro1>filter1_cutoff=0.35 macro2>osc1_pos=0.4 macro3>fx_reverb_mix=0.2 macro4>fx_dist_drive_db=0.4

= Scrap Metal | dubstep | Inharmonic FM scrape: grinding sheet metal that lurches on a triplet LFO | bass,metallic,fm,resampled,dubstep | -0.6
tables: Scrap_Metal
osc1: pos=0 level=0.8
sub: shape=sine level=0.45
filter1: type=bp cutoff=1400 res=0.3 keytrack=0.5
env1: a=1 d=500 s=0.85 r=80
lfo1: sync=1/8 shape=triangle
dist: type=fold drive_db=6 mix=0.4
set: mode=mono voices=1 mono_below=150 osc1_table=160
mod: lfo1>osc1_pos=0.7 lfo1>filter1_cutoff=0.3 macro1>filter1_cutoff=0.35 macro2>fx_dist_drive_db=0.4 macro3>fx_delay_mix=0.3 macro4>lfo1_rate=0.4

= Piston | dubstep | Pumping sync bass: a saturated square that hammers up and down on quarter notes | bass,sync,pump,resampled,dubstep | -3.5
tables: Piston
osc1: pos=0 level=0.8
sub: shape=sine level=0.5
filter1: type=lp24 cutoff=2000 res=0.2 drive=0.2 keytrack=0.3
env1: a=1 d=600 s=0.9 r=90
lfo1: sync=1/4 shape=saw_up
dist: type=tube drive_db=8 mix=0.5
set: mode=mono voices=1 mono_below=140 osc1_table=160
mod: lfo1>osc1_pos=0.9 lfo1>filter1_cutoff=0.2 macro1>filter1_cutoff=0.35 macro2>osc1_pos=0.3 macro3>fx_reverb_mix=0.2 macro4>fx_dist_drive_db=0.4

= Anvil | dubstep | Heavy struck-metal bass: a bright clang on the attack that settles into a dark hum | bass,metallic,impact,resampled,dubstep | -3.0
tables: Anvil
osc1: pos=0 level=0.8
sub: shape=sine level=0.55
filter1: type=lp24 cutoff=900 res=0.2 drive=0.2 keytrack=0.4
env1: a=0 d=900 s=0.7 r=150
env2: a=0 d=350 s=0
dist: type=soft drive_db=6 mix=0.5
set: mode=mono voices=1 mono_below=140 osc1_table=160
mod: env2>osc1_pos=0.8 env2>filter1_cutoff=0.5 macro1>filter1_cutoff=0.35 macro2>env2_decay_ms=0.3 macro3>fx_reverb_mix=0.3 macro4>fx_dist_drive_db=0.4

= Molar | dubstep | Talking u-a-u growl that opens its mouth on every 1/8 wobble; chewy and vocal | bass,vocal,growl,yoy,resampled,dubstep | -3.1
tables: Molar
osc1: pos=0 level=0.8
sub: shape=sine level=0.5
filter1: type=lp24 cutoff=3000 res=0.2 drive=0.2 keytrack=0.3
env1: a=1 d=600 s=0.9 r=90
lfo1: sync=1/8 shape=sine
dist: type=tube drive_db=8 mix=0.5
set: mode=mono voices=1 mono_below=140 osc1_table=160
mod: lfo1>osc1_pos=0.9 macro1>filter1_cutoff=0.35 macro2>lfo1_rate=0.3 macro3>fx_delay_mix=0.3 macro4>fx_dist_drive_db=0.4

= Chatterbox | dubstep | Fast-talking vowel bass: sample-and-hold jumps between folded vowels every 1/16 | bass,vocal,glitch,resampled,dubstep | -1.4
tables: Chatterbox
osc1: pos=0 level=0.8
sub: shape=sine level=0.45
filter1: type=lp12 cutoff=4000 res=0.15 keytrack=0.3
env1: a=1 d=500 s=0.9 r=70
lfo1: sync=1/16 shape=sample_hold
set: mode=mono voices=1 mono_below=150 osc1_table=160
mod: lfo1>osc1_pos=0.8 macro1>filter1_cutoff=0.35 macro2>osc1_pos=0.3 macro3>fx_delay_mix=0.3 macro4>lfo1_rate=0.4

= Hydraulic | dubstep | Comb-swept bass that hisses like a hydraulic press closing on a slow 1/2 cycle | bass,comb,sweep,resampled,dubstep | -4.1
tables: Hydraulic
osc1: pos=0 level=0.8
sub: shape=sine level=0.55
filter1: type=lp24 cutoff=2500 res=0.25 drive=0.2 keytrack=0.3
env1: a=2 d=700 s=0.9 r=120
lfo1: sync=1/2 shape=triangle
set: mode=mono voices=1 mono_below=140 osc1_table=160
mod: lfo1>osc1_pos=0.9 lfo1>filter1_cutoff=0.15 macro1>filter1_cutoff=0.35 macro2>lfo1_rate=0.3 macro3>fx_reverb_mix=0.25 macro4>fx_dist_drive_db=0.3

= Coil | dubstep | Springy resonant bass: phase-distortion whistle that boings on every note | bass,resonant,bouncy,resampled,dubstep | -1.4
tables: Coil
osc1: pos=0 level=0.8
sub: shape=sine level=0.5
filter1: type=lp24 cutoff=1800 res=0.3 keytrack=0.4
env1: a=0 d=500 s=0.85 r=80
env2: a=0 d=260 s=0.1
dist: type=soft drive_db=6 mix=0.4
set: mode=mono voices=1 mono_below=140 osc1_table=160
mod: env2>osc1_pos=0.9 env2>filter1_cutoff=0.3 macro1>filter1_cutoff=0.35 macro2>env2_decay_ms=0.3 macro3>fx_delay_mix=0.3 macro4>fx_dist_drive_db=0.4

= Laser Grid | dubstep | Hard-clipped hollow square bass that zaps through a grid of odd partials on 1/16 steps | bass,laser,square,resampled,dubstep | -5.7
tables: Laser_Grid
osc1: pos=0 level=0.8
sub: shape=sine level=0.45
filter1: type=lp12 cutoff=5000 res=0.1 keytrack=0.3
env1: a=0 d=400 s=0.9 r=60
lfo1: shape=steps sync=1/16 steps=0,0.6,0.2,1,0.4,0.8,0.1,0.7
set: mode=mono voices=1 mono_below=150 osc1_table=160
mod: lfo1>osc1_pos=0.9 macro1>filter1_cutoff=0.35 macro2>osc1_pos=0.3 macro3>fx_delay_mix=0.3 macro4>lfo1_rate=0.4

= Bonesaw | dubstep | Serrated bright saw bass that rips open on a 1/8 saw-down wobble | bass,saw,aggressive,resampled,dubstep | -0.3
tables: Bonesaw
osc1: pos=0 level=0.8
sub: shape=sine level=0.45
filter1: type=lp24 cutoff=3000 res=0.2 drive=0.3 keytrack=0.3
env1: a=1 d=500 s=0.9 r=80
lfo1: sync=1/8 shape=saw_down
dist: type=hard drive_db=6 mix=0.4
set: mode=mono voices=1 mono_below=150 osc1_table=160
mod: lfo1>osc1_pos=0.8 lfo1>filter1_cutoff=0.3 macro1>filter1_cutoff=0.35 macro2>fx_dist_drive_db=0.4 macro3>fx_reverb_mix=0.2 macro4>lfo1_rate=0.4

= Grinder | dubstep | Bit-crushed bass that loses resolution as the envelope closes: gritty and digital | bass,bitcrush,digital,resampled,dubstep | -2.2
tables: Grinder
osc1: pos=0 level=0.8
sub: shape=sine level=0.5
filter1: type=lp24 cutoff=4000 res=0.15 keytrack=0.3
env1: a=1 d=700 s=0.9 r=90
env2: a=0 d=900 s=0.4
set: mode=mono voices=1 mono_below=140 osc1_table=160
mod: env2>osc1_pos=-0.9 macro1>filter1_cutoff=0.35 macro2>osc1_pos=0.4 macro3>fx_delay_mix=0.3 macro4>env2_decay_ms=0.3

= Clatter | dubstep | Restless random-walk bass that rattles through folded partials on smooth random steps | bass,random,texture,resampled,dubstep | -1.8
tables: Clatter
osc1: pos=0 level=0.8
sub: shape=sine level=0.5
filter1: type=lp24 cutoff=2800 res=0.2 keytrack=0.3
env1: a=1 d=500 s=0.9 r=80
lfo1: sync=1/16 shape=smooth_random
set: mode=mono voices=1 mono_below=140 osc1_table=160
mod: lfo1>osc1_pos=0.9 lfo1>filter1_cutoff=0.2 macro1>filter1_cutoff=0.35 macro2>lfo1_rate=0.4 macro3>fx_reverb_mix=0.25 macro4>osc1_pos=0.3

= Maw | dubstep | Cavernous folded growl that yawns open over half a bar; huge and hungry | bass,growl,huge,resampled,dubstep | -3.0
tables: Maw
osc1: pos=0 level=0.8
sub: shape=sine level=0.55
filter1: type=lp24 cutoff=1600 res=0.3 drive=0.3 keytrack=0.3
env1: a=3 d=900 s=0.9 r=150
lfo1: sync=1/2 shape=sine
dist: type=tube drive_db=9 mix=0.5
set: mode=mono voices=1 mono_below=140 osc1_table=160
mod: lfo1>osc1_pos=0.9 lfo1>filter1_cutoff=0.3 macro1>filter1_cutoff=0.35 macro2>lfo1_rate=0.4 macro3>fx_reverb_mix=0.3 macro4>fx_dist_drive_db=0.4
"""


def baked_presets():
    """name -> the preset's lines."""
    out = {}
    for block in BAKED.strip("\n").split("\n\n"):
        lines = block.split("\n")
        out[lines[0][2:].split("|")[0].strip()] = lines
    return out


def calibrated_levels():
    """name -> level_db measured by rendering (see the file's header); empty when absent."""
    levels = {}
    if os.path.exists(LEVELS):
        for line in open(LEVELS):
            if line.startswith("#") or not line.strip():
                continue
            name, level = line.rstrip("\n").split("\t")
            levels[name] = float(level)
    return levels

# The first presets, written out in full.
OPENING = """\
= Sub Sine | bass | Pure sine sub with a soft click; sits under anything | sub,clean,deep,808,simple | -2.2
osc1: table=Basic_Shapes pos=0 phase_rand=0 level=0.9
filter1: type=lp12 cutoff=300 drive=0.15
env1: a=2 d=400 s=0.9 r=140
env2: a=0 d=30 s=0
set: mode=mono glide_ms=40 glide_legato=1 voices=1
mod: env2>pitch=0.08 macro1>filter1_drive=0.6 macro1>filter1_cutoff=0.25 macro2>osc1_pos=0.34 macro4>glide_ms=0.4

= 808 Long | bass | Long 808-style boom: pitch drop, saturated, glides between overlapping notes | 808,trap,sub,boom,hiphop | -2.9
osc1: table=Basic_Shapes pos=0 phase_rand=0 level=0.9
filter1: type=lp12 cutoff=260 drive=0.45
env1: a=0 d=2600 s=0 r=220 dc=0.3
env2: a=0 d=55 s=0 dc=0.7
dist: type=soft drive_db=8 mix=0.6
set: mode=legato glide_ms=70 glide_legato=1 velocity_amp=0.4
mod: env2>pitch=0.2 macro1>filter1_cutoff=0.3 macro1>fx_dist_drive_db=0.4 macro2>env1_decay_ms=-0.35 macro4>env2_decay_ms=0.3

= 808 Punchy | bass | Short, hard 808 with a knock on the front | 808,trap,punch,short,drill | 0.2
@ 808 Long
env1: a=0 d=700 s=0 r=120 dc=0.5
env2: a=0 d=40 s=0 dc=0.8
dist: type=tube drive_db=12 mix=0.8
mod: env2>pitch=0.3
"""

NAMES = {
    "bass": "Sub Sine, 808 Long, 808 Punchy, Reese, Reese Wide, Growl, Wobble, Acid Line, Pluck Bass, Ladder Bass, FM Bass, Square Sub, Rubber Bass, Neuro Bass, Deep House Bass, Distorted Bass, Fretless, Donk, Sync Bass, Tube Sub",
    "lead": "Classic Saw Lead, Square Lead, Sync Lead, Soft Sine Lead, Pluck Lead, Trance Lead, Portamento Lead, Vowel Lead, FM Lead, Distorted Lead, Chiptune Lead, Laser Lead, Detuned Fifths, Whistle",
    "supersaw": "Wide Supersaw, Supersaw Lead, Supersaw Pluck, Supersaw Pad, Hoover, Dark Supersaw, Supersaw Stab, Future Chords",
    "pluck": "Clean Pluck, Moving Pluck, Glass Pluck, Marimba, Kalimba, Pizzicato, Synth Guitar, Koto, Dream Pluck, Hard Pluck, Bell Pluck, Steel Drum",
    "keys": "Electric Piano, Reed Piano, DX Piano, Synth Piano, House Organ, Rock Organ, Pipe Organ, Clav, Toy Piano, Lofi Keys",
    "pad": "Warm Pad, Evolving Pad, Choir Pad, Glass Pad, Dark Pad, PWM Pad, Sweep Pad, Airy Pad, Analog Brass Pad, Ambient Drone Pad, Vowel Pad, Tape Pad, Shimmer Pad, String Machine",
    "strings": "Lush Strings, Staccato Strings, Solo Cello, Tremolo Strings, Synth Strings, Low Strings",
    "brass": "Synth Brass, Brass Section, Soft Horns, Trumpet Lead, Rave Stab, Fat Poly Brass",
    "bell": "FM Bell, Tubular Bell, Music Box, Glockenspiel, Vibraphone, Crystal Bells, Gamelan, Soft Bell",
    "arp": "Arp Pluck, Trance Gate, Sequence Bass, Pulse Arp, Berlin Sequence, Random Arp, Stutter Chords, Acid Sequence",
    "vocal": "Vox Ahh, Talkbox, Vocal Chop, Robot Voice",
    "fx": "Noise Riser, Pitch Riser, Downlifter, Impact, Sub Drop, Laser Zap, Doder, Wind, Reverse Swell, Glitch Burst, Vinyl Crackle, Tension Drone",
    "texture": "Granular Cloud, Metallic Drone, Ocean, Bowed Glass, Radio Static, Deep Space",
    "drums": "Kick Punch, Kick Deep, Kick Hard, Kick 808, Snare Tight, Snare Fat, Snare 909, Rimshot, Clap, Snap, Hat Closed, Hat Open, Hat Pedal, Shaker, Ride, Crash, Tom, Conga, Cowbell, Clave, Zap Perc, Tambourine",
    "huge": "Cathedral Saws, Horizon Pad, Braam, Low Braam, Titan Impact, Rise And Shine, Frozen Choir, Abyss Drone, Glass Cathedral, War Drums Hit, Hyper Stack, Tape Stop Pad",
    "funk": "Squelch Bass, Slap Squelch, Worm Lead, Whistle Glide, Triangle Whine, Talkbox Lead, Wow Box, Wah Clav, Dry Clav, Phase Clav, Stab Organ, Gospel Swell, Horn Stab, Horn Swell, Tremolo Keys, Chop Pad, Slide Sub, Boom Sub, Pocket Snare, Party Clap, Side Stick, Block Bell, Sand Shaker, Mouth Perc",
    "house": "Donk Organ Bass, Classic Organ Bass, Sub And Top, Chord Stab, Filter Loop Chords, Bright House Piano, Digital House Keys, Deep Chord Pad, Dub Chord, Garage Pluck, Round Deep Bass, Tech Stab, Piano Sub Layer, Vocal House Stab, Pumping Pad",
    "electro": "Big Room Lead, Pump Chords, Sync Ripper, PWM Lead, Dirty Mid Bass, Electro Saw Bass, Kick Drop Tone, White Sweep, Dutch Lead, Complextro Bass, Festival Pluck, Square Stack Lead, Screech Lead, Drop Stab, Snare Build Tone",
    "dubstep": "Yoy Bass, Rate Wobble, Growl Machine, Snarl, Metal Screech, Sub Dive, Neuro Comb, Vowel Bass, Riddim Stab, Laser Bass, Wub Sub, Shred Lead, Tear Out, Chest Sub, Alarm Lead, Gnash, Rivet Gun, Furnace, Scrap Metal, Piston, Anvil, Molar, Chatterbox, Hydraulic, Coil, Laser Grid, Bonesaw, Grinder, Clatter, Maw",
    "dnb": "Classic Reese, Stereo Reese, Dark Reese, Neuro Stepper, Foghorn, Jungle Hoover, Rolling Sub, Liquid Pad, Night Atmosphere, Tech Step Bass, Wide Stab Reese, Amen Pad, Growl Roller, Sub Stab, Minimal Blip Bass",
    "drone": "Dark Drone, Bright Drone, Chaos Field, Wind Tunnel, Tuned Strings Drone, Monolith, Metal Sky, Warm Bed, Frozen Moment, Spectral Rain, Undertow, Radio Ghosts, Organ Drone, Sub Pressure, Dawn Chorus",
    "edm": "Club Kick Short, Club Kick Long, Crunch Kick, Big Snare, Trap Snare, Stack Clap, Tick Hat, Sizzle Hat, Wash Ride, Uplift Riser, Fall Away, Slam, Sub Boom, Noise Sweep Down, Gated Riser, Mainstage Lead, Hands Up Lead, Sugar Rush Chords, Anthem Stab, Progressive Pluck, Afro House Pluck, Tropical Pluck, Bounce Lead, Hypertechno Lead, Rawstyle Lead, Slap House Bass, Speed Garage Bass, Future House Bass, OTT Mid Bass, Trance Gate Pad, Breakdown Pad, Phonk Bell",
    "synthwave": "Outrun Bass, Pulse Bass, Midnight Sub, Darksynth Bass, Night Drive Lead, Sync Sweep Lead, Arcade Lead, Drift Lead, Juno Poly, Vapor Keys, Crystal EP, Chrome Bells, Neon Pad, Tape Memory Pad, Hall Choir, Horizon Saws, Strings 84, Sunset Brass, Rooftop Stab, Analog Pluck, Laser Harp, Retro Arp, Cruise Sequence, Hex Tom",
}

# Sound families: section lines, a description stem and the role tag.
BASS = ["osc1: table=Saw pos=0.1 unison=2 detune=0.08 level=0.75", "sub: shape=sine level=0.55",
        "filter1: type=lp24 cutoff=900 res=0.2 drive=0.2 keytrack=0.3", "env1: a=1 d=600 s=0.8 r=90",
        "env2: a=0 d=220 s=0.2", "set: mode=mono voices=1 glide_ms=0 mono_below=140",
        "mod: env2>filter1_cutoff=0.3 macro1>filter1_cutoff=0.35 macro2>osc1_pos=0.4 macro3>fx_delay_mix=0.3"]
LEAD = ["osc1: table=Saw pos=0.05 unison=3 detune=0.12 level=0.7", "osc2: table=Basic_Shapes pos=1 semi=0 fine=6 level=0.45",
        "filter1: type=lp24 cutoff=4200 res=0.25 keytrack=0.5", "env1: a=4 d=500 s=0.85 r=220",
        "env2: a=0 d=400 s=0.3", "set: mode=legato glide_ms=35 glide_legato=1",
        "delay: sync=1/8d feedback=0.3 mix=0.18", "chorus: mix=0.25",
        "mod: env2>filter1_cutoff=0.25 lfo1>fine=0.04*modwheel macro1>filter1_cutoff=0.3 macro2>osc1_detune=0.4 macro3>fx_delay_mix=0.4"]
SUPERSAW = ["osc1: table=Saw pos=0 unison=9 detune=0.35 blend=0.85 width=1.2 level=0.7",
            "osc2: table=Saw pos=0.1 octave=1 unison=5 detune=0.3 width=1 level=0.3",
            "filter1: type=lp12 cutoff=7000 res=0.1", "env1: a=8 d=800 s=0.85 r=400",
            "env2: a=0 d=600 s=0.4", "chorus: mix=0.3", "delay: sync=1/8d feedback=0.35 mix=0.2", "eq: low_db=-3",
            "mod: env2>filter1_cutoff=0.2 macro1>filter1_cutoff=0.35 macro2>osc1_detune=0.5 macro3>fx_delay_mix=0.4"]
PLUCK = ["osc1: table=Saw pos=0.2 unison=2 detune=0.1 level=0.75", "osc2: table=Basic_Shapes pos=0.33 octave=1 level=0.3",
         "filter1: type=lp24 cutoff=700 res=0.3 keytrack=0.6", "env1: a=0 d=450 s=0 r=300 dc=0.6",
         "env2: a=0 d=180 s=0 dc=0.6", "delay: sync=1/8d feedback=0.35 mix=0.22",
         "mod: env2>filter1_cutoff=0.55 velocity>filter1_cutoff=0.15 macro1>filter1_cutoff=0.3 macro2>env1_decay_ms=0.3 macro3>fx_delay_mix=0.4"]
KEYS = ["osc1: table=FM_Keys pos=0.3 level=0.8 phase_rand=0", "osc2: table=Basic_Shapes pos=0 octave=1 level=0.2",
        "filter1: type=lp12 cutoff=6000 res=0.05 keytrack=0.4", "env1: a=1 d=1800 s=0.35 r=350 dc=0.6",
        "env2: a=0 d=900 s=0.2", "chorus: rate_hz=0.4 mix=0.25", "eq: low_db=-2 high_db=1",
        "mod: velocity>osc1_pos=0.4 env2>osc1_pos=0.2 macro1>filter1_cutoff=0.3 macro2>fx_chorus_mix=0.4 macro3>fx_delay_mix=0.3"]
PAD = ["osc1: table=Soft_Pad pos=0.2 unison=5 detune=0.2 width=1 level=0.6",
       "osc2: table=Saw pos=0.4 unison=3 detune=0.15 fine=-7 level=0.35",
       "filter1: type=lp24 cutoff=2400 res=0.15", "env1: a=900 d=1500 s=0.85 r=1800",
       "env2: a=1500 d=3000 s=0.5", "lfo1: shape=sine rate=0.15", "chorus: rate_hz=0.3 depth_ms=4 mix=0.35",
       "delay: sync=1/4d feedback=0.4 mix=0.2",
       "mod: lfo1>osc1_pos=0.25 env2>filter1_cutoff=0.2 macro1>filter1_cutoff=0.35 macro2>osc1_pos=0.4 macro3>fx_delay_mix=0.4"]
STRINGS = ["osc1: table=Strings pos=0.3 unison=4 detune=0.14 width=1 level=0.65", "osc2: table=Saw pos=0.3 unison=3 detune=0.1 level=0.3",
           "filter1: type=lp12 cutoff=3800 res=0.1", "env1: a=250 d=800 s=0.9 r=700",
           "lfo1: shape=sine rate=5.2 fade_ms=500", "chorus: rate_hz=0.5 mix=0.3", "eq: low_db=-2 mid_hz=2500 mid_db=1.5",
           "mod: lfo1>fine=0.03*modwheel macro1>filter1_cutoff=0.3 macro2>osc1_pos=0.4 macro3>fx_chorus_mix=0.4"]
BRASS = ["osc1: table=Brass pos=0.2 unison=3 detune=0.1 level=0.7", "osc2: table=Saw pos=0.1 fine=5 level=0.4",
         "filter1: type=lp24 cutoff=1200 res=0.15 keytrack=0.5", "env1: a=40 d=600 s=0.8 r=260",
         "env2: a=60 d=500 s=0.3", "chorus: mix=0.2",
         "mod: env2>filter1_cutoff=0.35 env2>osc1_pos=0.3 velocity>filter1_cutoff=0.15 macro1>filter1_cutoff=0.3 macro2>osc1_pos=0.3"]
BELL = ["osc1: table=FM_Bell pos=0.45 level=0.75 phase_rand=0", "osc2: table=Bell_Partials pos=0.5 octave=1 level=0.3",
        "env1: a=0 d=2600 s=0 r=1400 dc=0.7", "env2: a=0 d=900 s=0", "delay: sync=1/4d feedback=0.35 mix=0.2",
        "mod: env2>osc1_pos=0.3 velocity>osc1_pos=0.2 macro1>osc1_pos=0.3 macro2>osc2_level=0.4 macro3>fx_delay_mix=0.4"]
ARP = ["osc1: table=Square_PWM pos=0.3 unison=2 detune=0.08 level=0.7", "filter1: type=lp24 cutoff=1200 res=0.35 keytrack=0.4",
       "env1: a=0 d=260 s=0.1 r=160", "env2: a=0 d=160 s=0", "delay: sync=1/16d feedback=0.4 mix=0.25",
       "mod: env2>filter1_cutoff=0.4 macro1>filter1_cutoff=0.3 macro2>filter1_res=0.4 macro3>fx_delay_mix=0.4"]
VOCAL = ["osc1: table=Vowels pos=0 unison=3 detune=0.1 level=0.7", "filter1: type=formant cutoff=1000 res=0.4 mix=0.6",
         "env1: a=60 d=800 s=0.8 r=500", "lfo1: shape=triangle rate=0.3", "chorus: mix=0.3",
         "mod: lfo1>osc1_pos=0.5 lfo1>filter1_morph=0.4 macro1>filter1_cutoff=0.2 macro2>osc1_pos=0.5 macro3>fx_chorus_mix=0.4"]
FX = ["noise: type=white level=0.5", "osc1: table=Spectral_Noise pos=0.5 level=0.5",
      "filter1: type=bp cutoff=800 res=0.4", "env1: a=20 d=3000 s=0.7 r=1500", "env2: a=3000 d=1 s=1",
      "delay: sync=1/4 feedback=0.45 mix=0.25", "phaser: mix=0.3",
      "mod: env2>filter1_cutoff=0.6 macro1>filter1_cutoff=0.4 macro2>filter1_res=0.4 macro3>fx_delay_mix=0.4"]
TEXTURE = ["osc1: table=Drift_A pos=0.3 unison=4 detune=0.2 width=1.2 level=0.6", "noise: type=pink level=0.15 color=-0.4",
           "filter1: type=lp12 cutoff=3000 res=0.15", "env1: a=1500 d=2000 s=0.9 r=2500", "lfo1: shape=smooth_random rate=0.2",
           "chorus: rate_hz=0.2 mix=0.4", "delay: sync=1/2 feedback=0.5 mix=0.25",
           "mod: lfo1>osc1_pos=0.4 chaos>filter1_cutoff=0.15 macro1>filter1_cutoff=0.3 macro2>osc1_pos=0.4 macro3>fx_delay_mix=0.4"]
DRUMS = ["osc1: table=Basic_Shapes pos=0 level=0.9 phase_rand=0", "env1: a=0 d=320 s=0 r=120 dc=0.6",
         "env2: a=0 d=45 s=0 dc=0.8", "set: velocity_amp=0.7",
         "mod: env2>pitch=0.3 macro1>filter2_cutoff=0.3 macro2>env1_decay_ms=0.3 macro4>env2_decay_ms=0.3"]
HUGE = ["osc1: table=Saw pos=0.05 unison=12 detune=0.3 width=1.4 level=0.65", "osc2: table=Brass pos=0.4 octave=-1 unison=4 detune=0.15 level=0.4",
        "sub: shape=sine level=0.35", "filter1: type=lp24 cutoff=2600 res=0.15", "env1: a=300 d=2500 s=0.8 r=2500",
        "env2: a=800 d=3000 s=0.5", "chorus: mix=0.3", "delay: sync=1/4d feedback=0.45 mix=0.25", "eq: low_db=2 high_db=2",
        "mod: env2>filter1_cutoff=0.25 macro1>filter1_cutoff=0.35 macro2>osc1_detune=0.4 macro3>fx_delay_mix=0.4"]
DRONE = ["osc1: table=Slow_Tide pos=0.3 unison=6 detune=0.12 width=1.2 level=0.6", "osc2: table=Drift_B pos=0.5 octave=-1 level=0.35",
         "filter1: type=lp24 cutoff=1800 res=0.2", "env1: a=2500 d=3000 s=1 r=4000", "lfo1: shape=smooth_random rate=0.08",
         "lfo2: shape=sine rate=0.05", "chorus: rate_hz=0.1 depth_ms=5 mix=0.4", "delay: sync=1/2 feedback=0.55 mix=0.25",
         "mod: lfo1>osc1_pos=0.4 lfo2>filter1_cutoff=0.2 chaos>osc2_pos=0.3 macro1>filter1_cutoff=0.35 macro2>osc1_pos=0.5 macro3>fx_delay_mix=0.4"]

FAMILY = {
    "bass": (BASS, "Mono bass", "bass", -3), "lead": (LEAD, "Mono lead", "lead", -4),
    "supersaw": (SUPERSAW, "Detuned saw stack", "supersaw", -5), "pluck": (PLUCK, "Short pluck", "pluck", -3),
    "keys": (KEYS, "Keyboard", "keys", -3), "pad": (PAD, "Slow pad", "pad", -4), "strings": (STRINGS, "String ensemble", "strings", -4),
    "brass": (BRASS, "Brass", "brass", -4), "bell": (BELL, "Bell", "bell", -3), "arp": (ARP, "Arpeggio voice", "arp", -3),
    "vocal": (VOCAL, "Vocal", "vocal", -4), "fx": (FX, "Effect", "fx", -4), "texture": (TEXTURE, "Texture", "texture", -4),
    "drums": (DRUMS, "Drum hit", "drums", -2), "huge": (HUGE, "Huge layer", "huge", -6), "drone": (DRONE, "Drone", "drone", -5),
}

# Genre categories borrow a family by the role word of each name.
ROLE = [
    (("worm", "shred"), "lead"),
    (("kick",), "drums"), (("snare", "clap", "hat", "ride", "shaker", "tom", "stick", "perc", "snap", "tambourine", "conga", "cowbell", "clave", "slam", "boom"), "drums"),
    (("riser", "sweep", "fall", "uplift", "zap", "impact", "drop tone", "build"), "fx"),
    (("bass", "sub", "reese", "wub", "growl", "foghorn", "stepper", "roller", "yoy", "snarl", "tear", "chest", "dive"), "bass"),
    (("pad", "bed", "atmosphere", "choir", "swell"), "pad"), (("drone", "monolith", "field", "tunnel", "undertow", "pressure", "rain", "sky", "ghosts", "moment", "dawn"), "drone"),
    (("pluck", "harp", "blip"), "pluck"), (("keys", "piano", "organ", "clav", "ep", "poly"), "keys"),
    (("bell",), "bell"), (("brass", "horn"), "brass"), (("strings",), "strings"), (("stab", "chords", "chord"), "supersaw"),
    (("arp", "sequence", "loop"), "arp"), (("talkbox", "vocal", "wow", "chatter"), "vocal"), (("saws", "stack"), "supersaw"),
]

# Touches by name word: extra lines, a phrase for the description, a tag.
TOUCH = {
    "wide": (["osc1: unison=7 detune=0.25 width=1.6"], "a wide unison spread", "wide"),
    "stereo": (["osc1: unison=6 width=1.8"], "a stereo-wide stack", "stereo"),
    "dark": (["filter1: cutoff=500"], "a dark, closed filter", "dark"),
    "deep": (["filter1: cutoff=420", "sub: level=0.7"], "a deep, round low end", "deep"),
    "bright": (["filter1: cutoff=9000", "eq: high_db=3"], "a bright, open top", "bright"),
    "soft": (["filter1: cutoff=1500", "env1: a=30"], "a soft attack and gentle top", "soft"),
    "hard": (["env1: a=0", "filter1: drive=0.5"], "a hard, driven attack", "hard"),
    "punch": (["env2: d=60", "filter1: drive=0.4"], "a punchy front edge", "punchy"),
    "fat": (["osc1: unison=5 detune=0.18", "sub: level=0.5"], "a fat detuned body", "fat"),
    "acid": (["osc1: table=Acid_Blend pos=0.2", "filter1: type=ladder cutoff=500 res=0.75", "set: glide_ms=60"], "squelchy ladder resonance and slides", "acid"),
    "squelch": (["filter1: type=ladder cutoff=450 res=0.7", "env2: d=160"], "a squelchy resonant filter", "squelch"),
    "reese": (["osc1: table=Saw unison=2 detune=0.2", "osc2: table=Saw fine=-12 level=0.6", "filter1: type=lp24 cutoff=700", "phaser: rate_hz=0.1 mix=0.3"], "slowly beating detuned saws", "reese"),
    "growl": (["osc1: table=Growl_A pos=0.2", "lfo1: sync=1/8 shape=sine", "filter1: type=formant cutoff=1100 res=0.5 mix=0.7", "mod: lfo1>osc1_pos=0.5 lfo1>filter1_morph=0.4"], "a talking formant growl", "growl"),
    "wobble": (["lfo1: sync=1/8 shape=sine", "filter1: type=lp24 cutoff=500 res=0.45", "mod: lfo1>filter1_cutoff=0.35"], "an LFO-swept wobble", "wobble"),
    "wub": (["lfo1: sync=1/4 shape=sine", "filter1: type=lp24 cutoff=450 res=0.4", "mod: lfo1>filter1_cutoff=0.3"], "a slow tempo wub", "wub"),
    "yoy": (["osc1: table=Yoy pos=0", "lfo1: sync=1/8 shape=triangle", "mod: lfo1>osc1_pos=0.6"], "a yoy vowel sweep", "yoy"),
    "vowel": (["osc1: table=Vowels", "filter1: type=formant cutoff=1000 res=0.45 mix=0.6", "lfo1: shape=triangle rate=0.5", "mod: lfo1>osc1_pos=0.5"], "moving vowels", "vowel"),
    "formant": (["filter1: type=formant cutoff=1100 res=0.5"], "a formant filter", "formant"),
    "fm": (["osc1: table=FM_1:1 pos=0.4"], "FM brightness that follows velocity", "fm"),
    "sync": (["osc1: table=Saw_Sync_Sweep pos=0.3", "env2: d=500", "mod: env2>osc1_pos=0.4"], "a hard-sync sweep", "sync"),
    "square": (["osc1: table=Basic_Shapes pos=1"], "a hollow square tone", "square"),
    "pulse": (["osc1: table=Square_PWM pos=0.5"], "a narrow pulse", "pulse"),
    "pwm": (["osc1: table=Square_PWM pos=0.3", "lfo2: shape=triangle rate=0.7", "mod: lfo2>osc1_pos=0.3"], "a pulse width that swims", "pwm"),
    "sine": (["osc1: table=Basic_Shapes pos=0 unison=1", "filter1: cutoff=5000"], "a clean sine core", "sine"),
    "triangle": (["osc1: table=Basic_Shapes pos=0.33 unison=1"], "a soft triangle core", "triangle"),
    "saw": (["osc1: table=Saw pos=0"], "a classic saw", "saw"),
    "glass": (["osc1: table=Glass pos=0.6", "osc2: table=Glass octave=1"], "glassy high partials", "glass"),
    "metal": (["osc1: table=Metal_Clusters pos=0.5", "filter1: type=comb cutoff=220 res=0.6 mix=0.4"], "metallic clusters", "metallic"),
    "metallic": (["osc1: table=Metal_Clusters pos=0.5"], "metallic clusters", "metallic"),
    "choir": (["osc1: table=Choir pos=0.2", "filter1: type=formant cutoff=1000 res=0.3 mix=0.5"], "a soft choir", "choir"),
    "organ": (["osc1: table=Drawbar_Organ pos=0.5 unison=1 phase_rand=0", "env1: a=2 d=100 s=1 r=60"], "drawbar organ registers", "organ"),
    "piano": (["osc1: table=FM_Keys pos=0.35"], "a hammered piano attack", "piano"),
    "clav": (["osc1: table=Square_PWM pos=0.7", "filter1: type=bp cutoff=1800 res=0.4", "env1: d=400 s=0"], "a snappy clav bite", "clav"),
    "bell": (["osc1: table=FM_Bell pos=0.5", "env1: d=2200 s=0"], "a bell-like ring", "bell"),
    "tape": (["chorus: rate_hz=0.2 depth_ms=5 mix=0.35", "filter1: cutoff=2500"], "tape-like wow and a softened top", "tape"),
    "lofi": (["chorus: rate_hz=0.25 depth_ms=6 mix=0.4", "filter1: cutoff=2000", "noise: type=pink level=0.05"], "lo-fi wobble and hiss", "lofi"),
    "chiptune": (["osc1: table=Duty_Steps pos=0.3 unison=1", "filter1: cutoff=12000"], "console pulse waves", "chiptune"),
    "arcade": (["osc1: table=Duty_Steps pos=0.5 unison=1"], "arcade pulse tones", "chiptune"),
    "laser": (["env2: a=0 d=120 s=0", "mod: env2>pitch=0.35"], "a laser-like pitch zap", "laser"),
    "riser": (["env2: a=4000 d=1 s=1", "mod: env2>pitch=0.25"], "a rising sweep", "riser"),
    "down": (["env2: a=0 d=3000 s=0", "mod: env2>pitch=0.25"], "a falling sweep", "downlifter"),
    "noise": (["noise: type=white level=0.6"], "a bed of noise", "noise"),
    "wind": (["noise: type=pink level=0.6", "filter1: type=bp res=0.6", "lfo1: shape=smooth_random rate=0.3", "mod: lfo1>filter1_cutoff=0.3"], "gusting filtered noise", "wind"),
    "chaos": (["mod: chaos>osc1_pos=0.5 chaos>filter1_cutoff=0.3"], "a chaotic, never-repeating drift", "chaos"),
    "space": (["delay: sync=1/2 feedback=0.6 mix=0.3"], "long echoes", "space"),
    "shimmer": (["osc2: octave=1"], "an octave shimmer on top", "shimmer"),
    "gate": (["lfo3: shape=square sync=1/16", "mod: lfo3>osc1_level=-0.5"], "a sixteenth-note gate", "gated"),
    "gated": (["lfo3: shape=square sync=1/16", "mod: lfo3>osc1_level=-0.5"], "a sixteenth-note gate", "gated"),
    "pump": (["lfo3: shape=saw_up sync=1/4", "mod: lfo3>osc1_level=0.4"], "a quarter-note pump", "pump"),
    "pumping": (["lfo3: shape=saw_up sync=1/4", "mod: lfo3>osc1_level=0.4"], "a quarter-note pump", "pump"),
    "stab": (["env1: a=0 d=350 s=0 r=180"], "a short stab", "stab"),
    "pluck": (["env1: a=0 d=420 s=0 r=250", "env2: d=150 s=0"], "a plucked decay", "pluck"),
    "long": (["env1: d=3000 r=600"], "a long tail", "long"),
    "short": (["env1: d=250 r=90"], "a short tail", "short"),
    "slide": (["set: mode=legato glide_ms=90 glide_legato=1"], "slides between held notes", "glide"),
    "glide": (["set: mode=legato glide_ms=120 glide_legato=1"], "slides between held notes", "glide"),
    "portamento": (["set: mode=legato glide_ms=150 glide_legato=0"], "a portamento glide on every note", "glide"),
    "whistle": (["osc1: table=Basic_Shapes pos=0 unison=1", "lfo1: rate=5.5 fade_ms=400", "mod: lfo1>fine=0.04"], "a pure whistling tone with delayed vibrato", "whistle"),
    "dist": (["filter1: drive=0.7", "dist: type=hard drive_db=14"], "heavy drive", "distorted"),
    "distorted": (["filter1: drive=0.7", "dist: type=hard drive_db=14"], "heavy drive", "distorted"),
    "dirty": (["filter1: drive=0.6"], "a dirty, driven edge", "dirty"),
    "neuro": (["osc1: table=Growl_D pos=0.4", "filter1: type=comb cutoff=110 res=0.5 mix=0.5"], "comb-filtered neuro grit", "neuro"),
    "comb": (["filter2: type=comb cutoff=180 res=0.6 mix=0.5"], "a resonant comb", "comb"),
    "screech": (["osc1: table=Deep_Sync pos=0.6", "filter1: type=bp cutoff=2500 res=0.6"], "a screaming sync", "screech"),
    "alarm": (["lfo1: rate=6 shape=triangle", "mod: lfo1>pitch=0.03"], "an alarm-like siren wobble", "alarm"),
    "hoover": (["osc1: table=Saw_to_Square pos=0.3 unison=7 detune=0.4", "set: glide_ms=120 mode=legato", "phaser: mix=0.4"], "the classic rave hoover", "hoover"),
    "trance": (["osc1: unison=7 detune=0.28"], "a trance supersaw edge", "trance"),
    "rave": (["osc1: table=Saw_to_Square pos=0.5 unison=5 detune=0.3"], "a rave stab bite", "rave"),
    "marimba": (["osc1: table=Mallet pos=0.5 unison=1 phase_rand=0", "env1: d=600 s=0"], "a wooden marimba bar", "mallet"),
    "kalimba": (["osc1: table=Tine pos=0.6 unison=1 phase_rand=0", "env1: d=900 s=0"], "a thumb-piano tine", "mallet"),
    "koto": (["osc1: table=Strings pos=0.8", "env1: d=700 s=0", "filter1: type=bp cutoff=2200 res=0.3"], "a plucked koto string", "string"),
    "steel": (["osc1: table=Bell_Partials pos=0.3", "env1: d=900 s=0"], "a steel-pan ring", "steel"),
    "pizzicato": (["osc1: table=Strings pos=0.4", "env1: a=0 d=300 s=0"], "plucked strings", "pizzicato"),
    "guitar": (["osc1: table=Saw pos=0.4", "filter1: type=lp24 cutoff=1400 res=0.2", "env1: d=900 s=0.1"], "a plucked guitar-like string", "guitar"),
    "cello": (["osc1: table=Strings pos=0.2 unison=1", "osc1: octave=-1", "set: mode=legato glide_ms=40"], "a solo cello line", "cello"),
    "tremolo": (["lfo2: shape=sine rate=7", "mod: lfo2>osc1_level=-0.3"], "a fast tremolo", "tremolo"),
    "staccato": (["env1: a=5 d=220 s=0 r=120"], "short staccato bows", "staccato"),
    "horn": (["osc1: table=Brass pos=0.4"], "a horn section colour", "horn"),
    "trumpet": (["osc1: table=Brass pos=0.6 unison=1", "set: mode=legato glide_ms=30"], "a bright trumpet line", "trumpet"),
    "music": (["osc1: table=Tine pos=0.9 octave=1", "env1: d=1500 s=0"], "a music-box tine", "musicbox"),
    "glockenspiel": (["osc1: table=Glass pos=0.8 octave=1", "env1: d=1600 s=0"], "glockenspiel bars", "glock"),
    "vibraphone": (["osc1: table=Mallet pos=0.4", "lfo2: shape=sine rate=5", "mod: lfo2>osc1_level=-0.2"], "a vibraphone with motor tremolo", "vibes"),
    "gamelan": (["osc1: table=Gong pos=0.4", "env1: d=3000 s=0"], "gamelan gong partials", "gamelan"),
    "tubular": (["osc1: table=Chime pos=0.5", "env1: d=4000 s=0"], "long tubular chimes", "tubular"),
    "crystal": (["osc1: table=Glass pos=0.7", "env1: d=2000 s=0"], "crystal-clear partials", "crystal"),
    "random": (["lfo1: shape=sample_hold sync=1/16", "mod: lfo1>filter1_cutoff=0.3"], "random stepped filter moves", "random"),
    "stutter": (["lfo3: shape=square sync=1/32", "mod: lfo3>osc1_level=-0.6"], "a stuttering gate", "stutter"),
    "berlin": (["osc1: table=Saw pos=0.2", "filter1: type=ladder cutoff=600 res=0.5"], "a Berlin-school ladder sequence", "berlin"),
    "talkbox": (["osc1: table=Talk pos=0.3", "lfo1: shape=triangle rate=1", "mod: lfo1>osc1_pos=0.5"], "a talking formant voice", "talkbox"),
    "robot": (["osc1: table=Vowels unison=1", "filter1: type=comb cutoff=110 res=0.5"], "a robotic comb voice", "robot"),
    "ocean": (["noise: type=pink level=0.6", "lfo1: shape=sine rate=0.08", "mod: lfo1>filter1_cutoff=0.4"], "surf-like noise swells", "ocean"),
    "radio": (["noise: type=digital level=0.3", "filter1: type=bp cutoff=1500 res=0.4"], "a band-limited radio crackle", "radio"),
    "static": (["noise: type=digital level=0.5"], "crackling digital static", "static"),
    "vinyl": (["noise: type=digital level=0.2 color=0.4"], "vinyl crackle", "vinyl"),
    "granular": (["osc1: table=Breathing_Partials pos=0.5", "lfo1: shape=sample_hold rate=9", "mod: lfo1>osc1_pos=0.3"], "grainy, scattered partials", "granular"),
    "frozen": (["env1: a=2000 r=6000"], "a frozen, endless tail", "frozen"),
    "cathedral": (["delay: sync=1/2 feedback=0.6 mix=0.3", "env1: r=4000"], "cathedral-sized echoes", "cathedral"),
    "braam": (["osc1: table=Brass pos=0.6 octave=-1", "filter1: drive=0.5", "env1: a=40 d=2500 s=0.6"], "a blaring cinematic braam", "braam"),
    "titan": (["sub: level=0.8", "filter1: drive=0.6"], "a titanic low impact", "impact"),
    "abyss": (["osc1: octave=-2", "filter1: cutoff=600"], "an abyssal low rumble", "abyss"),
    "sub": (["sub: shape=sine level=0.8", "filter1: cutoff=400"], "a strong sub underneath", "sub"),
    "808": (["osc1: table=Basic_Shapes pos=0 unison=1", "env1: d=1800 s=0", "env2: d=50", "mod: env2>pitch=0.2"], "an 808 pitch drop", "808"),
    "donk": (["osc1: table=Rectified pos=0.6 unison=1", "env1: d=220 s=0", "filter1: type=bp cutoff=900 res=0.5"], "a hollow donk knock", "donk"),
    "rubber": (["env2: d=80", "mod: env2>pitch=0.06"], "a rubbery pitch blip", "rubber"),
    "fretless": (["osc1: table=Basic_Shapes pos=0.3 unison=1", "set: mode=legato glide_ms=110"], "slides like a fretless", "fretless"),
    "tube": (["filter1: drive=0.35"], "warm tube drive", "tube"),
    "ladder": (["filter1: type=ladder res=0.35"], "a warm ladder filter", "ladder"),
    "rolling": (["lfo1: sync=1/16 shape=triangle", "mod: lfo1>filter1_cutoff=0.1"], "a rolling sixteenth motion", "rolling"),
    "jungle": (["osc1: table=Saw_to_Square pos=0.4 unison=6 detune=0.35"], "a jungle hoover", "jungle"),
    "liquid": (["chorus: mix=0.4", "filter1: cutoff=2000"], "a smooth liquid sheen", "liquid"),
    "amen": (["delay: sync=1/8 feedback=0.4 mix=0.25"], "breakbeat-friendly echoes", "break"),
    "juno": (["osc1: table=Square_PWM pos=0.2 unison=2", "chorus: rate_hz=0.5 depth_ms=4 mix=0.5"], "a lush chorused poly", "poly"),
    "vapor": (["chorus: rate_hz=0.2 depth_ms=6 mix=0.45", "filter1: cutoff=2200"], "woozy vaporwave chorus", "vapor"),
    "neon": (["osc1: table=Saw pos=0.2 unison=6", "chorus: mix=0.4"], "neon-bright chorused saws", "neon"),
    "outrun": (["osc1: table=Saw pos=0.1 unison=2", "delay: sync=1/8 feedback=0.3 mix=0.2"], "an eighth-note outrun drive", "outrun"),
    "84": (["osc1: table=Saw pos=0.2", "chorus: mix=0.5"], "a mid-80s string machine", "retro"),
    "retro": (["chorus: mix=0.35"], "a retro chorus", "retro"),
    "chrome": (["osc1: table=Bell_Partials pos=0.6"], "chrome-like bell partials", "chrome"),
    "ott": (["eq: low_db=3 high_db=4", "filter1: drive=0.5"], "an over-compressed, hyped edge", "ott"),
    "phonk": (["osc1: table=Bell_Partials pos=0.3", "filter1: drive=0.5"], "a gritty cowbell-like bell", "phonk"),
    "tropical": (["osc1: table=Mallet pos=0.5", "env1: d=350 s=0"], "a tropical marimba pluck", "tropical"),
    "afro": (["osc1: table=Tine pos=0.5", "env1: d=500 s=0", "delay: sync=1/8d"], "a syncopated afro pluck", "afro"),
    "hypertechno": (["osc1: unison=7 detune=0.3", "filter1: drive=0.5"], "a hard, fast techno lead", "techno"),
    "rawstyle": (["filter1: drive=0.8", "osc1: table=Deep_Sync pos=0.3"], "a distorted rawstyle screech", "rawstyle"),
    "dutch": (["osc1: table=Square_PWM pos=0.6", "filter1: type=bp cutoff=1500 res=0.5"], "a nasal Dutch squeal", "dutch"),
    "festival": (["osc1: unison=7 detune=0.28", "delay: sync=1/8d mix=0.25"], "a festival-sized pluck", "festival"),
    "complextro": (["lfo1: shape=steps sync=1/16 steps=1,-0.5,0.3,-1,0.8,-0.2,0.5,-0.7", "mod: lfo1>osc1_pos=0.5"], "stepped, chopped timbre changes", "complextro"),
    "ripper": (["osc1: table=Deep_Sync pos=0.4", "lfo1: sync=1/8 shape=saw_down", "mod: lfo1>osc1_pos=0.4"], "a tearing sync rip", "ripper"),
    "bounce": (["env1: d=300 s=0.2"], "a bouncy, short gate", "bounce"),
}

# Touches for one preset by its whole name, applied after the word touches, where a name's
# words are too general to carry its sound (or carry another one): extra lines, the phrase
# its description takes instead of the words' phrases, a tag, and optionally its own stem.
NAMED = {
    # Pads.
    "Evolving Pad": (["osc1: table=Aurora pos=0.1", "lfo1: shape=smooth_random rate=0.05", "lfo2: shape=triangle rate=0.07",
                      "mod: lfo1>osc1_pos=0.6 lfo2>filter1_cutoff=0.25"],
                     "a wavetable that keeps changing over long, slow cycles", "evolving"),
    "Sweep Pad": (["filter1: cutoff=400 res=0.45", "lfo2: shape=triangle rate=0.06", "mod: lfo2>filter1_cutoff=0.55"],
                  "a resonant filter that sweeps slowly open and shut", "sweep"),
    "Airy Pad": (["osc1: table=Whisper pos=0.4", "noise: type=white level=0.2 color=0.6", "filter1: cutoff=7000", "eq: high_db=3"],
                 "breathy noise and an open, airy top", "airy"),
    "Analog Brass Pad": (["osc1: table=Brass pos=0.3 unison=4", "osc2: table=Saw pos=0.1", "env1: a=300",
                          "env2: a=400 d=1500 s=0.4", "mod: env2>osc1_pos=0.4 env2>filter1_cutoff=0.35"],
                         "brassy saws that swell open on every chord", "brass"),
    "Ambient Drone Pad": (["osc2: octave=-1 level=0.45", "env1: a=2500 r=5000", "reverb: size=0.9 mix=0.35"],
                          "a low octave under a slow, reverberant bloom", "ambient"),
    "String Machine": (["osc1: table=Strings pos=0.5 unison=6 detune=0.25", "osc2: table=Saw octave=1 level=0.25",
                        "env1: a=250 r=1200", "chorus: rate_hz=0.8 depth_ms=5 mix=0.5", "dimension: amount=0.8 mix=0.6"],
                       "ensemble-chorused string-machine saws", "strings"),
    "Gospel Swell": (["osc1: table=Gospel_Organ pos=0.4 unison=2 detune=0.05", "osc2: table=Choir pos=0.2 level=0.3",
                      "env1: a=1500", "mod: macro4>osc2_level=0.4"],
                     "gospel organ and choir that swell in together", "gospel"),
    "Chop Pad": (["env1: a=20", "lfo3: shape=square sync=1/8", "mod: lfo3>osc1_level=-0.7 lfo3>osc2_level=-0.7"],
                 "an eighth-note chop that slices the chord", "chopped"),
    "Night Atmosphere": (["osc1: table=Halo pos=0.3", "filter1: cutoff=1200", "noise: type=pink level=0.1 color=-0.5",
                          "delay: sync=1/2 feedback=0.55", "reverb: size=0.85 mix=0.4"],
                         "a dark, distant shimmer and long night-time echoes", "atmosphere"),
    "Breakdown Pad": (["osc1: table=Saw pos=0.1 unison=9 detune=0.3", "filter1: cutoff=800", "env2: a=4000 d=1 s=1",
                       "mod: env2>filter1_cutoff=0.5"],
                      "a saw stack whose filter opens slowly through the breakdown", "breakdown"),
    "Tape Memory Pad": (["filter1: cutoff=1800", "lfo2: shape=smooth_random rate=0.5", "noise: type=pink level=0.06",
                         "dist: type=soft drive_db=4 mix=0.4", "mod: lfo2>fine=0.03"],
                        "the pitch flutter, saturation and hiss of worn tape", "memory"),
    "Hall Choir": (["osc1: unison=7 detune=0.15 width=1.5", "env1: a=1200", "reverb: size=0.95 mix=0.45 predelay_ms=40"],
                   "a wide choir set far back in a large hall", "hall"),
    # Basses.
    "Shred Lead": (["osc1: table=Shred pos=0.3 unison=3 detune=0.15", "filter1: type=bp cutoff=1800 res=0.4",
                    "lfo1: sync=1/16 shape=saw_down", "dist: type=hard drive_db=10 mix=0.5", "set: mode=legato glide_ms=60",
                    "mod: lfo1>osc1_pos=0.5"],
                   "a shredding formant tone that tears on sixteenths", "shred"),
    "Tear Out": (["osc1: table=Growl_E pos=0.2", "filter1: cutoff=1600 res=0.3", "lfo1: sync=1/8t shape=square",
                  "dist: type=fuzz drive_db=14 mix=0.6", "mod: lfo1>osc1_pos=0.7 lfo1>filter1_cutoff=0.3"],
                 "a screaming fuzz growl that stutters on eighth triplets", "tearout"),
    "Foghorn": (["osc1: table=Brass pos=0.5 unison=3 detune=0.1", "sub: level=0.6", "filter1: cutoff=500 res=0.3",
                 "env1: a=60", "env2: a=80 d=900 s=0.3", "mod: env2>filter1_cutoff=0.25"],
                "a blaring low brass honk and a slow swell", "foghorn"),
    "Tech Step Bass": (["osc1: table=Reese_Spectrum pos=0.3 unison=2 detune=0.15", "env1: s=1",
                        "filter2: type=notch cutoff=800 res=0.5", "lfo2: shape=triangle rate=0.4",
                        "dist: type=tube drive_db=8", "mod: lfo2>filter2_cutoff=0.3"],
                       "cold, phasing detuned saws and a moving notch", "techstep"),
    "Minimal Blip Bass": (["osc1: table=Basic_Shapes pos=0 unison=1", "sub: level=0.3", "filter1: cutoff=2500",
                           "env1: a=0 d=140 s=0 r=40", "env2: d=40", "mod: env2>pitch=0.1"],
                          "a short sine blip and a tiny pitch drop", "blip"),
    "Slap House Bass": (["osc1: table=Saw pos=0 unison=3 detune=0.12", "filter1: cutoff=350 res=0.35",
                         "env1: d=400 s=0.5", "env2: d=180 s=0", "set: mode=legato glide_ms=25",
                         "mod: env2>filter1_cutoff=0.55"],
                        "a bouncy filter envelope that slaps open on every note", "slap"),
    "Speed Garage Bass": (["osc1: table=Saw_to_Square pos=0.5", "filter1: cutoff=600 res=0.5 drive=0.4",
                           "lfo1: sync=1/8 shape=triangle", "env2: d=90",
                           "mod: lfo1>filter1_cutoff=0.4 lfo1>osc1_pos=0.3 env2>pitch=0.05"],
                          "a hollow, pitch-dipping tone swept on eighths", "garage"),
    "Future House Bass": (["osc1: table=FM_2:1 pos=0.5 unison=1", "filter1: cutoff=2200 res=0.25", "env2: d=260 s=0",
                           "lfo1: sync=1/4 shape=sine",
                           "mod: env2>osc1_pos=0.4 env2>pitch=0.04 lfo1>osc1_pos=0.25"],
                          "a metallic FM bounce that pitches down on every note", "futurehouse"),
    "Darksynth Bass": (["osc1: table=Saw pos=0 unison=2 detune=0.1", "filter1: cutoff=700 res=0.3 drive=0.5",
                        "env1: d=900 s=0.6", "dist: type=tube drive_db=12 mix=0.7"],
                       "a gritty, distorted saw that growls under dark synthwave", "darksynth"),
    "Sub Dive": (["env3: a=1500 d=1 s=1", "mod: env3>pitch=-0.25"], "a sub that dives an octave as it is held", "dive"),
    "Chest Sub": (["sub: level=1", "osc1: level=0.3", "filter1: cutoff=250", "dist: type=soft drive_db=10 mix=0.6",
                   "eq: low_hz=60 low_db=4"],
                  "a saturated, chest-hitting sub and the top rolled off", "chest"),
    "Midnight Sub": (["sub: shape=triangle", "osc1: table=Rounded_Analog pos=0.5 level=0.4", "filter1: cutoff=300",
                      "set: mode=legato glide_ms=60"],
                     "a soft triangle sub that glides in the dark", "midnight"),
    "Classic Reese": (["osc1: unison=1", "osc2: fine=-18 level=0.8", "filter1: cutoff=1200 res=0.15", "set: fx_phaser_on=0"],
                      "two plain saws beating slowly against each other", "classic"),
    "Dark Reese": (["filter1: cutoff=350 res=0.3", "sub: level=0.7", "lfo2: shape=sine rate=0.15",
                    "mod: lfo2>filter1_cutoff=0.15"],
                   "slowly beating saws behind a dark filter that breathes", "dark"),
    "Growl Machine": (["osc1: table=Growl_C pos=0.3", "lfo1: shape=steps sync=1/16 steps=0,1,0.3,0.8,0,0.6,1,0.2",
                       "dist: type=fold drive_db=10 mix=0.5"],
                      "a mechanical growl stepped through a sixteenth sequence", "machine"),
    "Growl Roller": (["osc1: table=Growl_F pos=0.3", "lfo1: sync=1/16 shape=triangle", "sub: level=0.6"],
                     "a rolling sixteenth-note growl for drum and bass", "roller"),
    "Rate Wobble": (["lfo1: shape=steps sync=1/2 smooth=1 steps=1,1,-1,-1,1,-1,1,-1"],
                    "a wobble that doubles its speed halfway through every half bar", "rate"),
    "Neuro Stepper": (["lfo1: shape=steps sync=1/16 steps=0.2,1,-0.4,0.6,-1,0.3,0.9,-0.6",
                       "mod: lfo1>osc1_pos=0.5 lfo1>filter1_cutoff=0.2"],
                      "sixteenth steps that jump the comb-filtered growl between shapes", "stepper"),
    "Round Deep Bass": (["osc1: table=Basic_Shapes pos=0.33 unison=1", "filter1: res=0.05", "env1: d=400 s=0.6"],
                        "a round triangle tone and a soft decay over a deep sub", "round"),
    # Leads.
    "Detuned Fifths": (["osc2: semi=7"], "a detuned saw and a square a fifth above it", "fifths"),
    "Big Room Lead": (["osc1: unison=5 detune=0.2", "osc2: table=Square_PWM pos=0 octave=1 level=0.4",
                       "env1: a=0 d=350 s=0.4 r=300", "reverb: size=0.9 mix=0.3"],
                      "a punchy octave layer in a big-room hall", "bigroom"),
    "Mainstage Lead": (["osc1: unison=9 detune=0.3 width=1.4", "osc2: table=Saw octave=1 level=0.35",
                        "delay: sync=1/4d mix=0.25", "eq: high_db=3"],
                       "a huge nine-voice saw stack and a dotted-quarter echo", "mainstage"),
    "Hands Up Lead": (["osc1: table=Saw_to_Square pos=0.3 unison=5 detune=0.25", "osc2: table=Square_PWM pos=0.5",
                       "lfo2: shape=sine rate=5.5 fade_ms=250", "set: glide_ms=60", "mod: lfo2>fine=0.05"],
                      "a nasal, vibrato-rich hands-up tone", "handsup"),
    "Night Drive Lead": (["osc1: table=Square_PWM pos=0.4 unison=2 detune=0.06", "filter1: cutoff=2600",
                          "lfo2: shape=triangle rate=0.5", "delay: sync=1/4d feedback=0.5 mix=0.3", "chorus: mix=0.45",
                          "mod: lfo2>osc1_pos=0.2"],
                         "a mellow, chorused pulse and long echoes", "synthwave"),
    "Drift Lead": (["osc1: table=Rounded_Analog pos=0.3", "osc2: fine=12", "set: glide_ms=80", "mod: chaos>fine=0.06"],
                   "a rounded analog tone whose pitch drifts like an old oscillator", "drift"),
    "Worm Lead": (["osc1: table=Basic_Shapes pos=0.1 unison=1", "osc2: pos=0 level=0.15", "filter1: cutoff=3000",
                   "env1: a=5 d=200 s=1 r=200", "lfo2: shape=sine rate=5.5 fade_ms=350",
                   "set: mode=legato glide_ms=140 glide_legato=0 voices=1", "mod: lfo2>fine=0.05"],
                  "a high, whining sine with a wobbling vibrato", "worm"),
    "Talkbox Lead": (["osc2: table=Saw level=0.5", "lfo2: rate=5 fade_ms=300", "set: mode=legato glide_ms=60 voices=1",
                      "mod: lfo2>fine=0.04"],
                     "a gliding mono talkbox line and delayed vibrato", "lead"),
    # Saw stacks.
    "Supersaw Pad": (["env1: a=1200 d=2000 s=0.9 r=2500", "filter1: cutoff=3000", "lfo1: shape=sine rate=0.2",
                      "reverb: size=0.8 mix=0.3", "mod: lfo1>osc1_detune=0.15"],
                     "a slow bloom, a breathing detune and a long release", "pad"),
    "Future Chords": (["filter1: cutoff=2500 res=0.2", "env2: d=350 s=0.3", "lfo3: shape=saw_up sync=1/4",
                       "mod: env2>filter1_cutoff=0.35 lfo3>osc1_level=0.5 lfo3>osc2_level=0.5"],
                      "a quarter-note pump and a bright filter swell", "future"),
    "Filter Loop Chords": (["filter1: type=lp24 cutoff=600 res=0.45", "lfo1: shape=sine sync=2/1",
                            "env1: d=300 s=0.3 r=150", "mod: lfo1>filter1_cutoff=0.4"],
                           "a resonant low-pass that loops open and shut over two bars", "filter"),
    "Dub Chord": (["osc1: unison=3 detune=0.08", "filter1: type=lp24 cutoff=900 res=0.3", "env1: a=0 d=220 s=0 r=200",
                   "delay: sync=1/8d feedback=0.7 mix=0.45", "reverb: size=0.7 mix=0.25"],
                  "a short, muted chord fed into long dub echoes", "dub"),
    "Sugar Rush Chords": (["osc1: table=Square_PWM pos=0.2 unison=7 detune=0.2", "osc2: table=Basic_Shapes pos=0.33 octave=2 level=0.25",
                           "env1: d=500 s=0.6"],
                          "sweet square voices and a high triangle sparkle", "sweet"),
    "Horizon Saws": (["osc1: unison=7 detune=0.2 width=1.4", "filter1: cutoff=4000", "env1: a=200 r=1500",
                      "chorus: rate_hz=0.3 depth_ms=5 mix=0.5", "reverb: size=0.85 mix=0.3"],
                     "wide, chorused saws that open onto a long hall", "synthwave"),
    "Chord Stab": (["osc1: unison=3 detune=0.1 width=0.8", "filter1: type=lp24 cutoff=1800 res=0.3", "env1: d=260 r=120",
                    "env2: d=200 s=0", "mod: env2>filter1_cutoff=0.4"],
                   "a filtered house chord that snaps shut", "chord"),
    "Tech Stab": (["osc1: table=Square_PWM pos=0.5 unison=2", "filter1: type=bp cutoff=1200 res=0.25", "env1: d=150 r=100",
                   "delay: sync=1/8d feedback=0.55 mix=0.35"],
                  "a clipped, band-passed bite and a dub echo tail", "tech"),
    "Vocal House Stab": (["osc1: table=Vowels pos=0.2 unison=3", "filter1: type=formant cutoff=1000 res=0.45 mix=0.6",
                          "env2: d=250", "mod: env2>osc1_pos=0.4"],
                         "a sung vowel that shapes every stab", "vocal"),
    "Drop Stab": (["sub: shape=sine level=0.5", "env1: d=500 r=250", "env2: d=120", "dist: type=soft drive_db=8 mix=0.5",
                   "mod: env2>pitch=0.03"],
                  "driven full-width saws, a sub and a pitch snap for the drop", "drop"),
    "Riddim Stab": (["osc1: table=Square_PWM pos=0.2 unison=2 detune=0.05", "filter1: type=lp24 cutoff=1400 res=0.3",
                     "env1: d=200", "dist: type=hard drive_db=10"],
                    "a hard-clipped square edge, short and minimal", "riddim"),
    "Anthem Stab": (["osc2: octave=1 level=0.5", "env1: d=700 r=600", "eq: high_db=2", "reverb: size=0.8 mix=0.3"],
                    "a bright octave doubling and a hall tail", "anthem"),
    "Rooftop Stab": (["osc1: table=Square_PWM pos=0.3 unison=4 detune=0.12", "filter1: cutoff=3500",
                      "chorus: rate_hz=0.5 depth_ms=5 mix=0.5", "delay: sync=1/4 feedback=0.45 mix=0.3"],
                     "a chorused poly colour and a quarter-note echo", "retro"),
    # Plucks.
    "Moving Pluck": (["osc1: table=Sine_to_Saw pos=0.4", "lfo1: shape=triangle sync=1/2",
                      "mod: lfo1>osc1_pos=0.4 lfo1>filter1_cutoff=0.2"],
                     "a timbre that rolls through its table on a half-bar LFO", "moving"),
    "Dream Pluck": (["osc1: table=Tine pos=0.4 unison=3 detune=0.1", "env1: d=900 r=1200", "chorus: mix=0.4",
                     "reverb: size=0.85 mix=0.35"],
                    "a soft tine that dissolves into reverb", "dreamy"),
    "Garage Pluck": (["filter1: cutoff=1500 res=0.2", "env1: d=180", "delay: sync=1/8t"],
                     "a bright, clipped tone and a swung triplet echo", "garage"),
    "Progressive Pluck": (["osc1: unison=7 detune=0.25", "env1: d=600", "delay: sync=1/8d feedback=0.55 mix=0.3",
                           "reverb: size=0.7 mix=0.25"],
                          "wide saws in long, building echoes", "progressive"),
    "Analog Pluck": (["osc1: table=Rounded_Analog pos=0.2 unison=1", "filter1: type=ladder cutoff=500 res=0.4",
                      "mod: chaos>filter1_cutoff=0.05"],
                     "a single rounded oscillator through a warm ladder filter", "analog"),
    # Keys.
    "Reed Piano": (["osc1: table=FM_3:1 pos=0.3", "filter1: cutoff=3500", "lfo2: shape=sine rate=5.5",
                    "dist: type=soft drive_db=6 mix=0.3", "mod: lfo2>osc1_level=-0.2"],
                   "a reedy, slightly barking tone and amp tremolo", "reed"),
    "DX Piano": (["osc1: table=FM_Keys pos=0.6", "osc2: table=FM_Bell pos=0.3 octave=1 level=0.25", "env2: d=400 s=0",
                  "mod: env2>osc1_pos=0.35"],
                 "a glassy FM tine and a bell-bright attack", "dx"),
    "Synth Piano": (["osc1: table=Saw pos=0.5 unison=2 detune=0.05", "osc2: table=Square_PWM pos=0.2",
                     "filter1: type=lp24 cutoff=1500 res=0.15", "env2: d=500 s=0.1", "mod: env2>filter1_cutoff=0.4"],
                    "a hammered synth-saw tone and a closing filter", "synth"),
    "Toy Piano": (["osc1: table=Tine pos=0.9 octave=1", "osc2: table=Glass pos=0.6 octave=2", "filter1: cutoff=9000",
                   "env1: d=500 s=0 r=200"],
                  "a bright, short, slightly tinny toy tine", "toy"),
    "Digital House Keys": (["osc1: table=FM_Keys pos=0.7", "osc2: table=Square_PWM pos=0.5 level=0.25", "filter1: cutoff=5000",
                            "env1: d=900 s=0.2", "delay: sync=1/8d feedback=0.3 mix=0.2"],
                           "a bright, bell-edged digital piano with a house echo", "digital"),
    "Rock Organ": (["osc1: table=Drawbar_Organ pos=0.9", "lfo2: shape=sine rate=6.5", "chorus: rate_hz=6 depth_ms=2 mix=0.4",
                    "dist: type=tube drive_db=14 mix=0.7", "mod: lfo2>fine=0.02"],
                   "full drawbars through an overdriven amp and a fast rotary chorus", "rock"),
    "Pipe Organ": (["osc1: table=Pipe_Organ pos=0.5 unison=2 detune=0.03", "osc2: table=Pipe_Organ pos=0.2 octave=-1 level=0.45",
                    "osc3: table=Octaves pos=0.6 octave=1 level=0.2", "env1: a=120 d=100 s=1 r=500",
                    "reverb: size=0.95 mix=0.4", "mod: macro4>osc3_level=0.5"],
                   "principal and sixteen-foot registers that speak slowly into a church", "pipe"),
    "Stab Organ": (["osc1: table=Jazz_Organ pos=0.6", "filter1: cutoff=4500", "env1: a=1 d=200 s=0 r=80"],
                   "a percussive jazz-organ chop that cuts off short", "stab"),
    "Wah Clav": (["filter1: type=lp24 cutoff=600 res=0.6", "env2: d=250 s=0.1", "mod: env2>filter1_cutoff=0.5"],
                 "an envelope wah that quacks open on every note", "wah"),
    "Dry Clav": (["osc1: pos=0.85", "filter1: type=hp12 cutoff=250 res=0.1", "env1: d=250", "eq: high_db=3",
                  "set: fx_chorus_on=0"],
                 "a thin, bone-dry pickup tone and a short decay", "dry"),
    "Phase Clav": (["phaser: rate_hz=0.6 depth=0.8 feedback=0.6 mix=0.6"], "a swirling phaser over a snappy clav bite", "phaser"),
    # Strings and brass.
    "Synth Strings": (["osc1: table=Saw pos=0.2 unison=6 detune=0.18", "osc2: table=Square_PWM pos=0.3",
                       "filter1: type=lp24 cutoff=2600 res=0.2", "chorus: depth_ms=5 mix=0.5"],
                      "detuned saws and pulse in a thick chorus", "synth"),
    "Low Strings": (["osc1: octave=-1", "osc2: table=Strings pos=0.1 octave=-1", "filter1: cutoff=1800", "env1: a=400 r=900",
                     "eq: low_db=2"],
                    "cellos and basses an octave down, slow to speak", "low"),
    "Brass Section": (["osc1: table=FM_Brass pos=0.4 unison=6 detune=0.12 width=1.2", "osc2: table=Brass pos=0.5 fine=-8",
                       "env1: a=70", "reverb: size=0.6 mix=0.2"],
                      "several players spread across the stereo field in a hall", "section"),
    "Sunset Brass": (["osc1: table=Saw pos=0.2 unison=4", "osc2: table=Square_PWM pos=0.4 fine=8", "filter1: cutoff=900 res=0.25",
                      "env2: a=150 d=900", "chorus: mix=0.5", "delay: sync=1/4d feedback=0.4 mix=0.25"],
                     "a warm, chorused poly-synth colour and a slow filter swell", "synthwave"),
    # Bells and mallets.
    "Tubular Bell": (["osc1: table=Chime pos=0.4", "osc2: table=Bronze pos=0.5 octave=0 level=0.35",
                      "env1: d=6000 r=3000 dc=0.8", "env2: d=2000", "reverb: size=0.8 mix=0.25"],
                     "a long, inharmonic tubular ring that hums after the strike", "tubular"),
    "Block Bell": (["osc1: table=FM_Wood pos=0.6", "osc2: on=0", "filter1: type=bp cutoff=1200 res=0.3",
                    "env1: d=180 s=0 r=100"],
                   "a hollow wooden-block knock and a short ring", "woodblock"),
    "Cruise Sequence": (["osc1: table=Saw pos=0.2 unison=2", "filter1: type=ladder cutoff=900", "env1: d=350 s=0.2",
                         "chorus: mix=0.4", "delay: sync=1/8d feedback=0.45 mix=0.3"],
                        "chorused saws and dotted-eighth echoes for night driving", "cruise"),
    # Voices.
    "Vocal Chop": (["env1: a=2", "lfo1: shape=sample_hold sync=1/8", "lfo3: shape=square sync=1/16",
                    "mod: lfo3>osc1_level=-0.9"],
                   "syllables chopped on sixteenths and jumping between vowels", "chop"),
    "Wow Box": (["osc1: table=Wow pos=0", "lfo1: shape=sine sync=1/4", "mod: lfo1>osc1_pos=0.8"],
                "a wah-wah mouth that sings u-a-u on every beat", "wow"),
    # Effects.
    "Downlifter": (["env2: a=0 d=3000 s=0", "mod: env2>pitch=0.15"], "a filter and pitch that fall from the top", "downlifter"),
    "Impact": (["noise: level=0.8", "sub: shape=sine level=0.9", "osc1: table=Basic_Shapes pos=0 unison=1 phase_rand=0 octave=-1",
                "filter1: type=lp24 cutoff=600 res=0.1", "env1: a=0 d=1800 s=0 r=800", "env2: a=0 d=400 s=0",
                "reverb: size=0.9 mix=0.35", "mod: env2>pitch=0.25"],
               "a noise burst over a sub that drops away", "impact"),
    "Doder": (["osc1: table=Vowels pos=0.3 unison=1", "osc2: table=Saw level=0.5", "noise: level=0.15",
               "filter1: type=formant cutoff=1000 res=0.6 mix=0.8", "env1: a=5 d=400 s=0.9 r=300", "env2: a=0 d=300 s=0",
               "lfo1: shape=sample_hold sync=1/8", "mod: env2>filter1_cutoff=0.15 lfo1>filter1_morph=0.8"],
              "a robotic, vocoder-like voice that steps between vowels", "vocoder"),
    "Reverse Swell": (["noise: level=0.3", "filter1: type=lp24 cutoff=400", "env1: a=2500 d=10 s=1 r=60",
                       "env2: a=2500 d=1 s=1", "reverb: size=0.9 mix=0.5"],
                      "a reversed-reverb swell that sucks in and stops dead", "reverse"),
    "Glitch Burst": (["env1: a=0 d=600 s=0 r=100", "lfo1: shape=sample_hold sync=1/32", "lfo3: shape=square sync=1/32",
                      "dist: type=bitcrush drive_db=12 mix=0.6",
                      "mod: lfo1>filter1_cutoff=0.5 lfo1>pitch=0.1 lfo3>osc1_level=-0.8"],
                     "bit-crushed fragments that stutter and jump on thirty-second notes", "glitch"),
    "Tension Drone": (["noise: level=0.1", "osc2: table=Saw semi=1 level=0.5", "osc3: table=Saw semi=6 level=0.3",
                       "filter1: type=lp24 cutoff=500 res=0.3", "env2: a=6000 d=1 s=1"],
                      "a minor-second and tritone cluster that tightens as it is held", "tension"),
    "White Sweep": (["noise: type=white level=0.9", "osc1: on=0", "filter1: type=hp12 cutoff=300 res=0.2",
                     "env2: a=2000 d=2000 s=0", "mod: env2>filter1_cutoff=0.7"],
                    "white noise swept up and back down through a high-pass", "sweep"),
    "Fall Away": (["noise: level=0.6", "filter1: type=lp12 cutoff=300", "env1: a=0 d=4000 s=0 r=1500",
                   "env2: a=0 d=4000 s=0 dc=-0.3", "mod: env2>filter1_cutoff=0.6 env2>pitch=0.3"],
                  "noise and tone that sink and fade away", "downlifter"),
    "Uplift Riser": (["noise: type=white level=0.8", "filter1: type=bp cutoff=300 res=0.3", "env1: a=3000 d=1 s=1 ac=0.6",
                      "reverb: size=0.8 mix=0.3",
                      "mod: env2>filter1_cutoff=0.7"],
                     "white noise swelling through a rising band-pass into reverb", "uplift"),
    # Huge layers.
    "Rise And Shine": (["filter1: cutoff=600", "env2: a=6000 d=1 s=1", "shimmer: amount=0.5 mix=0.35",
                        "mod: env2>filter1_cutoff=0.5 env2>pitch=0.02"],
                       "a filter and shimmer that rise slowly into a bright bloom", "rise"),
    "War Drums Hit": (["osc1: table=Basic_Shapes pos=0 unison=1 octave=-1 phase_rand=0", "noise: type=brown level=0.6",
                       "env1: a=0 d=1500 s=0 r=1200", "env2: a=0 d=80 s=0", "dist: type=tube drive_db=8 mix=0.4",
                       "reverb: size=0.95 mix=0.4", "mod: env2>pitch=0.3"],
                      "a boomy, distorted drum hit in a vast hall", "hit"),
    "Hyper Stack": (["osc1: unison=16 detune=0.5 width=2", "osc2: table=Saw octave=1 unison=8 detune=0.4 level=0.4",
                     "osc3: table=Saw octave=2 unison=4 level=0.2", "filter1: cutoff=9000"],
                    "sixteen-voice saws stacked over three octaves", "hyper"),
    "Low Braam": (["osc1: octave=-2", "osc2: octave=-2", "filter1: cutoff=900", "sub: level=0.6",
                   "dist: type=tube drive_db=10 mix=0.5"],
                  "a distorted braam an octave lower, more rumble than blare", "low"),
    # Drones.
    "Monolith": (["osc1: table=Fifths_Stack pos=0.6 unison=4 octave=-1", "osc2: octave=-2", "filter1: cutoff=900",
                  "sub: shape=sine level=0.5"],
                 "a massive, static stack of octaves and fifths", "monolith"),
    "Warm Bed": (["osc1: table=Soft_Pad pos=0.3", "osc2: table=Even_Build pos=0.4", "filter1: cutoff=1400 res=0.1",
                  "chorus: mix=0.5"],
                 "soft, tube-warm harmonics to lie under a mix", "warm"),
    "Spectral Rain": (["osc1: table=Shimmer_Partials pos=0.5", "lfo1: shape=sample_hold rate=6",
                       "delay: sync=1/8 feedback=0.6 mix=0.35", "mod: lfo1>osc1_pos=0.5"],
                      "scattered high partials that fall like rain", "spectral"),
    "Undertow": (["osc1: table=Deep_Drift pos=0.4 octave=-1", "filter1: cutoff=500 res=0.35", "noise: type=brown level=0.2",
                  "lfo2: shape=sine rate=0.03", "mod: lfo2>filter1_cutoff=0.4"],
                 "a deep current that drags its filter slowly back and forth", "undertow"),
    "Dawn Chorus": (["osc1: table=Morning pos=0.3", "osc2: table=Glass pos=0.5 octave=1 level=0.25",
                     "lfo3: shape=sample_hold rate=5", "chorus: rate_hz=0.25 depth_ms=7 mix=0.55", "mod: lfo3>osc2_pos=0.6"],
                    "a brightening morning tone with chirping glassy partials above", "dawn"),
    # Drums (the first few only say what they are: their sounds differ already).
    "Snare Tight": ([], "a short, tight crack", "tight"),
    "Big Snare": ([], "a full body and a long noise tail", "big"),
    "Rimshot": ([], "a sharp, ringing crack off the rim", "rim"),
    "Zap Perc": ([], "a fast, laser-like pitch zap", "zap"),
    "Hat Closed": ([], "a short, closed chick", "closed"),
    "Hat Open": ([], "a long, open sizzle", "open"),
    "Hat Pedal": ([], "a soft, short foot-pedal chick", "pedal"),
    "Kick Drop Tone": ([], "a short, round thump for the drop", "drop"),
    "Crunch Kick": ([], "a crunchy, driven attack", "crunch"),
    "Snare 909": (["osc1: pos=0.1 level=0.5", "noise: level=0.8", "filter1: type=hp12 cutoff=1200 res=0.1", "env1: d=220",
                   "env2: d=25", "mod: env2>pitch=0.25"],
                  "a bright noise snap over a pitched body, in the classic drum-machine way", "909"),
    "Pocket Snare": (["osc1: level=0.7", "noise: level=0.5", "filter1: cutoff=1800 res=0.15", "env1: d=120"],
                     "a dry, tight backbeat that sits in the pocket", "pocket"),
    "Snare Build Tone": (["osc1: level=0.8", "filter1: cutoff=2800 res=0.35", "env1: d=300", "env2: d=200",
                          "mod: env2>pitch=0.1"],
                         "a pitched tone that rings through a build-up roll", "build"),
    "Trap Snare": (["osc1: level=0.35", "noise: level=0.9", "filter1: type=hp12 cutoff=1800", "env1: d=200",
                    "reverb: size=0.5 mix=0.2"],
                   "a crisp, noisy crack in a short room", "trap"),
    "Snap": (["osc1: level=0.05", "noise: level=0.8", "filter1: cutoff=3000 res=0.3", "env1: d=70"],
             "a short, high finger snap", "snap"),
    "Party Clap": (["env1: d=260", "chorus: mix=0.5", "reverb: size=0.6 mix=0.3"], "a crowd of loose hands in a room",
                   "party"),
    "Stack Clap": (["osc1: level=0.4 pos=0.67", "noise: level=0.9", "filter1: cutoff=1100 res=0.25", "env1: d=220",
                    "dist: type=soft drive_db=8 mix=0.5", "reverb: size=0.4 mix=0.15"],
                   "saturated layers stacked for a drop", "stack"),
    "Tick Hat": (["filter1: cutoff=11000", "osc2: level=0.15", "env1: d=30 r=20"], "a tiny, very short tick", "tick"),
    "Ride": (["noise: level=0.4", "filter1: cutoff=5000", "osc2: table=Bronze pos=0.6 octave=2 level=0.5", "env1: d=1800 r=800"],
             "a pinging bell over a long wash", "ride"),
    "Crash": (["noise: level=1", "filter1: type=hp12 cutoff=3500", "osc2: table=Cymbal_Wash pos=0.5 octave=2 level=0.4",
               "env1: d=2500 r=1200"],
              "a loud, bursting crash that washes out slowly", "crash"),
    "Sizzle Hat": (["noise: level=0.9", "filter1: cutoff=9500 res=0.35", "osc2: table=Tin pos=0.7", "env1: d=600 r=300"],
                   "a bright, open, fizzing sizzle", "sizzle"),
    "Wash Ride": (["filter1: type=hp12 cutoff=4000", "osc2: table=Cymbal_Wash pos=0.8 level=0.45", "env1: a=20 d=3000 r=1500",
                   "chorus: mix=0.3"],
                  "a dense ride wash that blooms and hangs", "wash"),
    "Shaker": (["noise: level=0.9", "osc2: on=0", "filter1: type=bp cutoff=6000 res=0.2", "env1: a=25 d=90"],
               "a soft-attack shake of fine grains", "shaker", "Percussion hit"),
    "Tambourine": (["osc2: table=Tin pos=0.8 level=0.6", "env1: d=250 r=150", "lfo3: shape=sample_hold rate=40",
                    "mod: lfo3>osc2_pos=0.4"],
                   "jingling metal zils over a short shake", "tambourine"),
    "Sand Shaker": (["noise: type=pink level=0.9", "osc2: on=0", "filter1: type=bp cutoff=4000 res=0.1", "env1: a=40 d=140"],
                    "a darker, gritty shake of sand", "sand", "Percussion hit"),
    "Cowbell": (["osc1: table=Basic_Shapes pos=1 octave=1", "osc2: table=Basic_Shapes pos=1 octave=1 semi=7 level=0.8",
                 "filter1: type=bp cutoff=900 res=0.3", "env1: d=350 dc=0.8", "env2: d=1"],
                "two square partials a fifth apart through a band-pass, like an analog cowbell", "cowbell"),
    "Clave": (["osc1: table=Basic_Shapes pos=0 octave=3", "osc2: on=0", "filter1: type=bp cutoff=2500 res=0.6",
               "env1: d=60 dc=0.9", "env2: d=1"],
              "a short, high wooden click that rings for an instant", "clave"),
    "Side Stick": (["osc1: table=FM_Wood pos=0.5", "noise: type=white level=0.3", "filter1: type=bp cutoff=1600 res=0.5",
                    "env1: d=80"],
                   "a woody cross-stick knock and a little noise", "sidestick"),
    "Conga": (["osc1: pos=0", "noise: type=pink level=0.15", "filter1: type=lp12 cutoff=3000", "env1: d=300 dc=0.7",
               "env2: d=150", "mod: env2>pitch=0.05"],
              "a hand-struck skin whose pitch bends down as it rings", "conga", "Hand drum"),
    "Hex Tom": (["osc1: pos=0.33", "noise: type=white level=0.25", "filter1: type=lp12 cutoff=2500", "env1: d=600",
                 "env2: d=300", "mod: env2>pitch=0.3"],
                "an electronic drum-pad tone and a long pitch sweep", "electronic"),
    "Mouth Perc": (["osc1: table=Vowels pos=0.6", "noise: type=pink level=0.3", "filter1: type=formant cutoff=1200 res=0.5 mix=0.8",
                    "env2: d=30", "mod: env2>pitch=0.2"],
                   "a beatboxed mouth pop shaped by a vowel", "beatbox"),
    "Sub Boom": (["env1: d=1400 r=300", "env2: d=70", "dist: type=soft drive_db=6 mix=0.5", "mod: env2>pitch=0.3"],
                 "a long, saturated boom that rings out as a sub", "boom"),
    "Slam": (["noise: type=white level=0.5", "filter1: cutoff=4000 drive=0.8", "env1: d=600", "dist: type=hard drive_db=10 mix=0.5",
              "reverb: size=0.7 mix=0.25"],
             "a noise crack driven hard into a short room", "slam"),
}


CAT_WORDS = {"supersaw": "supersaw", "drums": "drums"}


def family_for(category, name):
    if category in FAMILY:
        return category
    low = name.lower()
    for words, fam in ROLE:
        if any(w in low for w in words):
            return fam
    return {"funk": "keys", "house": "keys", "electro": "lead", "dubstep": "bass", "dnb": "bass",
            "drone": "drone", "edm": "lead", "synthwave": "lead"}[category]


def drum_lines(name):
    low = name.lower()
    if "kick" in low or "boom" in low or "slam" in low:
        return ["osc1: table=Basic_Shapes pos=0 unison=1 phase_rand=0", "env1: a=0 d=%d s=0 r=80" % (900 if "long" in low or "deep" in low or "808" in low else 380),
                "env2: a=0 d=45 s=0 dc=0.8", "filter1: type=lp12 cutoff=1200 drive=%s" % ("0.7" if "hard" in low or "crunch" in low else "0.3"),
                "mod: env2>pitch=0.45"], "kick"
    if "tom" in low or "conga" in low:
        return ["osc1: table=Basic_Shapes pos=0.1 unison=1 phase_rand=0", "env1: a=0 d=420 s=0 r=100", "env2: a=0 d=80 s=0", "mod: env2>pitch=0.15"], "tom"
    if "hat" in low or "shaker" in low or "ride" in low or "crash" in low or "tambourine" in low or "sizzle" in low or "wash" in low:
        long = any(w in low for w in ("open", "ride", "crash", "wash", "sizzle"))
        return ["osc1: on=0", "noise: type=white level=0.8", "filter1: type=hp24 cutoff=%d res=0.2" % (9000 if "tick" in low or "closed" in low else 7000),
                "osc2: table=Metal_Clusters pos=1 octave=3 level=0.3",
                "env1: a=0 d=%d s=0 r=%d" % ((900, 400) if long else (70, 40))], "cymbal"
    if "cowbell" in low or "clave" in low or "block" in low or "stick" in low or "rim" in low:
        return ["osc1: table=Bell_Partials pos=0.4 unison=1 phase_rand=0", "osc2: semi=7 table=Basic_Shapes pos=1 level=0.4",
                "filter1: type=bp cutoff=2500 res=0.4", "env1: a=0 d=160 s=0 r=60"], "perc"
    if "zap" in low or "mouth" in low:
        return ["osc1: table=Basic_Shapes pos=0.67 unison=1", "env1: a=0 d=150 s=0", "env2: a=0 d=60 s=0", "mod: env2>pitch=0.6"], "perc"
    # snares and claps: tone plus noise
    clap = "clap" in low or "snap" in low
    return ["osc1: table=Basic_Shapes pos=0.33 unison=1 phase_rand=0 level=%s" % ("0.2" if clap else "0.6"),
            "noise: type=white level=0.7", "filter1: type=bp cutoff=%d res=0.2" % (1400 if clap else 2200),
            "env1: a=0 d=%d s=0 r=80" % (260 if "fat" in low or "big" in low else 160), "env2: a=0 d=35 s=0",
            "mod: env2>pitch=0.15"], "snare" if not clap else "clap"


def merge_lines(lines):
    """Merges section lines with the same section, the later keys winning; mod lines join."""
    order, sections, mods = [], {}, []
    for line in lines:
        sec, body = line.split(":", 1)
        sec = sec.strip()
        if sec == "mod":
            mods.extend(body.split())
            continue
        if sec not in sections:
            sections[sec] = {}
            order.append(sec)
        for tok in body.split():
            k, v = tok.split("=", 1)
            sections[sec][k] = v
    out = []
    for sec in order:
        out.append(sec + ": " + " ".join(k + "=" + v for k, v in sections[sec].items()))
    seen, kept = set(), []
    for m in mods:
        route = m.split("=")[0]
        if route in seen:
            kept = [x for x in kept if x.split("=")[0] != route]
        seen.add(route)
        kept.append(m)
    if kept:
        out.append("mod: " + " ".join(kept[:12]))
    return out


def preset(category, name, index, levels):
    fam = family_for(category, name)
    lines, stem, role, level = FAMILY[fam]
    lines = list(lines)
    phrases, tags = [], [role] if category not in FAMILY else []
    if fam == "drums":
        extra, kind = drum_lines(name)
        lines = lines + extra
        tags.append(kind)
        stem = {"kick": "Kick drum", "tom": "Tuned tom", "cymbal": "Metallic noise hit", "perc": "Percussion hit",
                "snare": "Snare", "clap": "Clap"}[kind]
    for word in name.lower().replace("-", " ").split():
        if word in TOUCH:
            extra, phrase, tag = TOUCH[word]
            lines += extra
            if phrase not in phrases:
                phrases.append(phrase)
            if tag not in tags:
                tags.append(tag)
    if name in NAMED:
        extra, phrase, tag, *own_stem = NAMED[name]
        lines += extra
        phrases = [phrase]
        if tag not in tags:
            tags.append(tag)
        stem = own_stem[0] if own_stem else stem
    # A small, deterministic variation so presets of one family differ even without touches.
    lines.append("set: chaos_rate=%.2f" % (0.3 + (index % 7) * 0.2))
    if category not in FAMILY:
        tags.append(category)
    tags.append(stem.split()[-1].lower())
    desc = stem
    if phrases:
        desc += " with " + ", ".join(phrases[:-1]) + (" and " if len(phrases) > 1 else "") + phrases[-1]
    desc += {"bass": "; mono, with a centred low end", "lead": "; glides when played legato",
             "pad": "; slow to bloom, long release", "drone": "; evolves slowly on one held note",
             "keys": "; velocity opens the tone", "pluck": "; velocity brightens the attack",
             "drums": "; tuned for C4", "fx": "; hold a note and let it move", "supersaw": "; macro 2 widens the stack",
             "huge": "; big enough to fill the mix alone", "bell": "; rings out after release"}.get(fam, "")
    seen = []
    for t in tags:
        t = t.replace(",", "")
        if t and t not in seen:
            seen.append(t)
    level = levels.get(name, level)
    head = "= %s | %s | %s | %s | %.1f" % (name, category, desc, ",".join(seen[:6]), level)
    return [head] + merge_lines(lines)


def settings_of(lines):
    """A preset's section lines as ({section: {key: value}}, [mod routes]); None when it has
    lines of another kind (a base or its tables)."""
    sections, mods = {}, []
    for line in lines:
        if line.startswith("@"):
            return None
        sec, body = line.split(":", 1)
        sec = sec.strip()
        if sec == "tables":
            return None
        if sec == "mod":
            mods.extend(body.split())
            continue
        for tok in body.split():
            k, v = tok.split("=", 1)
            sections.setdefault(sec, {})[k] = v
    return sections, mods


def derived_lines(own, base):
    """The lines that, after "@ <base>", give exactly the settings `own` writes out in full, or
    None when none can: the base may set no key the preset leaves alone (it would be inherited),
    and its modulation routes must open the preset's, in order (the preset's own then fill the
    next slots as they do when written out)."""
    (secs, mods), (base_secs, base_mods) = own, base
    if any(sec not in secs or any(k not in secs[sec] for k in keys) for sec, keys in base_secs.items()):
        return None
    route = lambda m: m.split("=")[0]
    if [route(m) for m in mods[:len(base_mods)]] != [route(m) for m in base_mods]:
        return None
    out = []
    for sec, keys in secs.items():
        changed = [k + "=" + v for k, v in keys.items() if base_secs.get(sec, {}).get(k) != v]
        if changed:
            out.append(sec + ": " + " ".join(changed))
    new_mods = [m for m in mods if m not in base_mods]
    if new_mods:
        out.append("mod: " + " ".join(new_mods))
    return out


# How many presets the text writes as a variation of an earlier one ("@" and what differs), and
# how many of those vary a preset that is itself a variation.
DERIVED, DERIVED_TWICE = 53, 7


def derive(blocks):
    """Writes the presets closest to an earlier one (fewest changes for their size, never none)
    as variations of it, DERIVED in all and DERIVED_TWICE of them on a variation."""
    settings = [settings_of(b[1:]) for b in blocks]
    name = lambda b: b[0][2:].split("|")[0].strip()
    base_of = {}
    for i, b in enumerate(blocks):
        if len(b) > 1 and b[1].startswith("@ "):
            base_of[i] = next(j for j in range(i) if name(blocks[j]) == b[1][2:].strip())
    choices = []
    for i, own in enumerate(settings):
        if own is None:
            continue
        size = sum(len(k) for k in own[0].values()) + len(own[1])
        best = None
        for j in range(i):
            if settings[j] is None:
                continue
            lines = derived_lines(own, settings[j])
            if lines is None:
                continue
            changes = sum(len(l.split()) - 1 for l in lines)
            if changes and (best is None or changes < best[0]):
                best = (changes, j, lines)
        if best:
            choices.append((best[0] / size, best[0], i, best[1], best[2]))
    choices.sort()
    rank = {c[2]: c for c in choices}
    chosen = {}
    derived = lambda: {**base_of, **chosen}
    twice = lambda: sum(1 for j in derived().values() if j in derived())
    for _, _, i, j, _ in choices:
        if len(derived()) == DERIVED:
            break
        chosen[i] = j
        if twice() > DERIVED_TWICE:
            del chosen[i]
    # Too few variations of variations: trade the farthest plain ones for the closest of those.
    while twice() < DERIVED_TWICE:
        gain = next(c for c in choices if c[2] not in derived() and c[3] in derived())
        lose = next(i for _, _, i, j, _ in reversed(choices)
                    if i in chosen and j not in derived() and i not in derived().values())
        del chosen[lose]
        chosen[gain[2]] = gain[3]
    assert len(derived()) == DERIVED and twice() == DERIVED_TWICE, (len(chosen), twice())
    for i, j in chosen.items():
        blocks[i] = [blocks[i][0], "@ " + name(blocks[j])] + rank[i][4]
    return blocks


def measured(block, levels):
    """A baked preset's block with its header's level as measured, when it has been."""
    fields = block[0].split(" | ")
    name = fields[0][2:].strip()
    if name in levels and len(fields) >= 5:
        fields[4] = "%.1f" % levels[name]
    return [" | ".join(fields)] + block[1:]


def build_text():
    parts = ["# Tide factory presets. The fifth header field is a calibrated output level, not hand-tuned.",
             "# macro1 = brightness / tone, macro2 = movement / character, macro3 = space (reverb, delay),",
             "# macro4 = something particular to the patch.",
             "# Drums are tuned for C4 (MIDI note 60); other keys re-pitch them. In the genre categories the first tag",
             "# names the role (bass, lead, pad, keys, pluck, brass, drums, fx, texture ...).", ""]
    levels = calibrated_levels()
    # The opening presets stand as written, their levels too.
    blocks = [b.split("\n") for b in OPENING.strip("\n").split("\n\n")]
    index = 0
    baked = baked_presets()
    for category, names in NAMES.items():
        for name in [n.strip() for n in names.split(",")]:
            index += 1
            if name in ("Sub Sine", "808 Long", "808 Punchy"):
                continue
            blocks.append(measured(baked[name], levels) if name in baked else preset(category, name, index, levels))
    for block in derive(blocks):
        parts.extend(block)
        parts.append("")
    return "\n".join(parts)


def main():
    text = build_text()
    assert ")TIDE_PRESETS\"" not in text
    with open(OUT, "w") as f:
        f.write("// Generated by scripts/tide/make_presets.py: edit the script, not this file.\n")
        f.write('#include "engine/dsp/tide/presets.h"\n\nnamespace dsp::tide::presets {\n\n')
        f.write("std::string_view factory_text() noexcept {\n  static constexpr std::string_view kText =\n      R\"TIDE_PRESETS(")
        f.write(text)
        f.write(")TIDE_PRESETS\";\n  return kText;\n}\n\n}  // namespace dsp::tide::presets\n")
    print("presets:", text.count("\n= ") + (1 if text.startswith("= ") else 0))


if __name__ == "__main__":
    main()
