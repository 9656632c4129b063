#include "native/juce/juce_config.h"
#include <juce_gui_basics/juce_gui_basics.cpp>
