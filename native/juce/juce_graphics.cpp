#include "native/juce/juce_config.h"
#include <juce_graphics/juce_graphics.cpp>
