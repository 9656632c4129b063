#pragma once
// The one configuration every JUCE module of the program is compiled with. Only the
// sources of native/ include JUCE, through this header and juce_includes.h.

#define JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED 1
#define JUCE_STANDALONE_APPLICATION 1
#define JUCE_DISPLAY_SPLASH_SCREEN 0
#define JUCE_USE_DARK_SPLASH_SCREEN 1
#define JUCE_DONT_DECLARE_PROJECTINFO 1

#define JUCE_MODULE_AVAILABLE_juce_core 1
#define JUCE_MODULE_AVAILABLE_juce_events 1
#define JUCE_MODULE_AVAILABLE_juce_data_structures 1
#define JUCE_MODULE_AVAILABLE_juce_graphics 1
#define JUCE_MODULE_AVAILABLE_juce_gui_basics 1
#define JUCE_MODULE_AVAILABLE_juce_gui_extra 1
#define JUCE_MODULE_AVAILABLE_juce_audio_basics 1
#define JUCE_MODULE_AVAILABLE_juce_audio_processors 1

// VST3 only: the program hosts no other plugin format on Linux.
#define JUCE_PLUGINHOST_VST3 1
#define JUCE_PLUGINHOST_VST 0
#define JUCE_PLUGINHOST_AU 0
#define JUCE_PLUGINHOST_LADSPA 0
#define JUCE_PLUGINHOST_LV2 0
#define JUCE_PLUGINHOST_ARA 0

// Nothing of the network or a browser: the host never fetches anything.
#define JUCE_USE_CURL 0
#define JUCE_WEB_BROWSER 0
#define JUCE_USE_XSHM 1
#define JUCE_STRICT_REFCOUNTEDPOINTER 1
#define JUCE_CHECK_MEMORY_LEAKS 0
#define JUCE_LOG_ASSERTIONS 0
// The helper process and headless runs pump the message loop for a given time.
#define JUCE_MODAL_LOOPS_PERMITTED 1
