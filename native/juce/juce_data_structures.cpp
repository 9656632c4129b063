#include "native/juce/juce_config.h"
#include <juce_data_structures/juce_data_structures.cpp>
