#pragma once
// The native plugin host layer: a flat C interface over JUCE, the only way the rest of the
// program reaches plugin formats. Strings are zero-terminated UTF-8. Integer results are 0
// for success, -1 when the layer is not initialised or the call is off the main thread, -2
// for an index out of range. Texts and byte buffers it hands out are released with ah_free.
//
// The process main thread is JUCE's message thread: loading, preparing, destroying, state,
// programs and windows run there. ah_plugin_process runs on the audio thread and neither
// waits nor allocates once the plugin is prepared.

#include <cstdint>

extern "C" {

// The transport every hosted plugin receives, 64 bytes, little-endian (also carried as is
// through a helper process's shared block).
struct AhTransport {
  std::uint8_t playing;
  std::uint8_t recording;
  std::uint8_t looping;
  std::uint8_t pad[5];
  double tempo;  // beats per minute
  std::int32_t sig_num;
  std::int32_t sig_den;
  std::int64_t sample_pos;  // the block's first frame, in samples
  double ppq_pos;           // the block's first frame, in quarter notes
  double bar_start;         // quarter notes
  double loop_start;        // quarter notes
  double loop_end;
};
static_assert(sizeof(AhTransport) == 64);

// One MIDI message at a sample offset of the block; the layout of dsp::MidiEvent.
struct AhMidiEvent {
  std::int32_t offset;
  std::uint8_t bytes[3];
  std::uint8_t size;  // 1 to 3; other sizes are dropped
};
static_assert(sizeof(AhMidiEvent) == 8);

struct AhPlugin;

// Main thread. Makes the calling thread JUCE's message thread and creates the format
// manager; `accessory` is non-zero in a helper process. A second call changes nothing.
int ah_init(int accessory);
int ah_is_initialized(void);
int ah_is_main_thread(void);
// Main thread: runs JUCE's message loop for `ms` milliseconds; elsewhere returns at once.
void ah_run_message_loop(int ms);
// Any thread: posts `fn(ctx)` to the message thread without waiting; -1 when it cannot.
int ah_call_on_main(void (*fn)(void*), void* ctx);
void ah_free(void* p);

// Main thread. A prepared instance, or null with an error text in *error (when given).
AhPlugin* ah_plugin_load(const char* format, const char* file_or_id, const char* name, std::int32_t uid,
                         std::int32_t deprecated_uid, int max_block, char** error, double sample_rate);
// Any thread; deferred to the main thread when called elsewhere. Null is ignored.
void ah_plugin_destroy(AhPlugin* p);
char* ah_plugin_bus_info(AhPlugin* p);
int ah_plugin_prepare(AhPlugin* p, int max_block, double sample_rate);
void ah_plugin_reset(AhPlugin* p);
void ah_plugin_set_non_realtime(AhPlugin* p, int non_realtime);
int ah_plugin_latency(AhPlugin* p);
// Audio thread: 1 processed, 0 skipped because a control call holds the plugin.
int ah_plugin_process(AhPlugin* p, float* const* channels, int num_channels, int frames,
                      const AhMidiEvent* events, int num_events, const AhTransport* transport);
char* ah_plugin_params_json(AhPlugin* p);
void ah_plugin_set_param(AhPlugin* p, int index, float value);
// Main thread. The 0..1 value that `text` (as a user types it: "-18 dB", "Dark") stands for in
// parameter `index`: the plugin's own reading when the text it shows for that value agrees
// with the typed one; else the step whose text is the typed one; else, where the parameter
// shows numbers, the value whose number is the typed number (the nearest end beyond them).
// Negative when nothing reads it; -2 for an index out of range.
float ah_plugin_value_for_text(AhPlugin* p, int index, const char* text);
int ah_plugin_get_state(AhPlugin* p, std::uint8_t** bytes, std::int64_t* length);
int ah_plugin_set_state(AhPlugin* p, const std::uint8_t* bytes, std::int64_t length);
char* ah_plugin_programs_json(AhPlugin* p);
int ah_plugin_set_program(AhPlugin* p, int index);

// The editor window driver (native/ah_editor.cpp). Main thread, except ah_ocr_png and
// ah_count_windows_of_pid (any thread). The user's editor window is a titled window; the
// quiet window is borderless and lies 4000 points left of every display, where the editor
// draws and is captured and operated without the user seeing it. Capture, input and the
// window list work on the editor window while it is visible, else on the quiet window.
// Replies are one-line JSON texts; capture and input answer {"ok": true, ...} or
// {"ok": false, "error": "..."}.
int ah_plugin_show_editor(AhPlugin* p, const char* title);  // 0; -1 off the main thread or without a display
void ah_plugin_hide_editor(AhPlugin* p);
int ah_plugin_editor_visible(AhPlugin* p);
int ah_plugin_editor_open_quiet(AhPlugin* p, const char* title);
void ah_plugin_editor_close_quiet(AhPlugin* p);
// PNG bytes into *png (released with ah_free) and their count into *length on success.
char* ah_plugin_editor_capture(AhPlugin* p, std::uint8_t** png, std::int64_t* length, double scale);
char* ah_plugin_editor_windows(AhPlugin* p);
// A gesture (JSON object: "kind" and its keys) performed with synthetic mouse, wheel and
// key events delivered straight to the editor; pauses run the message loop.
char* ah_plugin_editor_input(AhPlugin* p, const char* gesture);
// The text lines recognised in a PNG image: a JSON array of {"text", "x", "y", "w", "h",
// "conf"}, boxes as fractions of the image from its top-left corner; [] when nothing could
// be read.
char* ah_ocr_png(const std::uint8_t* png, std::int64_t length);
// On-screen top-level windows of a process (by the process id its windows carry).
int ah_count_windows_of_pid(std::int32_t pid);

// The plugins one plugin file holds, as a JSON array of descriptions (the keys of
// ah_plugin_bus_info's description part); [] before ah_init or for a format the layer does not
// have. It opens the plugin's code: callers run it on the main thread.
char* ah_scan_file(const char* format, const char* file_or_id);

}  // extern "C"
