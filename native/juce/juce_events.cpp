#include "native/juce/juce_config.h"
#include <juce_events/juce_events.cpp>
