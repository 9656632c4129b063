#!/usr/bin/env python3
"""Writes Videz's factory preset text (presets.txt) into engine/dsp/videz/factory_presets.cpp.

The presets are sound-design data: each entry below is the header (name, category, about,
tags, level in dB) and the settings in the preset text's own shorthand. Run it after editing:

    scripts/videz/make_presets.py
"""
import pathlib

ROOT = pathlib.Path(__file__).resolve().parents[2]
OUT = ROOT / "engine/dsp/videz/factory_presets.cpp"

HEAD = """# Videz factory presets. One preset: a header line
#   = Name | category | about | tags | level
# then settings lines of name=value tokens (choices by name: saw, 16, legato, 1/8d ...).
# Shorthands: fenv=attack,decay,sustain,release and aenv=... set an envelope (ms, ms, 0-1, ms);
# mod=source>destination:amount adds a modulation row, wmod=... one whose depth follows the
# mod wheel; seq: writes the step pattern (semitones, r rest, ! accent, / glide, ~ tie);
# "@ Name" copies an earlier preset. The last header field is the calibrated output level.
"""

P = []


def add(name, cat, about, tags, level, *lines):
    P.append((name, cat, about, tags, level, lines))


# ---------------------------------------------------------------- bass (31)
add("Rubber Funk", "bass", "Round, bouncy funk bass: a snappy filter pluck over a saw and a square, sliding on legato notes",
    "funk,round,pluck,classic", -8.9,
    "osc1_wave=saw osc2_wave=square osc1_octave=16 osc2_octave=16 osc2_fine=4 mix_osc1=0.8 mix_osc2=0.6 mix_sub=0.3 "
    "cutoff=380 resonance=0.35 env_amount=0.55 drive=0.25 mod1_amount=0 fenv=0,200,0.1,80 aenv=1,320,0.72,55 "
    "glide_ms=40 glide_mode=legato age=0.15")
add("Elastic Thumb", "bass", "Snappy, percussive funk bass that pops on accents and sits on the downbeat",
    "funk,slap,snappy,velocity", -9,
    "@ Rubber Funk", "fenv=0,120,0.05,60 filter_velocity=0.6 fenv_velocity=0.7 resonance=0.45")
add("Strut Bass", "bass", "Strutting square bass with a short, woody filter blip", "funk,square,wood", -9,
    "osc1_wave=square osc2_wave=square osc1_octave=16 osc2_octave=32 mix_osc2=0.4 cutoff=300 env_amount=0.5",
    "fenv=0,160,0.05,70 aenv=1,260,0.6,60 resonance=0.3 mod1_amount=0")
add("Pocket Low", "bass", "Soft, warm low end that stays in the pocket under a groove", "warm,soft,round", -8,
    "osc1_wave=triangle osc2_wave=saw osc1_octave=16 osc2_octave=16 mix_osc2=0.35 mix_sub=0.5 cutoff=420",
    "env_amount=0.25 fenv=2,300,0.3,100 aenv=2,400,0.85,80 mod1_amount=0")
add("Fat Fingers", "bass", "Three detuned saws through a closed ladder: the fat classic", "fat,classic,detuned", -10,
    "osc1_wave=saw osc2_wave=saw osc3_wave=saw osc1_octave=16 osc2_octave=16 osc3_octave=16 mix_osc3=0.7",
    "osc2_fine=-8 osc3_fine=9 cutoff=500 env_amount=0.45 resonance=0.25 fenv=1,260,0.15,90 aenv=1,300,0.8,70 mod1_amount=0")
add("Stadium Drive", "bass", "Driven rock bass with the overdrive loop pushed into growl", "rock,drive,growl", -11,
    "@ Fat Fingers", "feedback=0.55 drive=0.5 out_drive=0.3 cutoff=700 resonance=0.2")
add("Granite Bass", "bass", "Hard, gritty square and saw bass with a punchy attack", "rock,grit,punch", -10,
    "osc1_wave=square osc2_wave=saw osc1_octave=16 osc2_octave=16 drive=0.45 feedback=0.35 cutoff=600",
    "env_amount=0.5 fenv=0,180,0.2,80 aenv=0,250,0.75,60 mod1_amount=0")
add("Deep Pressure", "bass", "Sub-heavy sine and triangle bass for pressure you feel", "sub,deep,sine", -7,
    "osc1_wave=triangle osc1_octave=32 mix_osc2=0 mix_sub=0.6 sub_wave=sine cutoff=300 env_amount=0.1",
    "aenv=3,500,0.9,120 mod1_amount=0")
add("Floor Shaker", "bass", "Sub bass with a touch of saw for the speakers that cannot go low", "sub,club,saw", -8,
    "@ Deep Pressure", "osc2_wave=saw osc2_octave=16 mix_osc2=0.25 cutoff=450")
add("Basement Sub", "bass", "Pure, clean sub oscillator with a soft attack", "sub,clean,pure", -7,
    "osc1_wave=triangle osc1_octave=16 mix_osc1=0.5 mix_osc2=0 mix_sub=0.8 sub_wave=sine sub_octave=-1",
    "cutoff=250 resonance=0 env_amount=0 aenv=5,400,1,150 mod1_amount=0")
add("Acid Wire", "bass", "Squelchy acid line: high resonance, accent-hungry envelope and slides", "acid,squelch,303", -10,
    "osc1_wave=saw osc2_wave=saw mix_osc2=0 cutoff=420 resonance=0.78 env_amount=0.7 drive=0.3",
    "fenv=0,180,0.05,60 aenv=1,200,0.6,50 glide_ms=60 glide_mode=legato mod1_amount=0")
add("Acid Square", "bass", "The acid line on a square wave: hollower, with the same squelch", "acid,square,squelch", -10,
    "@ Acid Wire", "osc1_wave=square")
add("Vinegar Line", "bass", "Sour, biting acid bass with overdrive in the loop", "acid,bite,drive", -11,
    "@ Acid Wire", "feedback=0.45 drive=0.55 resonance=0.72")
add("Reese Current", "bass", "Two detuned saws beating slowly: the rolling reese", "reese,detuned,dnb", -10,
    "osc1_wave=saw osc2_wave=saw osc1_octave=16 osc2_octave=16 osc2_fine=18 mix_sub=0.3 cutoff=900",
    "resonance=0.2 env_amount=0.1 aenv=5,400,0.9,150 mod=lfo2>cutoff:0.08 lfo2_rate=0.3 mod1_amount=0")
add("Undertow Reese", "bass", "Darker reese with a slow filter undertow", "reese,dark,slow", -10,
    "@ Reese Current", "cutoff=500 lfo2_rate=0.15 drive=0.35")
add("Disco Octaves", "bass", "Bright octave-jumping disco bass", "disco,octave,bright", -10,
    "osc1_wave=saw osc2_wave=square osc1_octave=16 osc2_octave=8 mix_osc2=0.5 cutoff=900 env_amount=0.45",
    "fenv=0,150,0.2,70 aenv=0,180,0.6,50 mod1_amount=0")
add("Club Pump", "bass", "Short, punchy club bass for four-on-the-floor", "club,house,punch", -9,
    "osc1_wave=saw osc2_wave=saw osc2_fine=7 osc1_octave=16 osc2_octave=16 cutoff=650 env_amount=0.5",
    "fenv=0,120,0.1,50 aenv=0,160,0.3,40 mod1_amount=0")
add("Mirror Ball", "bass", "Glittering disco bass with a wide pulse", "disco,pulse,glitter", -10,
    "osc1_wave=wide_pulse osc2_wave=saw osc1_octave=16 osc2_octave=16 cutoff=1100 env_amount=0.35",
    "fenv=0,140,0.25,60 aenv=0,200,0.7,60 mod1_amount=0")
add("Neon Pop Bass", "bass", "80s pop bass: bright, tight, detuned", "80s,pop,bright", -10,
    "osc1_wave=saw osc2_wave=saw osc2_fine=10 osc1_octave=16 osc2_octave=16 cutoff=1000 env_amount=0.4",
    "fenv=0,220,0.2,80 aenv=0,240,0.7,60 mod1_amount=0")
add("Chrome Pulse Bass", "bass", "Narrow pulse bass with a metallic edge", "80s,pulse,metal", -10,
    "osc1_wave=narrow_pulse osc2_wave=square osc1_octave=16 osc2_octave=16 cutoff=1200 env_amount=0.3",
    "fenv=0,200,0.3,70 aenv=0,220,0.7,60 mod1_amount=0")
add("Synth Pop Eighths", "bass", "Even eighth-note synth-pop bass, short and clean", "80s,eighths,clean", -9,
    "osc1_wave=saw osc1_octave=16 mix_osc2=0.3 cutoff=800 env_amount=0.35 fenv=0,120,0.1,40 aenv=0,140,0.4,40",
    "mod1_amount=0")
add("Gravel Mouth", "bass", "Growling, vocal bass through a driven, resonant ladder", "growl,vocal,drive", -11,
    "osc1_wave=sharktooth osc2_wave=saw osc1_octave=16 osc2_octave=16 drive=0.6 feedback=0.5 resonance=0.5",
    "cutoff=600 env_amount=0.35 fenv=5,300,0.3,90 aenv=2,300,0.8,70 mod1_amount=0")
add("Muted Knock", "bass", "Muted, plucked bass like a palm-muted string", "muted,pluck,short", -8,
    "osc1_wave=triangle osc2_wave=square osc1_octave=16 osc2_octave=16 mix_osc2=0.4 cutoff=350 env_amount=0.45",
    "fenv=0,90,0,40 aenv=0,150,0,40 mod1_amount=0")
add("Velvet Glide Bass", "bass", "Smooth, gliding bass with a soft top", "glide,smooth,soft", -9,
    "osc1_wave=triangle osc2_wave=saw osc1_octave=16 osc2_octave=16 mix_osc2=0.4 cutoff=500 glide_ms=120",
    "glide_mode=legato env_amount=0.2 aenv=3,300,0.9,90 mod1_amount=0")
add("Slide Rail", "bass", "Saw bass that always glides between notes", "glide,slide,saw", -10,
    "osc1_wave=saw osc2_wave=saw osc1_octave=16 osc2_octave=16 glide_ms=90 glide_mode=always cutoff=700",
    "env_amount=0.35 fenv=0,250,0.2,80 mod1_amount=0")
add("Iron Low", "bass", "Heavy square bass with the overdrive loop and drive", "heavy,square,drive", -11,
    "osc1_wave=square osc2_wave=square osc1_octave=32 osc2_octave=16 feedback=0.4 drive=0.4 cutoff=550",
    "env_amount=0.3 mod1_amount=0")
add("Paper Cone", "bass", "Thin, papery bass that cuts through a dense mix", "thin,bright,cutting", -10,
    "osc1_wave=narrow_pulse osc1_octave=16 mix_osc2=0 cutoff=1500 resonance=0.3 slope=12 env_amount=0.2",
    "mod1_amount=0")
add("Brass Knuckle Bass", "bass", "Brassy, punching bass with a fast filter swell", "brassy,punch,swell", -10,
    "osc1_wave=saw osc2_wave=saw osc2_fine=5 osc1_octave=16 osc2_octave=16 cutoff=450 env_amount=0.6",
    "fenv=20,250,0.35,100 aenv=5,300,0.8,80 mod1_amount=0")
add("Tidal Pull", "bass", "Bass whose filter breathes with a slow LFO", "lfo,breathing,slow", -10,
    "osc1_wave=saw osc2_wave=square osc1_octave=16 osc2_octave=16 cutoff=600 mod=lfo2>cutoff:0.15",
    "lfo2_rate=0.5 mod1_amount=0")
add("Wide Hull", "bass", "Duo bass: two notes through one filter for fifths and octaves", "duo,wide,fifths", -10,
    "voicing=duo osc1_wave=saw osc2_wave=saw osc1_octave=16 osc2_octave=16 cutoff=700 env_amount=0.3",
    "mod1_amount=0")
add("Sawtooth Engine", "bass", "Raw saw bass, filter wide open and a little drift", "raw,saw,open", -11,
    "osc1_wave=saw osc2_wave=saw osc3_wave=saw mix_osc3=0.6 osc1_octave=16 osc2_octave=16 osc3_octave=32",
    "cutoff=2500 env_amount=0.2 age=0.4 mod1_amount=0")

# ---------------------------------------------------------------- lead (19)
LEAD = "osc1_wave=saw osc2_wave=saw osc2_fine=7 cutoff=1800 resonance=0.3 env_amount=0.35 aenv=5,400,0.85,200"
add("Long Solo", "lead", "Classic long solo lead with gentle glide and wheel vibrato", "solo,classic,glide", -10,
    LEAD, "glide_ms=80 glide_mode=legato")
add("Cathedral Solo", "lead", "Solo lead in a big space: spring and a long echo", "solo,spring,echo", -11,
    "@ Long Solo", "spring_on=1 spring_mix=0.3 delay_on=1 delay_sync=1/4d delay_mix=0.25")
add("Portamento Prince", "lead", "Always-gliding lead with a slow, exponential slide", "glide,portamento,smooth", -10,
    LEAD, "glide_ms=220 glide_mode=always glide_curve=exponential")
add("Howler", "lead", "Screaming lead with the ladder at the edge of self-oscillation", "scream,resonance,howl", -12,
    LEAD, "resonance=0.85 cutoff=1200 env_amount=0.5 drive=0.4")
add("Singing Filter", "lead", "The self-oscillating ladder as the voice, tracking the keyboard", "self-oscillation,whistle,pure", -12,
    "mix_osc1=0.05 mix_osc2=0 resonance=0.95 keytrack=full cutoff=520 env_amount=0 aenv=10,300,1,200")
add("Banshee", "lead", "Wailing lead with pitch vibrato and a driven ladder", "wail,vibrato,drive", -12,
    LEAD, "resonance=0.7 drive=0.5 mod1_amount=0.03 mod1_wheel=0")
add("Wild Wire", "lead", "Untamed lead with the overdrive loop and noise", "wild,noise,drive", -12,
    LEAD, "feedback=0.5 mix_noise=0.1 drive=0.5 out_drive=0.3")
add("Reed Flute", "lead", "Soft, breathy flute with noise and a triangle", "flute,breath,soft", -9,
    "osc1_wave=triangle osc2_wave=triangle mix_osc2=0.3 mix_noise=0.12 noise_type=pink cutoff=2200",
    "env_amount=0.1 aenv=40,300,0.9,200 mod1_amount=0.01 mod1_wheel=0")
add("Hollow Pipe", "lead", "Hollow square pipe with a slow attack", "pipe,hollow,square", -10,
    "osc1_wave=square osc2_wave=square osc2_octave=4 mix_osc2=0.3 cutoff=1500 env_amount=0.1 aenv=30,300,0.9,220")
add("Ocarina Mist", "lead", "Round ocarina tone with a misty noise breath", "ocarina,round,breath", -9,
    "osc1_wave=triangle mix_osc2=0 mix_noise=0.08 cutoff=1400 resonance=0.2 aenv=25,300,0.9,180")
add("Tin Horn Lead", "lead", "Nasal, tinny pulse lead", "nasal,pulse,tin", -11,
    "osc1_wave=narrow_pulse osc2_wave=wide_pulse cutoff=2200 resonance=0.4 slope=12 env_amount=0.3")
add("Mono Theremin", "lead", "Theremin-like sine glide with a slow vibrato", "theremin,glide,vibrato", -10,
    "osc1_wave=triangle mix_osc2=0 cutoff=900 slope=24 resonance=0 glide_ms=300 glide_mode=always",
    "mod1_amount=0.025 mod1_wheel=0 lfo1_rate=5 aenv=60,300,1,300")
add("Laser Lead", "lead", "Sharp, zapping lead with a fast filter sweep", "laser,zap,sharp", -11,
    LEAD, "env_amount=0.8 fenv=0,150,0.2,100 resonance=0.6")
add("Soaring Fifths", "lead", "Osc 2 a fifth above: a soaring, wide lead", "fifths,soaring,wide", -11,
    LEAD, "osc2_semi=7 glide_ms=60 glide_mode=legato")
add("Gospel Lead", "lead", "Warm, organ-ish lead with an octave and a fifth", "warm,organ,soul", -10,
    "osc1_wave=square osc2_wave=square osc2_octave=4 osc3_wave=square osc3_semi=7 mix_osc3=0.4",
    "cutoff=1600 env_amount=0.15 aenv=5,300,0.95,150")
add("Saturn Ring", "lead", "Ring-like, metallic lead from a synced osc 2", "metallic,sync,ring", -11,
    "osc2_sync=1 osc2_semi=9 osc1_wave=saw osc2_wave=saw cutoff=2500 mix_osc1=0.3")
add("Mosquito Lead", "lead", "Thin, buzzing narrow-pulse lead high up", "thin,buzz,high", -12,
    "osc1_wave=narrow_pulse osc1_octave=4 mix_osc2=0 cutoff=3500 resonance=0.3")
add("Cello Lead", "lead", "Bowed, cello-like lead with a slow swell and vibrato", "cello,bowed,swell", -10,
    "osc1_wave=saw osc2_wave=saw osc1_octave=16 osc2_octave=16 osc2_fine=5 cutoff=900 env_amount=0.2",
    "aenv=120,300,0.9,250 fenv=150,400,0.6,250 mod1_amount=0.015 mod1_wheel=0")
add("Velocity Whip", "lead", "Lead whose filter opens hard with velocity", "velocity,expressive,whip", -11,
    LEAD, "filter_velocity=1 fenv_velocity=1 env_amount=0.6")

# ---------------------------------------------------------------- brass (10)
BRASS = "osc1_wave=saw osc2_wave=saw osc2_fine=6 cutoff=700 env_amount=0.55 fenv=40,300,0.45,200 aenv=15,300,0.85,200"
add("Brass Stab", "brass", "Short, bright brass stab", "stab,bright,short", -11, BRASS, "aenv=3,200,0.3,120 fenv=5,150,0.2,100")
add("Horn Section", "brass", "Duo horn section: two notes through a swelling filter", "duo,horns,section", -11, BRASS, "voicing=duo")
add("Swell Bloom", "brass", "Slow blooming brass swell", "swell,slow,bloom", -11, BRASS, "fenv=400,600,0.6,300 aenv=250,400,0.9,300")
add("Fanfare Edge", "brass", "Bright, edgy fanfare brass", "fanfare,bright,edge", -12, BRASS, "cutoff=1100 drive=0.35 resonance=0.3")
add("Soft Tuba", "brass", "Soft, round low brass", "tuba,low,soft", -9, BRASS, "osc1_octave=16 osc2_octave=16 cutoff=400 mix_sub=0.3")
add("Stab Machine", "brass", "Rhythmic brass stabs with echo", "stab,echo,rhythm", -12, BRASS, "aenv=2,180,0.2,100 delay_on=1 delay_sync=1/8d delay_mix=0.3")
add("Gold Leaf", "brass", "Gilded, warm brass with a touch of drive", "warm,gold,drive", -11, BRASS, "drive=0.3 out_drive=0.2")
add("Rasp Trumpet", "brass", "Raspy trumpet-like lead brass", "trumpet,rasp,solo", -12, BRASS, "osc2_wave=narrow_pulse feedback=0.3 resonance=0.35")
add("Triumph Sweep", "brass", "Brass with a long rising filter sweep", "sweep,triumph,rising", -12, BRASS, "fenv=900,800,0.7,400")
add("Brass Duo Fifths", "brass", "Duo brass in fifths through one filter", "duo,fifths,wide", -11, BRASS, "voicing=duo osc2_semi=0")

# ---------------------------------------------------------------- keys (8)
KEYS = "osc1_wave=square osc2_wave=saw cutoff=900 env_amount=0.55 fenv=0,250,0,150 aenv=0,400,0,200"
add("Glass Pluck", "keys", "Clear, glassy pluck with echo", "pluck,glass,clear", -10, KEYS, "osc1_wave=triangle osc2_octave=4 delay_on=1 delay_mix=0.2")
add("Wood Mallet", "keys", "Short, woody mallet", "mallet,wood,short", -9, KEYS, "osc1_wave=triangle mix_osc2=0 fenv=0,80,0,50 aenv=0,250,0,100")
add("Clav Bite", "keys", "Biting, funky clavinet-style pluck", "clav,funk,bite", -10, KEYS, "osc1_wave=narrow_pulse resonance=0.4 fenv=0,120,0,80")
add("Harp Drip", "keys", "Plucked harp notes dripping into a spring", "harp,spring,drip", -10, KEYS, "osc1_wave=triangle spring_on=1 spring_mix=0.35 spring_tone=0.8")
add("Toy Box", "keys", "Tiny music-box tone", "toy,music-box,cute", -10, KEYS, "osc1_wave=triangle osc1_octave=4 mix_osc2=0 cutoff=3000")
add("Pulse Keys", "keys", "Pulse-width keys with a gentle PWM", "pulse,pwm,keys", -10, KEYS, "osc1_wave=square mod=lfo2>pwm:0.3 lfo2_rate=1.5 aenv=1,600,0.3,250")
add("Bell Strike", "keys", "Metallic bell strike from synced oscillators", "bell,metal,sync", -11, KEYS, "osc2_sync=1 osc2_semi=12 osc2_fine=30 aenv=0,900,0,600")
add("Rubber Pluck", "keys", "Bouncy, rubbery pluck", "rubber,bouncy,pluck", -10, KEYS, "resonance=0.55 fenv=0,100,0,60 glide_ms=30")

# ---------------------------------------------------------------- pad (10)
PAD = "voicing=duo osc1_wave=saw osc2_wave=saw osc2_fine=9 cutoff=900 env_amount=0.2 fenv=800,1500,0.6,1500 aenv=700,1000,0.9,1800 spring_on=1 spring_mix=0.3"
add("Duo Haze", "pad", "Hazy duo pad of two detuned saws", "duo,haze,warm", -12, PAD)
add("Analog Dusk", "pad", "Dark, slow analog pad", "dark,slow,dusk", -12, PAD, "cutoff=500 age=0.5")
add("Night Drone", "pad", "Droning pad with osc 3 held on one pitch", "drone,dark,night", -12, PAD, "osc3_keytrack=0 mix_osc3=0.5 osc3_wave=saw osc3_octave=16")
add("Pulse Width Choir", "pad", "Choir-like pad of slowly modulated pulses", "choir,pwm,vocal", -12, PAD, "osc1_wave=square osc2_wave=square mod=lfo2>pwm:0.4 lfo2_rate=0.3")
add("Cold Fifths Pad", "pad", "Cold, open fifths pad", "fifths,cold,open", -12, PAD, "osc2_semi=7 cutoff=1400")
add("Swamp Mist", "pad", "Murky pad with pink noise and a wandering filter", "murky,noise,swamp", -12, PAD, "mix_noise=0.15 noise_type=pink mod=lfo2>cutoff:0.1 lfo2_rate=0.2")
add("Slow Tide Pad", "pad", "Pad whose filter rises and falls like a tide", "slow,tide,sweep", -12, PAD, "mod=lfo2>cutoff:0.2 lfo2_rate=0.08 lfo2_shape=sine")
add("Amber Strings", "pad", "Warm string-machine pad", "strings,warm,amber", -12, PAD, "osc1_wave=sharktooth osc2_wave=sharktooth cutoff=1600 mod1_amount=0.006 mod1_wheel=0")
add("Hearth Organ", "pad", "Warm organ with octave squares", "organ,warm,hearth", -11, "osc1_wave=square osc2_wave=square osc2_octave=4 mix_osc2=0.6 cutoff=2000 env_amount=0 aenv=5,300,1,150 mod1_amount=0")
add("Aurora Wash", "pad", "Shimmering wash with echo and spring", "wash,shimmer,echo", -13, PAD, "delay_on=1 delay_sync=1/4 delay_feedback=0.5 delay_mix=0.3 cutoff=1800")

# ---------------------------------------------------------------- sequence (14)
SEQ = "seq_on=1 seq_rate=1/16 seq_gate=0.45 osc1_wave=saw osc2_wave=square osc1_octave=16 osc2_octave=16 cutoff=700 resonance=0.45 env_amount=0.5 fenv=0,180,0.1,80 aenv=0,200,0.6,60 mod1_amount=0"
SEQS = [
    ("Berlin Night Train", "Berlin-school sequence rolling through the night", "berlin,classic,rolling", "0 12 7 0 15 12 7 3 0 12 7 0 15 12 10 7", "delay_on=1 delay_sync=1/8d delay_mix=0.25"),
    ("Mirror Lake Sequencer", "Reflective sequence with echoes on the water", "berlin,echo,calm", "0 7 12 7 0 7 15 12", "delay_on=1 delay_sync=1/8 delay_mix=0.3 cutoff=900"),
    ("Clockwork Orbit", "Ticking, precise sequence", "clockwork,tight,precise", "0 0 12 0 0 10 0 7", "seq_gate=0.3"),
    ("Outrun Bass", "Synthwave driving eighths", "synthwave,outrun,driving", "0 0 0 0 0 0 0 0 -2 -2 -2 -2 3 3 3 3", "seq_rate=1/8 cutoff=900"),
    ("Midnight Highway", "Synthwave arpeggio bass on a night drive", "synthwave,night,drive", "0 12 0 12 0 12 0 12 -2 10 -2 10 3 15 3 15", "delay_on=1 delay_mix=0.2"),
    ("Chrome Grid", "Metallic techno sequence with accents", "techno,accent,metal", "0! 0 12 0 0! 0 10 0 0! 0 12 0 0! 0 7 0", "osc1_wave=narrow_pulse"),
    ("Warehouse Acid", "Acid techno line with slides and accents", "acid,techno,warehouse", "0! 0 12/ 0 0! 3 0 12/ 0 0! 0 10/ 0 7 0! 12", "resonance=0.75 env_amount=0.65 glide_ms=50"),
    ("Steel Loop", "Hard, looping steel sequence", "techno,hard,loop", "0! 0 0 r 0! 0 0 r 0! 0 0 r -2! -2 -2 r", "drive=0.5"),
    ("Rolling Machine", "Rolling triplet sequence", "rolling,triplet,groove", "0 7 12 0 7 12 0 7 10 0 7 10", "seq_rate=1/16t"),
    ("Pulse Cathedral", "Sequence in a spring cathedral", "spring,space,pulse", "0 12 19 12 0 12 17 12", "spring_on=1 spring_mix=0.35 spring_decay=0.8"),
    ("Signal Bounce", "Bouncing octave signal with ties", "bounce,ties,octave", "0 12~ 12 0 12~ 12 0 7", ""),
    ("Ghost Train", "Haunted sequence with rests and echo", "dark,rests,echo", "0 r 3 r 7 r 3 r 0 r -2 r 5 r 3 r", "delay_on=1 delay_sync=1/8d delay_feedback=0.5"),
    ("Electro Funk Line", "Funky electro bassline with slides", "electro,funk,slide", "0 r 0 12/ 0 r 10 r 0 r 0 7/ 10 r 12 r", "glide_ms=40"),
    ("Glass Arcade", "Bright arcade-game sequence", "arcade,bright,chip", "0 4 7 12 16 12 7 4", "osc1_wave=square osc1_octave=8 osc2_octave=8 cutoff=2500"),
]
for name, about, tags, pattern, extra in SEQS:
    add(name, "sequence", about, tags, -11, SEQ, extra, "seq: " + pattern)

# ---------------------------------------------------------------- arp (10)
ARP = "arp_on=1 arp_rate=1/16 arp_gate=0.5 osc1_wave=saw osc2_wave=square cutoff=1200 resonance=0.3 env_amount=0.4 fenv=0,200,0.2,100 aenv=0,250,0.6,100 mod1_amount=0"
add("Spiral Arp", "arp", "Two-octave rising spiral", "spiral,up,classic", -11, ARP, "arp_octaves=2")
add("Rising Ladder Arp", "arp", "Up arpeggio over three octaves", "up,ladder,rising", -11, ARP, "arp_octaves=3")
add("Falling Water Arp", "arp", "Falling arpeggio with echo", "down,falling,echo", -11, ARP, "arp_mode=down arp_octaves=2 delay_on=1 delay_mix=0.25")
add("Dice Arp", "arp", "Random arpeggio over two octaves", "random,dice,chance", -11, ARP, "arp_mode=random arp_octaves=2")
add("Shuffle Arp", "arp", "Swung, shuffling arpeggio", "swing,shuffle,groove", -11, ARP, "arp_swing=0.17 arp_mode=up_down")
add("Trance Gate Arp", "arp", "Short, gated trance arpeggio", "trance,gate,short", -11, ARP, "arp_gate=0.25 arp_octaves=2 delay_on=1 delay_sync=1/8d")
add("Latch Cascade", "arp", "Latched cascade: keeps running after the keys are let go", "latch,cascade,hands-free", -11, ARP, "arp_latch=1 arp_mode=up_down arp_octaves=2")
add("Legato Arp Glide", "arp", "Legato arpeggio whose notes slide", "legato,glide,smooth", -11, ARP, "arp_gate=1 glide_ms=40")
add("Bubble Arp", "arp", "Bubbly resonant arpeggio", "bubble,resonant,cute", -11, ARP, "resonance=0.65 arp_rate=1/32 osc1_octave=4")
add("Eighth Note Pulse Arp", "arp", "Simple eighth-note pulse arpeggio", "eighths,pulse,simple", -11, ARP, "arp_rate=1/8 arp_mode=order")

# ---------------------------------------------------------------- sync (8)
SYNC = "osc2_sync=1 osc1_wave=saw osc2_wave=saw mix_osc1=0.2 mix_osc2=0.9 cutoff=3000 env_amount=0.2 aenv=2,300,0.85,150 mod1_amount=0"
add("Sync Tear", "sync", "The tearing sync lead: osc 2's pitch swept by the filter envelope", "tear,lead,classic", -12, SYNC, "mod=filter_env>osc2_pitch:0.5 fenv=0,400,0.2,200")
add("Sync Sweep", "sync", "Slow LFO sweep of the synced oscillator", "sweep,lfo,slow", -12, SYNC, "mod=lfo2>osc2_pitch:0.3 lfo2_rate=0.3")
add("Wheel of Sync", "sync", "Mod wheel sweeps the sync", "wheel,expressive,sweep", -12, SYNC, "wmod=modwheel>osc2_pitch:0.6")
add("Sync Bass Bark", "sync", "Barking synced bass", "bass,bark,punch", -12, SYNC, "osc1_octave=16 osc2_octave=16 mod=filter_env>osc2_pitch:0.4 fenv=0,150,0,80")
add("Metal Sync Stab", "sync", "Metallic synced stab", "metal,stab,short", -12, SYNC, "osc2_semi=10 aenv=0,200,0.2,100 mod=amp_env>osc2_pitch:0.3")
add("Sync Riser", "sync", "Sync riser over a slow attack", "riser,build,fx", -12, SYNC, "mod=filter_env>osc2_pitch:0.8 fenv=2500,500,1,500 aenv=800,300,1,400")
add("Vowel Sync", "sync", "Vocal sync sound with resonance", "vowel,vocal,resonance", -12, SYNC, "resonance=0.6 cutoff=1500 mod=lfo1>osc2_pitch:0.15 lfo1_rate=3")
add("Sync Arp Sparks", "sync", "Arpeggiated synced sparks", "arp,sparks,bright", -12, SYNC, "arp_on=1 arp_octaves=2 mod=velocity>osc2_pitch:0.4")

# ---------------------------------------------------------------- fx (10)
add("Laser Zap", "fx", "Fast downward pitch zap", "zap,laser,pitch", -12, "mix_osc2=0 cutoff=4000 mod=filter_env>pitch:0.8 fenv=0,120,0,80 aenv=0,200,0,100 mod1_amount=0")
add("Photon Blaster", "fx", "Resonant blaster with noise", "blaster,noise,scifi", -12, "mix_noise=0.4 resonance=0.8 cutoff=2000 env_amount=0.8 fenv=0,200,0,100 aenv=0,300,0,150 mod=filter_env>pitch:0.5 mod1_amount=0")
add("Desert Wind", "fx", "Filtered noise wind", "wind,noise,ambient", -12, "mix_osc1=0 mix_osc2=0 mix_noise=0.8 noise_type=pink cutoff=800 resonance=0.6 mod=lfo2>cutoff:0.3 lfo2_rate=0.2 lfo2_shape=smooth_random aenv=800,500,1,1500 mod1_amount=0")
add("Storm Front", "fx", "Storm of noise with a spring", "storm,noise,spring", -13, "mix_osc1=0 mix_osc2=0 mix_noise=0.9 cutoff=600 resonance=0.5 spring_on=1 spring_mix=0.5 mod=lfo2>cutoff:0.4 lfo2_rate=0.4 lfo2_shape=sample_hold aenv=300,500,1,2000 mod1_amount=0")
add("Noise Riser", "fx", "Rising noise sweep", "riser,noise,build", -12, "mix_osc1=0 mix_osc2=0 mix_noise=0.8 cutoff=200 env_amount=0.9 fenv=2400,500,1,500 aenv=1500,500,1,600 mod1_amount=0")
add("Pitch Riser", "fx", "Saw that rises in pitch while held", "riser,pitch,build", -12, "mod=filter_env>pitch:0.5 fenv=2400,500,1,500 aenv=200,500,1,500 cutoff=2500 mod1_amount=0")
add("Doder Call", "fx", "Talking, vowel-like call", "talk,vowel,call", -12, "resonance=0.75 cutoff=800 mod=lfo1>cutoff:0.3 lfo1_rate=4 mod1_amount=0 aenv=5,300,1,200")
add("Bubble Pop", "fx", "Popping bubbles from sample-and-hold", "bubble,sh,random", -12, "resonance=0.8 cutoff=1000 mod=lfo1>cutoff:0.4 lfo1_shape=sample_hold lfo1_rate=8 mod1_amount=0 aenv=5,300,1,200")
add("UFO Landing", "fx", "Wobbling UFO descent with echo", "ufo,wobble,scifi", -12, "mod=lfo1>pitch:0.2 lfo1_rate=6 mod=filter_env>pitch:-0.4 fenv=0,2000,0,500 delay_on=1 delay_mix=0.3")
add("Static Sweep", "fx", "Static noise swept by the LFO", "static,sweep,noise", -12, "mix_osc1=0.2 mix_osc2=0 mix_noise=0.6 resonance=0.7 mod=lfo2>cutoff:0.5 lfo2_rate=0.5 mod1_amount=0")

# ---------------------------------------------------------------- perc (8)
PERC = "mix_osc2=0 mod1_amount=0 env_amount=0 cutoff=3000 aenv=0,200,0,100"
add("Analog Kick", "perc", "Analog kick from a pitch-dropping triangle", "kick,drum,analog", -8, PERC, "osc1_wave=triangle osc1_octave=32 mod=filter_env>pitch:0.9 fenv=0,60,0,40 aenv=0,300,0,120")
add("Punch Kick", "perc", "Punchy, shorter kick with drive", "kick,punch,drive", -8, PERC, "osc1_wave=triangle osc1_octave=32 mod=filter_env>pitch:1 fenv=0,40,0,30 aenv=0,220,0,90 drive=0.5")
add("Filter Kick", "perc", "Kick from a pinged, self-oscillating ladder", "kick,ping,filter", -9, PERC, "mix_osc1=0.1 resonance=0.95 cutoff=60 env_amount=0.5 fenv=0,50,0,40")
add("Deep Tom", "perc", "Deep, pitched analog tom", "tom,drum,deep", -9, PERC, "osc1_wave=triangle osc1_octave=16 mod=filter_env>pitch:0.4 fenv=0,120,0,60 aenv=0,350,0,150")
add("Synth Snare", "perc", "Noise and tone snare", "snare,noise,drum", -9, PERC, "mix_noise=0.8 mix_osc1=0.4 osc1_wave=triangle aenv=0,150,0,80")
add("Zap Perc", "perc", "Short zap percussion", "zap,short,perc", -10, PERC, "mod=filter_env>pitch:0.6 fenv=0,30,0,20 aenv=0,100,0,50")
add("Noise Tick", "perc", "Tiny noise tick, hi-hat-like", "tick,hat,noise", -12, PERC, "mix_osc1=0 mix_noise=0.9 aenv=0,40,0,30 cutoff=9000 slope=6")
add("Cowbell Clank", "perc", "Two square tones clanking like a cowbell", "cowbell,metal,clank", -11, PERC, "osc1_wave=square mix_osc2=0.8 osc2_wave=square osc2_semi=7 osc2_fine=40 aenv=0,250,0,100 cutoff=2500")

# ---------------------------------------------------------------- modern (10)
MOD = "osc1_wave=saw osc2_wave=square osc1_octave=16 osc2_octave=16 mix_sub=0.4 cutoff=400 resonance=0.5 env_amount=0.1 aenv=2,300,0.9,100 mod1_amount=0"
# The wobbles: a new row takes LFO 1 to the cutoff, then the default vibrato row goes off.
WOB = MOD.removesuffix(" mod1_amount=0")
add("Wobble Machine", "modern", "Tempo-locked wobble bass", "wobble,dubstep,lfo", -11, WOB,
    "mod=lfo1>cutoff:0.5 mod1_amount=0 lfo1_sync=1/8")
add("Triplet Wobble", "modern", "Triplet wobble bass", "wobble,triplet,lfo", -11, WOB,
    "mod=lfo1>cutoff:0.5 mod1_amount=0 lfo1_sync=1/8t")
add("Wheel Wobble", "modern", "Mod wheel brings in the wobble", "wobble,wheel,expressive", -11, WOB,
    "wmod=lfo1>cutoff:0.6 mod1_amount=0 lfo1_sync=1/8")
add("Long Boom", "modern", "808-style long sub boom with a pitch drop", "808,sub,boom", -8, "osc1_wave=triangle osc1_octave=32 mix_osc2=0 mix_sub=0.4 sub_wave=sine cutoff=400 env_amount=0 mod=filter_env>pitch:0.1 fenv=0,80,0,60 aenv=0,1500,0.2,600 mod1_amount=0 drive=0.3")
add("Short Boom", "modern", "Short 808-style boom", "808,short,sub", -8, "@ Long Boom", "aenv=0,500,0,200")
add("Neuro Grind", "modern", "Grinding neuro bass with drive and feedback", "neuro,grind,dnb", -12, MOD, "feedback=0.7 drive=0.7 out_drive=0.5 mod=lfo2>cutoff:0.3 lfo2_sync=1/16")
add("Talking Bass", "modern", "Vowel-like talking bass", "talking,vowel,bass", -11, MOD, "resonance=0.7 mod=lfo2>cutoff:0.35 lfo2_sync=1/4 lfo2_shape=sine")
add("Hoover Rush", "modern", "Hoover-style detuned rush", "hoover,rave,detuned", -12, "osc1_wave=variable osc2_wave=saw osc2_fine=25 osc3_wave=saw mix_osc3=0.6 osc3_fine=-25 cutoff=2500 glide_ms=150 glide_mode=always mod=lfo1>pitch:0.01")
add("Future Pluck", "modern", "Modern pluck with echo", "pluck,future,echo", -11, "osc1_wave=saw osc2_wave=saw osc2_fine=12 cutoff=500 env_amount=0.7 fenv=0,200,0,100 aenv=0,300,0,150 delay_on=1 delay_sync=1/8d delay_mix=0.3 mod1_amount=0")
add("Sidestep Sub", "modern", "Sub bass that sidesteps with glide", "sub,glide,modern", -9, "osc1_wave=triangle osc1_octave=16 mix_osc2=0 mix_sub=0.5 sub_wave=sine glide_ms=70 glide_mode=legato cutoff=300 mod1_amount=0")

def text():
    out = [HEAD]
    for name, cat, about, tags, level, lines in P:
        out.append(f"= {name} | {cat} | {about} | {tags} | {level}")
        for line in lines:
            if line:
                out.append(line)
        out.append("")
    return "\n".join(out)


def main():
    assert len(P) == 138, len(P)
    body = text()
    assert ")presets\"" not in body
    OUT.write_text(
        "// Generated by scripts/videz/make_presets.py: Videz's factory preset text (presets.txt).\n"
        "// Edit the script, not this file.\n\n"
        "#include \"engine/dsp/videz/presets.h\"\n\n"
        "namespace dsp::videz::presets {\n\n"
        "std::string_view factory_text() {\n"
        "  static constexpr std::string_view kText = R\"presets(" + body + ")presets\";\n"
        "  return kText;\n"
        "}\n\n"
        "}  // namespace dsp::videz::presets\n")


if __name__ == "__main__":
    main()
