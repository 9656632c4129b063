#pragma once
// The window shell: one native window with an OpenGL 3 context, the immediate-mode toolkit
// over it, and the event loop that draws a frame on input or when a repaint is due. The
// application plugs in through `Application`; every other thread reaches the window only
// through `Context`, which is safe to call from anywhere.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/util/result.h"

namespace app::shell {

// A captured window picture: 8-bit RGBA, rows top to bottom.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};
using ImageFn = std::function<void(Image)>;
// Whether the pixels fill the picture: width x 4 x height bytes at most the buffer's length
// (an empty buffer only for a picture of no width or height).
inline bool image_buffer_ok(const Image& image) {
  if (image.width < 0 || image.height < 0) return false;
  const std::size_t need = static_cast<std::size_t>(image.width) * 4 * static_cast<std::size_t>(image.height);
  return need <= image.rgba.size() && (!image.rgba.empty() || image.width == 0 || image.height == 0);
}

// Synthetic input the application may add before the toolkit sees a frame's input (scripted
// gestures of capture runs). Positions in window points.
struct RawEvent {
  enum class Kind { pointer_move, button_down, button_up, modifiers, key_down, key_up };
  Kind kind = Kind::pointer_move;
  float x = 0;
  float y = 0;
  int button = 0;  // 0 primary, 1 secondary; for `key_down` and `key_up` the key code (key_codes.h)
  int mods = 0;    // for `modifiers`: the keys held from now on (k_mod_* bits)
};
inline constexpr int k_mod_alt = 1;
inline constexpr int k_mod_shift = 2;
inline constexpr int k_mod_command = 4;
struct RawInput {
  std::vector<RawEvent> events;
};
// Main thread, between the platform's new frame and the toolkit's: hands the events to the
// toolkit's input (the shell's loop does this with the application's raw input).
void apply_raw_input(const RawInput& input);
// Main thread. Files dropped onto the window at the pointer (the shell's loop gives the
// platform's drops before each frame; tests give their own), kept in order until taken. A
// drop replaces the files of an earlier one that no view has taken yet.
void add_dropped_files(const std::vector<std::string>& paths);
// Main thread. The files dropped since a consumer last took them; taking empties the list.
std::vector<std::string> take_dropped_files();
// Main thread. Whether dropped files wait to be taken.
bool has_dropped_files();
// Main thread. A view that takes drops in a rectangle of its own (window points) keeps them
// from the window's other consumers while the pointer is inside it, for 0.25 s after it last
// said so at time `now`.
void shield_drops(float left, float top, float right, float bottom, double now);
bool drops_shielded(float x, float y, double now);
// Main thread. A key typed as if at the keyboard, with the k_mod_* keys held, seen by the
// toolkit in the next frame (the key code as in key_codes.h).
void tap_key(int key, int mods);
// Main thread, inside a frame. Whether `key` (as in key_codes.h) was pressed this frame and not
// taken yet. Taking it hides the press from every later reader in the frame, the toolkit's
// key queries included, so one key press acts once; a key held on does not press again.
bool take_key_press(int key);
// The same for Escape read by a view, which leaves it to a dialog or other layer over the views
// while one is up (such a layer calls `note_escape_layer` each frame it is drawn; Escape stays
// with it while it was drawn this frame or the last) and, outside a popup, to an open popup.
bool take_view_escape();
void note_escape_layer();
// Main thread. Shows the crosshair pointer over the window from the next frame on, for one
// frame (the toolkit's pointer shapes have none); ask again each frame it should stay.
void show_crosshair_pointer();
// Main thread. The toolkit's zoom factor from the next frame on: everything drawn `factor`
// times larger over the same window pixels, the window's size in points smaller by as much
// (1 at the start; a factor that is not a positive number is ignored).
void set_zoom(float factor);

// What the shell tells the application each frame.
struct FrameInfo {
  double time = 0;                          // seconds since the shell started, monotonic
  double dt = 0;                            // the toolkit's time step of this frame
  std::optional<double> previous_cpu_time;  // seconds the previous frame took to build and draw
  float width = 0;                          // the window's inner size in points
  float height = 0;
  bool close_requested = false;  // the user asked to close; cancel with Context::cancel_close
  // The primary monitor's size in points, when the platform tells it, and pixels per point.
  std::optional<float> monitor_width;
  std::optional<float> monitor_height;
  float pixels_per_point = 1;
  // Frames in a row, up to the previous one, whose draw data and size were those of the frame
  // shown before them: a frame that changed nothing on the screen.
  std::uint32_t unchanged_frames = 0;
};

// The GUI context handle. Repaint requests are safe from any thread and after the window has
// gone (then they do nothing); the rest is for the main thread during a frame.
class Context {
 public:
  Context();
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // Any thread. The next frame as soon as possible.
  void request_repaint() noexcept;
  // Any thread. The next frame no later than `seconds` from now; a longer delay never
  // postpones an earlier request.
  void request_repaint_after(double seconds) noexcept;
  // Any thread. Seconds from now to the earliest frame asked for and not yet drawn (negative
  // when it is due), none when no frame is asked for.
  std::optional<double> repaint_due_in() const noexcept;

  // Main thread. The next rendered frame is captured and handed to `fn` on the main thread.
  void request_screenshot(ImageFn fn);
  // Main thread. Asks the window to close after this frame.
  void close() noexcept;
  // Main thread. Keeps the window open after a close request of this frame.
  void cancel_close() noexcept;
  // Main thread. Maximises the window after this frame.
  void maximize() noexcept;
  // Main thread. Sets the window title (sent only when it changed).
  void set_title(const std::string& title);
  // The title last set.
  std::string title() const;

  // Shell side.
  struct Impl;
  Impl& impl() noexcept { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// The application interface of the shell, in the order the shell uses it.
class Application {
 public:
  virtual ~Application() = default;
  // Before each frame's update; nothing by default.
  virtual void logic() {}
  // Once per frame, between the toolkit's new frame and its render. Main thread.
  virtual void update(const FrameInfo& frame) = 0;
  // The shell's own stored state; the application keeps its own files.
  virtual void save() {}
  // Once, after the window closed.
  virtual void on_exit() {}
  // Seconds between calls of `save`.
  virtual double auto_save_interval() const { return 30.0; }
  // The colour the window is cleared with before each frame (red, green, blue, alpha 0..1).
  virtual std::array<float, 4> clear_color() const { return {0, 0, 0, 1}; }
  // Whether the toolkit keeps its per-id memory (window positions) across runs.
  virtual bool persist_ids() const { return true; }
  // Before the toolkit sees the frame's input.
  virtual void raw_input_hook(RawInput& input) { (void)input; }
  // Whether nothing the application has under way will change the screen by itself: no reply
  // awaited, no field being edited, no quick repaint asked for. Main thread, after a frame.
  virtual bool idle() const { return true; }
};

struct WindowSettings {
  std::string app_name = "Tembrix";  // names the stored toolkit state file
  std::string title = "Tembrix";
  float width = 1600;  // inner size in points
  float height = 1000;
  float min_width = 1024;
  float min_height = 540;
  // The window's icon (8-bit RGBA); none leaves the platform's.
  std::optional<Image> icon;
  // Where the toolkit's per-id memory is kept; none keeps nothing.
  std::optional<std::string> state_file;
  // Test runs: the loop writes "tembrix: idle wait" on standard error each time it goes to
  // wait after a frame that changed nothing on the screen, with no frame due yet and the
  // application idle (`Application::idle`), so a test can act while the window sleeps; and
  // "tembrix: drew a frame" each time a frame is rasterised into the window.
  bool say_idle_waits = false;
  // Screenshot runs: only the frames a picture is taken of are drawn into the window; the others
  // are built and compared (FrameInfo::unchanged_frames) but never rasterised.
  bool draw_pictures_only = false;
};

using Creator = std::function<std::unique_ptr<Application>(const std::shared_ptr<Context>&)>;

// Main thread. Opens the window, calls `create` once before the first frame and runs the
// event loop until the window closes; then `on_exit`. Returns the process status (0), or the
// reason the window could not open ("cannot open the window: <reason>").
util::Result<int> run(const WindowSettings& settings, const Creator& create);

}  // namespace app::shell
