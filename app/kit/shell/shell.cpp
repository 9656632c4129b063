#include "app/kit/shell/shell.h"

#include "app/kit/shell/frame_damage.h"
#include "app/kit/shell/frame_pacing.h"
#include "app/kit/views/context_states.h"

#define GLFW_INCLUDE_NONE
#include <GL/gl.h>
#include <GL/glext.h>
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>
#include <thread>
#include <utility>

namespace app::shell {
namespace {

using Clock = std::chrono::steady_clock;

std::int64_t now_ns() noexcept {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// GLFW reports errors through a callback; the last text explains a failed open.
std::mutex g_error_mutex;
std::string g_last_error;

void on_glfw_error(int code, const char* text) {
  std::lock_guard lock(g_error_mutex);
  g_last_error = text != nullptr ? text : ("error " + std::to_string(code));
}

std::string last_error() {
  std::lock_guard lock(g_error_mutex);
  return g_last_error.empty() ? "no display" : g_last_error;
}

Image read_back_buffer(int width, int height) {
  Image image;
  image.width = width;
  image.height = height;
  image.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
  // OpenGL rows run bottom to top.
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  std::vector<std::uint8_t> tmp(row);
  for (int y = 0; y < height / 2; ++y) {
    std::uint8_t* a = image.rgba.data() + static_cast<std::size_t>(y) * row;
    std::uint8_t* b = image.rgba.data() + static_cast<std::size_t>(height - 1 - y) * row;
    std::memcpy(tmp.data(), a, row);
    std::memcpy(a, b, row);
    std::memcpy(b, tmp.data(), row);
  }
  return image;
}

}  // namespace

struct Context::Impl {
  std::mutex mutex;              // guards window against the window going away
  GLFWwindow* window = nullptr;  // null before the loop and after the window closed
  std::thread::id main_thread;
  WakeSchedule schedule;  // the frames asked for, steady clock ns
  // Main thread only:
  std::vector<ImageFn> screenshots;
  bool close_now = false;
  bool cancel_close = false;
  bool maximize_now = false;
  std::string title;
  bool title_dirty = false;

  void wake(std::int64_t at) noexcept {
    schedule.ask(at);
    if (std::this_thread::get_id() == main_thread) return;  // the loop computes its wait after the frame
    std::lock_guard lock(mutex);
    if (window != nullptr) glfwPostEmptyEvent();
  }
};

Context::Context() : impl_(std::make_unique<Impl>()) {}
Context::~Context() = default;

void Context::request_repaint() noexcept { impl_->wake(now_ns()); }

void Context::request_repaint_after(double seconds) noexcept {
  if (!(seconds > 0)) seconds = 0;
  impl_->wake(now_ns() + static_cast<std::int64_t>(std::min(seconds, 3600.0) * 1e9));
}

std::optional<double> Context::repaint_due_in() const noexcept {
  const std::int64_t at = impl_->schedule.next();
  if (at == WakeSchedule::k_never) return std::nullopt;
  return static_cast<double>(at - now_ns()) / 1e9;
}

void Context::request_screenshot(ImageFn fn) { impl_->screenshots.push_back(std::move(fn)); }
void Context::close() noexcept { impl_->close_now = true; }
void Context::cancel_close() noexcept { impl_->cancel_close = true; }
void Context::maximize() noexcept { impl_->maximize_now = true; }

void Context::set_title(const std::string& title) {
  if (title == impl_->title) return;
  impl_->title = title;
  impl_->title_dirty = true;
}

std::string Context::title() const { return impl_->title; }

// Files dropped onto the window and not yet taken; main thread only (GLFW calls the drop
// callback from the event wait on the main thread).
static std::vector<std::string> g_dropped;

void add_dropped_files(const std::vector<std::string>& paths) {
  // A new drop replaces the files of an earlier one that no view has taken: only what the user
  // dropped last is imported.
  if (!paths.empty()) g_dropped = paths;
}

std::vector<std::string> take_dropped_files() { return std::exchange(g_dropped, {}); }

bool has_dropped_files() { return !g_dropped.empty(); }

static struct {
  float left = 0, top = 0, right = 0, bottom = 0;
  double at = -1e9;
} g_drop_shield;

void shield_drops(float left, float top, float right, float bottom, double now) {
  g_drop_shield = {left, top, right, bottom, now};
}

bool drops_shielded(float x, float y, double now) {
  const auto& s = g_drop_shield;
  return now - s.at < 0.25 && x >= s.left && x <= s.right && y >= s.top && y <= s.bottom;
}

void apply_raw_input(const RawInput& input) {
  ImGuiIO& io = ImGui::GetIO();
  for (const RawEvent& e : input.events) {
    if (e.kind == RawEvent::Kind::modifiers) {
      io.KeyAlt = (e.mods & k_mod_alt) != 0;
      io.KeyShift = (e.mods & k_mod_shift) != 0;
      io.KeyCtrl = (e.mods & k_mod_command) != 0;
      continue;
    }
    if (e.kind == RawEvent::Kind::key_down || e.kind == RawEvent::Kind::key_up) {
      if (e.button >= 0 && e.button < IM_ARRAYSIZE(io.KeysDown))
        io.KeysDown[e.button] = e.kind == RawEvent::Kind::key_down;
      continue;
    }
    io.MousePos = ImVec2(e.x, e.y);
    if (e.button < 0 || e.button >= IM_ARRAYSIZE(io.MouseDown)) continue;  // no such button
    if (e.kind == RawEvent::Kind::button_down) io.MouseDown[e.button] = true;
    if (e.kind == RawEvent::Kind::button_up) io.MouseDown[e.button] = false;
  }
}

namespace {

// What the window's callbacks leave for the loop; main thread only (GLFW calls them from the
// event wait on the main thread).
bool g_exposed = false;                   // the window was uncovered or resized: draw even if unchanged
std::vector<std::string> g_drop_pending;  // paths of this event wait's drops
// Key events reach the toolkit's backend first, then the taps kept for their frame.
KeyTaps g_taps;
GLFWkeyfun g_backend_keys = nullptr;
// Button events reach the toolkit's backend first, then the changes kept one a frame.
ButtonTaps g_buttons;
GLFWmousebuttonfun g_backend_buttons = nullptr;
// Where the pointer events last put the pointer (the server's pointer may be further on by the
// time a button event is read); unknown before the first.
struct Pointer {
  bool known = false;
  double x = 0;
  double y = 0;
};
Pointer g_pointer;
GLFWcursorposfun g_backend_moves = nullptr;
// The crosshair asked for in the last frame, and the shape made for it on first use.
bool g_crosshair_asked = false;
GLFWcursor* g_crosshair = nullptr;
// The toolkit's zoom: the interface drawn this many times larger over the same pixels.
float g_zoom = 1.0f;

// After the platform's new frame: the window's size and the pointer in zoomed points, and the
// pixels each point covers.
void apply_zoom(ImGuiIO& io) {
  if (g_zoom == 1.0f) return;
  io.DisplaySize = ImVec2(io.DisplaySize.x / g_zoom, io.DisplaySize.y / g_zoom);
  io.DisplayFramebufferScale =
      ImVec2(io.DisplayFramebufferScale.x * g_zoom, io.DisplayFramebufferScale.y * g_zoom);
  if (io.MousePos.x != -FLT_MAX && io.MousePos.y != -FLT_MAX)
    io.MousePos = ImVec2(io.MousePos.x / g_zoom, io.MousePos.y / g_zoom);
}

// Opens the window with an OpenGL 3.2 core context, current on this thread.
util::Result<GLFWwindow*> open_window(const WindowSettings& settings) {
  glfwSetErrorCallback(on_glfw_error);
  if (glfwInit() == GLFW_FALSE) return util::fail("cannot open the window: " + last_error());

  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 2);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  GLFWwindow* window = glfwCreateWindow(static_cast<int>(settings.width), static_cast<int>(settings.height),
                                        settings.title.c_str(), nullptr, nullptr);
  if (window == nullptr) {
    const std::string why = last_error();
    glfwTerminate();
    return util::fail("cannot open the window: " + why);
  }
  glfwSetWindowSizeLimits(window, static_cast<int>(settings.min_width), static_cast<int>(settings.min_height),
                          GLFW_DONT_CARE, GLFW_DONT_CARE);
  if (settings.icon && image_buffer_ok(*settings.icon) && settings.icon->width > 0 &&
      settings.icon->height > 0) {
    GLFWimage icon{settings.icon->width, settings.icon->height,
                   const_cast<unsigned char*>(settings.icon->rgba.data())};
    glfwSetWindowIcon(window, 1, &icon);
  }
  glfwMakeContextCurrent(window);
  // Frames are paced by the application's repaint requests, not by the display.
  glfwSwapInterval(0);

  return window;
}

// The window's refreshes and dropped files, kept for the loop.
void watch_window(GLFWwindow* window) {
  glfwSetWindowRefreshCallback(window, [](GLFWwindow*) { g_exposed = true; });
  glfwSetDropCallback(window, [](GLFWwindow*, int count, const char** paths) {
    for (int i = 0; i < count; ++i)
      if (paths[i] != nullptr) g_drop_pending.emplace_back(paths[i]);
  });
}

// The toolkit's context and its window and OpenGL backends; key taps behind its key callback.
ImGuiIO& open_toolkit(GLFWwindow* window) {
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  ImGui_ImplGlfw_InitForOpenGL(window, true);
  ImGui_ImplOpenGL3_Init("#version 150");
  g_taps = {};
  g_backend_keys = glfwSetKeyCallback(window, [](GLFWwindow* w, int key, int scancode, int action, int mods) {
    if (g_backend_keys != nullptr) g_backend_keys(w, key, scancode, action, mods);
    if (action == GLFW_PRESS) g_taps.pressed(key, mods);
  });
  g_buttons = {};
  g_pointer = {};
  g_backend_moves = glfwSetCursorPosCallback(window, [](GLFWwindow* w, double x, double y) {
    if (g_backend_moves != nullptr) g_backend_moves(w, x, y);
    g_pointer = {true, x, y};
  });
  g_backend_buttons = glfwSetMouseButtonCallback(window, [](GLFWwindow* w, int button, int action, int mods) {
    if (g_backend_buttons != nullptr) g_backend_buttons(w, button, action, mods);
    if (action != GLFW_PRESS && action != GLFW_RELEASE) return;
    if (!g_pointer.known) {
      g_pointer.known = true;
      glfwGetCursorPos(w, &g_pointer.x, &g_pointer.y);
    }
    g_buttons.changed(button, action == GLFW_PRESS, static_cast<float>(g_pointer.x),
                      static_cast<float>(g_pointer.y), glfwGetTime());
  });
  return io;
}

// Waits for the next frame asked for, or for an event; with `say_idle` a wait for a frame not
// due yet is announced on standard error first.
void wait_for_frame(WakeSchedule& schedule, bool say_idle) {
  const std::int64_t wake = schedule.next();
  const std::int64_t now = now_ns();
  if (say_idle && wake > now) std::fputs("tembrix: idle wait\n", stderr);
  if (wake == WakeSchedule::k_never) {
    glfwWaitEvents();
  } else if (wake > now) {
    glfwWaitEventsTimeout(static_cast<double>(wake - now) * 1e-9);
  } else {
    glfwPollEvents();
  }
  schedule.take_due(now_ns());
}

// The application's logic, then a new toolkit frame with the input of this event wait.
void begin_frame(Application& application, GLFWwindow* window, ImGuiIO& io) {
  application.logic();
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplGlfw_NewFrame();
  apply_zoom(io);
  // The backend has just set the toolkit's pointer shape of the last frame; a crosshair asked
  // for in that frame replaces it.
  if (std::exchange(g_crosshair_asked, false)) {
    if (g_crosshair == nullptr) g_crosshair = glfwCreateStandardCursor(GLFW_CROSSHAIR_CURSOR);
    if (g_crosshair != nullptr) glfwSetCursor(window, g_crosshair);
  }
  g_taps.apply(io.KeysDown, IM_ARRAYSIZE(io.KeysDown),
               [window](int key) { return key >= GLFW_KEY_SPACE && glfwGetKey(window, key) == GLFW_PRESS; });
  // The modifiers as the keys now stand, with those held at this frame's taps.
  const int mods = g_taps.modifiers();
  const auto down = [&io](int a, int b) { return io.KeysDown[a] || io.KeysDown[b]; };
  io.KeyCtrl = down(GLFW_KEY_LEFT_CONTROL, GLFW_KEY_RIGHT_CONTROL) || (mods & GLFW_MOD_CONTROL) != 0;
  io.KeyShift = down(GLFW_KEY_LEFT_SHIFT, GLFW_KEY_RIGHT_SHIFT) || (mods & GLFW_MOD_SHIFT) != 0;
  io.KeyAlt = down(GLFW_KEY_LEFT_ALT, GLFW_KEY_RIGHT_ALT) || (mods & GLFW_MOD_ALT) != 0;
  io.KeySuper = down(GLFW_KEY_LEFT_SUPER, GLFW_KEY_RIGHT_SUPER) || (mods & GLFW_MOD_SUPER) != 0;
  g_buttons.apply(io.MouseDown, IM_ARRAYSIZE(io.MouseDown), io.MouseDoubleClickTime,
                  io.MouseDoubleClickMaxDist);
  // A change shown late is shown where it happened; whether a press is a double-click's second
  // is decided by the time between the presses, which the toolkit then reads off the clock of
  // the frame about to begin.
  float x = 0, y = 0;
  if (g_buttons.moved_to(x, y)) io.MousePos = ImVec2(x / g_zoom, y / g_zoom);
  for (int i = 0; i < IM_ARRAYSIZE(io.MouseDown); ++i)
    if (const auto press = g_buttons.press(static_cast<std::size_t>(i)))
      io.MouseClickedTime[i] = press->second ? ImGui::GetTime() + io.DeltaTime : -1e9;
  RawInput raw;
  add_dropped_files(std::exchange(g_drop_pending, {}));
  application.raw_input_hook(raw);
  apply_raw_input(raw);
  ImGui::NewFrame();
}

// What the application is told about this frame.
FrameInfo frame_info(GLFWwindow* window, const ImGuiIO& io, std::optional<double> previous_cpu,
                     std::uint32_t unchanged_frames) {
  FrameInfo info;
  info.unchanged_frames = unchanged_frames;
  info.time = ImGui::GetTime();
  info.dt = io.DeltaTime;
  info.previous_cpu_time = previous_cpu;
  info.width = io.DisplaySize.x;
  info.height = io.DisplaySize.y;
  info.close_requested = glfwWindowShouldClose(window) == GLFW_TRUE;
  float scale_x = 1, scale_y = 1;
  glfwGetWindowContentScale(window, &scale_x, &scale_y);
  info.pixels_per_point = scale_x > 0 ? scale_x : 1;
  if (GLFWmonitor* monitor = glfwGetPrimaryMonitor())
    if (const GLFWvidmode* mode = glfwGetVideoMode(monitor)) {
      info.monitor_width = static_cast<float>(mode->width) / info.pixels_per_point;
      info.monitor_height = static_cast<float>(mode->height) / info.pixels_per_point;
    }
  return info;
}

// The frames the last changes of the pointer's buttons and keys ask for, and what the
// application asked of the window: maximizing it and its title.
void after_update(Context::Impl& impl, GLFWwindow* window, ImGuiIO& io, InputEdges& edges) {
  if (edges.changed(io.MouseDown, IM_ARRAYSIZE(io.MouseDown), io.KeysDown, IM_ARRAYSIZE(io.KeysDown)))
    impl.schedule.ask(now_ns());
  if (impl.maximize_now) {
    impl.maximize_now = false;
    glfwMaximizeWindow(window);
  }

  if (impl.title_dirty) {
    glfwSetWindowTitle(window, impl.title.c_str());
    impl.title_dirty = false;
  }
}

// The window's picture kept between frames, so that a frame is rasterised only over the
// rectangle it changed and then copied to the window whole (the window's own buffers hold
// nothing once swapped). Without framebuffer objects every frame is drawn whole.
class Canvas {
 public:
  // Binds the canvas at this size as the target of drawing; false when there is none.
  // `fresh` says that it holds no picture (just made, or made again at a new size).
  bool bind(int width, int height, bool& fresh) {
    fresh = false;
    if (width <= 0 || height <= 0 || failed_ || !load()) return false;
    if (fbo_ == 0 || width != width_ || height != height_) {
      release();
      gen_framebuffers_(1, &fbo_);
      glGenTextures(1, &texture_);
      glBindTexture(GL_TEXTURE_2D, texture_);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
      glBindTexture(GL_TEXTURE_2D, 0);
      bind_framebuffer_(GL_FRAMEBUFFER, fbo_);
      framebuffer_texture_(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
      if (check_status_(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        bind_framebuffer_(GL_FRAMEBUFFER, 0);
        release();
        failed_ = true;
        return false;
      }
      width_ = width;
      height_ = height;
      fresh = true;
    }
    bind_framebuffer_(GL_FRAMEBUFFER, fbo_);
    return true;
  }

  // Copies the bound canvas to the window's back buffer and draws to the window again.
  void show() {
    bind_framebuffer_(GL_READ_FRAMEBUFFER, fbo_);
    bind_framebuffer_(GL_DRAW_FRAMEBUFFER, 0);
    blit_(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    bind_framebuffer_(GL_FRAMEBUFFER, 0);
  }

 private:
  bool load() {
    if (blit_ != nullptr) return true;
    gen_framebuffers_ = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(glfwGetProcAddress("glGenFramebuffers"));
    delete_framebuffers_ =
        reinterpret_cast<PFNGLDELETEFRAMEBUFFERSPROC>(glfwGetProcAddress("glDeleteFramebuffers"));
    bind_framebuffer_ = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(glfwGetProcAddress("glBindFramebuffer"));
    framebuffer_texture_ =
        reinterpret_cast<PFNGLFRAMEBUFFERTEXTURE2DPROC>(glfwGetProcAddress("glFramebufferTexture2D"));
    check_status_ =
        reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSPROC>(glfwGetProcAddress("glCheckFramebufferStatus"));
    blit_ = reinterpret_cast<PFNGLBLITFRAMEBUFFERPROC>(glfwGetProcAddress("glBlitFramebuffer"));
    if (gen_framebuffers_ && delete_framebuffers_ && bind_framebuffer_ && framebuffer_texture_ &&
        check_status_ && blit_)
      return true;
    blit_ = nullptr;
    failed_ = true;
    return false;
  }
  void release() {
    if (fbo_ != 0) delete_framebuffers_(1, &fbo_);
    if (texture_ != 0) glDeleteTextures(1, &texture_);
    fbo_ = texture_ = 0;
  }

  PFNGLGENFRAMEBUFFERSPROC gen_framebuffers_ = nullptr;
  PFNGLDELETEFRAMEBUFFERSPROC delete_framebuffers_ = nullptr;
  PFNGLBINDFRAMEBUFFERPROC bind_framebuffer_ = nullptr;
  PFNGLFRAMEBUFFERTEXTURE2DPROC framebuffer_texture_ = nullptr;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC check_status_ = nullptr;
  PFNGLBLITFRAMEBUFFERPROC blit_ = nullptr;
  GLuint fbo_ = 0, texture_ = 0;
  int width_ = 0, height_ = 0;
  bool failed_ = false;
};

// The draw data of the frame shown last, its framebuffer's size, and the canvas, which holds
// that frame's picture while `canvas_current`.
struct ShownFrame {
  std::vector<unsigned char> last_frame;
  int last_fb_w = -1, last_fb_h = -1;
  Canvas canvas;
  bool canvas_current = false;
};

// Clears and renders the frame over `damage` (the whole frame when none), in framebuffer
// pixels rounded outwards, so that what is cleared is exactly what is drawn again.
void render_frame(ImDrawData* data, const std::optional<DamageRect>& damage, int fb_w, int fb_h) {
  glViewport(0, 0, fb_w, fb_h);
  if (!damage) {
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(data);
    return;
  }
  if (damage->empty()) return;
  const ImVec2 o = data->DisplayPos, k = data->FramebufferScale;
  const int x0 = std::max(static_cast<int>(std::floor((damage->x0 - o.x) * k.x)), 0);
  const int y0 = std::max(static_cast<int>(std::floor((damage->y0 - o.y) * k.y)), 0);
  const int x1 = std::min(static_cast<int>(std::ceil((damage->x1 - o.x) * k.x)), fb_w);
  const int y1 = std::min(static_cast<int>(std::ceil((damage->y1 - o.y) * k.y)), fb_h);
  if (x1 <= x0 || y1 <= y0) return;
  clip_frame(data, {o.x + static_cast<float>(x0) / k.x, o.y + static_cast<float>(y0) / k.y,
                    o.x + static_cast<float>(x1) / k.x, o.y + static_cast<float>(y1) / k.y});
  glEnable(GL_SCISSOR_TEST);
  glScissor(x0, fb_h - y1, x1 - x0, y1 - y0);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(data);
  glDisable(GL_SCISSOR_TEST);
}

// Renders and swaps only when the frame differs from the one shown (or a screenshot is asked
// for, or the window was uncovered), and hands the screenshots their picture; with
// `pictures_only` only when a screenshot is asked for; with `say_drawn` each frame rasterised
// is said on standard error. Whether the frame's draw data or size differed from the one before.
bool present(Context::Impl& impl, Application& application, GLFWwindow* window, ShownFrame& shown,
             bool pictures_only, bool say_drawn) {
  int fb_w = 0, fb_h = 0;
  glfwGetFramebufferSize(window, &fb_w, &fb_h);
  ImDrawData* data = ImGui::GetDrawData();
  const bool resized = fb_w != shown.last_fb_w || fb_h != shown.last_fb_h;
  const bool changed = resized || !same_frame(data, shown.last_frame);
  // Where the canvas's picture differs from this frame's (none: anywhere).
  std::optional<DamageRect> damage;
  if (!changed) {
    damage = DamageRect{};
  } else if (!resized && shown.canvas_current) {
    damage = frame_damage(data, shown.last_frame);
  }
  if (changed) {
    record_frame(data, shown.last_frame);
    shown.last_fb_w = fb_w;
    shown.last_fb_h = fb_h;
  }
  const bool capture = !impl.screenshots.empty();
  if (capture || (!pictures_only && (g_exposed || changed))) {
    g_exposed = false;
    if (say_drawn) std::fputs("tembrix: drew a frame\n", stderr);
    const std::array<float, 4> c = application.clear_color();
    glClearColor(c[0], c[1], c[2], c[3]);
    // A picture asked for is drawn whole straight into the window, as the pictures always were
    // (the kept picture blends its edges a level apart here and there).
    bool fresh = false;
    if (!capture && shown.canvas.bind(fb_w, fb_h, fresh)) {
      render_frame(data, fresh || !shown.canvas_current ? std::nullopt : damage, fb_w, fb_h);
      shown.canvas.show();
      shown.canvas_current = true;
    } else {
      render_frame(data, std::nullopt, fb_w, fb_h);
      shown.canvas_current = false;
    }
    if (capture) {
      std::vector<ImageFn> fns;
      fns.swap(impl.screenshots);
      Image image = read_back_buffer(fb_w, fb_h);
      for (std::size_t i = 0; i < fns.size(); ++i) fns[i](i + 1 < fns.size() ? image : std::move(image));
    }
    glfwSwapBuffers(window);
  } else if (changed) {
    shown.canvas_current = false;  // a frame left undrawn: the canvas holds an older one
  }
  return changed;
}

// Ends the application, then the toolkit and the window, in that order.
void close_window(Context::Impl& impl, std::unique_ptr<Application> app, GLFWwindow* window, ImGuiIO& io) {
  {
    std::lock_guard lock(impl.mutex);
    impl.window = nullptr;
  }
  if (io.IniFilename != nullptr) ImGui::SaveIniSettingsToDisk(io.IniFilename);
  io.IniFilename = nullptr;
  app->save();
  app->on_exit();
  app.reset();
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext();
  glfwDestroyWindow(window);
  g_crosshair = nullptr;  // freed with the window layer
  glfwTerminate();
}

}  // namespace

void tap_key(int key, int mods) {
  const int held = ((mods & k_mod_alt) != 0 ? GLFW_MOD_ALT : 0) |
                   ((mods & k_mod_shift) != 0 ? GLFW_MOD_SHIFT : 0) |
                   ((mods & k_mod_command) != 0 ? GLFW_MOD_CONTROL : 0);
  g_taps.pressed(key, held);
}

namespace {
// The frame in which a layer that closes on Escape was last drawn, kept with the toolkit
// context whose frames it counts (another context counts its frames from the start again).
struct EscapeLayer {
  int frame = -2;
};
}  // namespace

void note_escape_layer() { views::context_states().of<EscapeLayer>().frame = ImGui::GetFrameCount(); }

bool take_key_press(int key) {
  ImGuiIO& io = ImGui::GetIO();
  if (key < 0 || key >= static_cast<int>(std::size(io.KeysDownDuration))) return false;
  if (!ImGui::IsKeyPressed(key, false)) return false;
  // The toolkit reads a press as a down time of exactly zero. The smallest positive time hides
  // it for the rest of the frame; the next frame adds its own time to it, so the held key is
  // neither pressed again nor repeated early.
  io.KeysDownDuration[key] = std::numeric_limits<float>::min();
  return true;
}

bool take_view_escape() {
  // The layers drawn over the views read Escape after them in the frame.
  if (ImGui::GetFrameCount() - views::context_states().read<EscapeLayer>().frame <= 1) return false;
  // An open popup (a menu, a list) closes on it first, unless the reader is inside one.
  const ImGuiWindow* window = ImGui::GetCurrentWindowRead();
  const bool in_popup = window != nullptr && window->RootWindow != nullptr &&
                        (window->RootWindow->Flags & ImGuiWindowFlags_Popup) != 0;
  if (!in_popup && ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel))
    return false;
  return take_key_press(GLFW_KEY_ESCAPE);
}

void show_crosshair_pointer() { g_crosshair_asked = true; }

void set_zoom(float factor) {
  if (std::isfinite(factor) && factor > 0.0f) g_zoom = factor;
}

util::Result<int> run(const WindowSettings& settings, const Creator& create) {
  util::Result<GLFWwindow*> opened = open_window(settings);
  if (!opened) return util::fail(opened.error());
  GLFWwindow* window = *opened;
  watch_window(window);
  ImGuiIO& io = open_toolkit(window);

  auto context = std::make_shared<Context>();
  Context::Impl& impl = context->impl();
  impl.main_thread = std::this_thread::get_id();
  impl.title = settings.title;
  {
    std::lock_guard lock(impl.mutex);
    impl.window = window;
  }

  std::unique_ptr<Application> app = create(context);
  // The state file's text must outlive the toolkit context, which reads it at shutdown.
  const std::string state_file = settings.state_file.value_or("");
  if (app->persist_ids() && !state_file.empty()) {
    io.IniFilename = state_file.c_str();
    ImGui::LoadIniSettingsFromDisk(state_file.c_str());
  }
  ImGui_ImplOpenGL3_CreateDeviceObjects();

  std::optional<double> previous_cpu;
  ShownFrame shown;
  double next_save = glfwGetTime() + app->auto_save_interval();
  // The first frame at once; what the application asked for while it was made stays asked.
  impl.schedule.ask(now_ns());
  InputEdges edges;
  std::uint32_t unchanged_frames = 0;

  while (true) {
    wait_for_frame(impl.schedule, settings.say_idle_waits && unchanged_frames > 0 && app->idle());
    const auto started = Clock::now();
    begin_frame(*app, window, io);
    const FrameInfo info = frame_info(window, io, previous_cpu, unchanged_frames);
    impl.cancel_close = false;
    app->update(info);
    ImGui::Render();
    after_update(impl, window, io, edges);
    unchanged_frames =
        present(impl, *app, window, shown, settings.draw_pictures_only, settings.say_idle_waits)
            ? 0
            : unchanged_frames + 1;
    previous_cpu = std::chrono::duration<double>(Clock::now() - started).count();

    if (glfwGetTime() >= next_save) {
      app->save();
      next_save = glfwGetTime() + app->auto_save_interval();
    }
    if (impl.cancel_close) glfwSetWindowShouldClose(window, GLFW_FALSE);
    if (impl.close_now || glfwWindowShouldClose(window) == GLFW_TRUE) break;
  }

  close_window(impl, std::move(app), window, io);
  return 0;
}

}  // namespace app::shell
