#include "native/juce/juce_config.h"
#include <juce_audio_processors/juce_audio_processors.cpp>
