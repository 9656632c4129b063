#pragma once
// JUCE for the sources of native/: the program's one configuration, then the modules.

#include "native/juce/juce_config.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>
