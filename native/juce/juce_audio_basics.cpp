#include "native/juce/juce_config.h"
#include <juce_audio_basics/juce_audio_basics.cpp>
