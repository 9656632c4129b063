#include "native/juce/juce_config.h"
#include <juce_core/juce_core.cpp>
