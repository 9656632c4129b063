#include "native/juce/juce_config.h"
#include <juce_gui_extra/juce_gui_extra.cpp>
