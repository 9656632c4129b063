// The editor window driver of the native layer: the user's editor window, the quiet window
// beyond the left edge of the displays, capture, the window list and synthetic input.
//
// On Linux every window is an X11 window made by JUCE. A plugin's editor is either drawn by
// our own JUCE (the generic editor, and a JUCE plugin's components never are) or lives in
// the plugin's own X11 window embedded below ours. Capture therefore paints our component
// tree first ("views") and falls back to reading the window's pixels from the X server
// ("window"); the quiet window is redirected off screen with the Composite extension so that
// the server keeps its pixels although it lies outside every display. Input goes straight
// to our component peers, and to an embedded foreign window as X events sent to it.
//
// Sections: helpers and windows; capture; window list; input.

// The toolkit's X11 declarations (its window system and the X library it loads) are wanted
// here only; this source is therefore compiled on its own, outside the batched build.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <cxxabi.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "native/ah.h"
#include "native/ah_plugin.h"

using ah_detail::copy_text;
using ah_detail::on_main;
using ah_detail::to_json;

namespace {

// ---- helpers and windows ------------------------------------------------------------------

// How far beyond the left edge of every display the quiet window lies, in points.
constexpr int k_quiet_offset = 4000;

char* error_reply(const juce::String& message) {
  auto* o = new juce::DynamicObject();
  o->setProperty("ok", false);
  o->setProperty("error", message);
  return to_json(juce::var(o));
}

juce::X11Symbols& x11() { return *juce::X11Symbols::getInstance(); }

// X errors are answers here, not faults: a window that went away between two requests, an
// atom a server does not know. The toolkit installs no handler outside its own applications,
// and the library's default one ends the process.
int ignore_x_error(::Display*, XErrorEvent*) { return 0; }

::Display* display() {
  auto* xws = juce::XWindowSystem::getInstance();
  ::Display* d = xws != nullptr ? xws->getDisplay() : nullptr;
  static bool handled = false;  // main thread only
  if (d != nullptr && !handled) {
    handled = true;
    x11().xSetErrorHandler(&ignore_x_error);
  }
  return d;
}

::Window x_window(juce::Component* c) {
  return c != nullptr
             ? static_cast<::Window>(reinterpret_cast<juce::pointer_sized_uint>(c->getWindowHandle()))
             : 0;
}

juce::AudioProcessorEditor* make_editor(AhPlugin* p) {
  juce::AudioProcessorEditor* e = nullptr;
  if (p->instance->hasEditor()) e = p->instance->createEditorIfNeeded();
  if (e == nullptr) e = new juce::GenericAudioProcessorEditor(*p->instance);
  return e;
}

// The user's window: the close button only hides it, so a later show brings back the same
// window and editor.
class EditorWindow final : public juce::DocumentWindow {
 public:
  EditorWindow(const juce::String& title, juce::AudioProcessorEditor* editor)
      : juce::DocumentWindow(title, juce::Colours::black,
                             juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, true) {
    setUsingNativeTitleBar(true);
    setContentOwned(editor, true);
    setResizable(editor->isResizable(), false);
    centreWithSize(getWidth(), getHeight());
  }
  ~EditorWindow() override { clearContentComponent(); }
  void closeButtonPressed() override { setVisible(false); }
};

// The borderless window out of sight; always the size of its editor.
class QuietWindow final : public juce::Component {
 public:
  explicit QuietWindow(juce::AudioProcessorEditor* editor) : editor_(editor) { addAndMakeVisible(editor); }
  ~QuietWindow() override { editor_.reset(); }
  void childBoundsChanged(juce::Component* child) override {
    if (child == editor_.get()) setSize(child->getWidth(), child->getHeight());
  }

 private:
  std::unique_ptr<juce::AudioProcessorEditor> editor_;
};

// The window capture, input and the list work on: the editor window while visible, else the
// quiet window, else none.
juce::Component* host_window(AhPlugin* p) {
  if (p->editor_window != nullptr && p->editor_window->isVisible()) return p->editor_window.get();
  return p->quiet_window.get();
}

// A host window usable for capture and input: on the desktop with a native window.
juce::Component* open_window(AhPlugin* p) {
  juce::Component* w = host_window(p);
  if (w == nullptr || !w->isOnDesktop() || w->getPeer() == nullptr || x_window(w) == 0) return nullptr;
  return w;
}

// The Composite extension, looked up at run time (it is optional in an X server and the
// library is loaded only where it exists).
struct Composite {
  using QueryExtension = int (*)(::Display*, int*, int*);
  using QueryVersion = int (*)(::Display*, int*, int*);
  using Redirect = void (*)(::Display*, ::Window, int);
  QueryExtension query_extension = nullptr;
  QueryVersion query_version = nullptr;
  Redirect redirect = nullptr;
};

const Composite& composite() {
  static const Composite c = [] {
    Composite out;
    void* lib = dlopen("libXcomposite.so.1", RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) return out;
    out.query_extension = reinterpret_cast<Composite::QueryExtension>(dlsym(lib, "XCompositeQueryExtension"));
    out.query_version = reinterpret_cast<Composite::QueryVersion>(dlsym(lib, "XCompositeQueryVersion"));
    out.redirect = reinterpret_cast<Composite::Redirect>(dlsym(lib, "XCompositeRedirectWindow"));
    return out;
  }();
  return c;
}

// Keeps a window's pixels in an off-screen buffer of the server, so that they can be read
// while the window lies outside every display.
void redirect_off_screen(::Display* d, ::Window w) {
  const Composite& c = composite();
  if (d == nullptr || w == 0 || c.query_extension == nullptr || c.redirect == nullptr) return;
  int event_base = 0, error_base = 0;
  if (c.query_extension(d, &event_base, &error_base) == 0) return;
  int major = 0, minor = 2;
  if (c.query_version != nullptr) c.query_version(d, &major, &minor);
  c.redirect(d, w, 0 /* CompositeRedirectAutomatic */);
  x11().xSync(d, False);
}

// Runs the message loop for `ms` milliseconds: timers, repaints and the plugin's own work
// happen between the events of a gesture.
void run_loop_for(int ms) {
  auto* mm = juce::MessageManager::getInstanceWithoutCreating();
  if (mm != nullptr && ms > 0) mm->runDispatchLoopUntil(ms);
}

// Our own top-level windows other than `host` that lie over it: pop-up menus and other
// windows that float above (front to back, as far as the desktop's order tells).
std::vector<juce::Component*> overlay_windows(juce::Component* host) {
  std::vector<juce::Component*> out;
  auto& desktop = juce::Desktop::getInstance();
  for (int i = desktop.getNumComponents(); --i >= 0;) {
    juce::Component* c = desktop.getComponent(i);
    if (c == nullptr || c == host || !c->isVisible() || c->getPeer() == nullptr) continue;
    const int flags = c->getPeer()->getStyleFlags();
    if (c->isAlwaysOnTop() || (flags & juce::ComponentPeer::windowIsTemporary) != 0) out.push_back(c);
  }
  return out;
}

// ---- capture ------------------------------------------------------------------------------

struct BlankMetrics {
  double spread = 0;
  double opaque = 0;
  bool blank() const { return spread < 1.5 || opaque < 0.05; }
};

// Sampled on a grid of at most 119 points per axis, so the cost does not grow with the image.
BlankMetrics blank_metrics(const juce::Image& img) {
  BlankMetrics m;
  if (!img.isValid() || img.getWidth() < 1 || img.getHeight() < 1) return m;
  const int w = img.getWidth(), h = img.getHeight();
  const int sx = std::max(1, w / 60), sy = std::max(1, h / 60);
  double sum = 0, sum_sq = 0;
  long n = 0, opaque = 0;
  const juce::Image::BitmapData data(img, juce::Image::BitmapData::readOnly);
  for (int y = 0; y < h; y += sy) {
    for (int x = 0; x < w; x += sx) {
      const juce::Colour c = data.getPixelColour(x, y);
      const double a = c.getAlpha();
      const double r = a > 0 ? c.getFloatRed() : 0, g = a > 0 ? c.getFloatGreen() : 0,
                   b = a > 0 ? c.getFloatBlue() : 0;
      const double v = std::sqrt(0.241 * r * r + 0.691 * g * g + 0.068 * b * b) * 255.0;
      sum += v;
      sum_sq += v * v;
      if (a > 200) ++opaque;
      ++n;
    }
  }
  const double mean = sum / static_cast<double>(n);
  m.spread = std::sqrt(std::max(0.0, sum_sq / static_cast<double>(n) - mean * mean));
  m.opaque = static_cast<double>(opaque) / static_cast<double>(n);
  return m;
}

juce::Image fit(juce::Image img, int w, int h) {
  if (!img.isValid() || (img.getWidth() == w && img.getHeight() == h)) return img;
  return img.rescaled(w, h, juce::Graphics::highResamplingQuality);
}

int shift_of(unsigned long mask) {
  int s = 0;
  while (mask != 0 && (mask & 1ul) == 0) {
    mask >>= 1;
    ++s;
  }
  return s;
}

// The window's pixels as the X server holds them (embedded foreign windows included); an
// invalid image when the server cannot hand them out.
juce::Image window_image(juce::Component* window) {
  ::Display* d = display();
  const ::Window w = x_window(window);
  if (d == nullptr || w == 0) return {};
  if (auto* peer = window->getPeer()) peer->performAnyPendingRepaintsNow();
  x11().xSync(d, False);
  XWindowAttributes a{};
  if (x11().xGetWindowAttributes(d, w, &a) == 0 || a.map_state != IsViewable || a.width < 1 || a.height < 1)
    return {};
  XImage* xi = x11().xGetImage(d, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                               AllPlanes, ZPixmap);
  if (xi == nullptr) return {};
  juce::Image out(juce::Image::ARGB, a.width, a.height, true);
  {
    juce::Image::BitmapData data(out, juce::Image::BitmapData::writeOnly);
    const int rs = shift_of(xi->red_mask), gs = shift_of(xi->green_mask), bs = shift_of(xi->blue_mask);
    for (int y = 0; y < a.height; ++y) {
      for (int x = 0; x < a.width; ++x) {
        const unsigned long px = XGetPixel(xi, x, y);
        data.setPixelColour(x, y,
                            juce::Colour(static_cast<juce::uint8>((px & xi->red_mask) >> rs),
                                         static_cast<juce::uint8>((px & xi->green_mask) >> gs),
                                         static_cast<juce::uint8>((px & xi->blue_mask) >> bs),
                                         static_cast<juce::uint8>(255)));
      }
    }
  }
  XDestroyImage(xi);
  return out;
}

// ---- window list --------------------------------------------------------------------------

struct TopWindow {
  ::Window id = 0;
  juce::String title;
  bool override_redirect = false;
  bool decorated = true;
  ::Window transient_for = 0;
  int x = 0, y = 0, w = 0, h = 0;
};

std::vector<unsigned char> property(::Display* d, ::Window w, const char* name, Atom* type_out = nullptr,
                                    int* format_out = nullptr, unsigned long* count_out = nullptr) {
  const Atom atom = x11().xInternAtom(d, name, True);
  if (atom == None) return {};
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (x11().xGetWindowProperty(d, w, atom, 0, 4096, False, AnyPropertyType, &type, &format, &count, &after,
                               &data) != Success ||
      data == nullptr) {
    return {};
  }
  const std::size_t unit = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
  std::vector<unsigned char> out(data, data + count * unit);
  x11().xFree(data);
  if (type_out != nullptr) *type_out = type;
  if (format_out != nullptr) *format_out = format;
  if (count_out != nullptr) *count_out = count;
  return out;
}

std::optional<long> long_property(::Display* d, ::Window w, const char* name) {
  int format = 0;
  unsigned long count = 0;
  auto bytes = property(d, w, name, nullptr, &format, &count);
  if (format != 32 || count < 1) return std::nullopt;
  long v = 0;
  std::memcpy(&v, bytes.data(), sizeof(long));
  return v;
}

juce::String title_of(::Display* d, ::Window w) {
  for (const char* name : {"_NET_WM_NAME", "WM_NAME"}) {
    auto bytes = property(d, w, name);
    if (!bytes.empty())
      return juce::String::fromUTF8(reinterpret_cast<const char*>(bytes.data()),
                                    static_cast<int>(bytes.size()));
  }
  return {};
}

// The viewable top-level windows of process `pid` (by the process id the toolkits put on
// their windows) that are not fully transparent, one level below the root or below a window
// manager's frame.
std::vector<TopWindow> top_windows(::Display* d, long pid) {
  std::vector<TopWindow> out;
  if (d == nullptr) return out;
  const ::Window root = x11().xDefaultRootWindow(d);
  auto consider = [&](::Window w, auto& self, int depth) -> void {
    XWindowAttributes a{};
    if (x11().xGetWindowAttributes(d, w, &a) == 0 || a.map_state != IsViewable) return;
    const auto owner = long_property(d, w, "_NET_WM_PID");
    if (!owner) {
      if (depth > 0) return;
      ::Window r = 0, parent = 0, *children = nullptr;
      unsigned n = 0;
      if (x11().xQueryTree(d, w, &r, &parent, &children, &n) == 0) return;
      std::vector<::Window> list(children, children + n);
      if (children != nullptr) x11().xFree(children);
      for (::Window c : list) self(c, self, depth + 1);
      return;
    }
    if (*owner != pid) return;
    // A window whose opacity hint is 0 shows nothing; without the hint a window is opaque.
    if (const auto opacity = long_property(d, w, "_NET_WM_WINDOW_OPACITY");
        opacity && (static_cast<unsigned long>(*opacity) & 0xffffffffUL) == 0)
      return;
    TopWindow t;
    t.id = w;
    t.title = title_of(d, w);
    t.override_redirect = a.override_redirect != 0;
    t.w = a.width;
    t.h = a.height;
    ::Window child = 0;
    x11().xTranslateCoordinates(d, w, root, 0, 0, &t.x, &t.y, &child);
    if (auto tf = long_property(d, w, "WM_TRANSIENT_FOR")) t.transient_for = static_cast<::Window>(*tf);
    int format = 0;
    unsigned long count = 0;
    auto motif = property(d, w, "_MOTIF_WM_HINTS", nullptr, &format, &count);
    if (format == 32 && count >= 3) {
      long hints[3];
      std::memcpy(hints, motif.data(), sizeof(hints));
      if ((hints[0] & 2) != 0 && hints[2] == 0) t.decorated = false;
    }
    out.push_back(std::move(t));
  };
  ::Window r = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  if (x11().xQueryTree(d, root, &r, &parent, &children, &n) == 0) return out;
  std::vector<::Window> list(children, children + n);
  if (children != nullptr) x11().xFree(children);
  // The tree lists bottom to top; the window list is front to back.
  for (auto it = list.rbegin(); it != list.rend(); ++it) consider(*it, consider, 0);
  return out;
}

juce::var window_entry(const TopWindow& t, int level) {
  auto* o = new juce::DynamicObject();
  o->setProperty("title", t.title);
  o->setProperty("level", level);
  o->setProperty("w", t.w);
  o->setProperty("h", t.h);
  return juce::var(o);
}

// ---- input --------------------------------------------------------------------------------

struct Gesture {
  juce::var json;
  juce::String kind;
  juce::ModifierKeys mods;
  bool right = false;
};

bool is_number(const juce::var& v) { return v.isInt() || v.isInt64() || v.isDouble(); }

// A point given as "at": [x, y] (at least two numbers), else as the top-level numbers `kx`
// and `ky`, a missing one reading as 0.
juce::Point<float> point_of(const juce::var& g, const char* key, const char* kx, const char* ky) {
  const juce::var at = g.getProperty(key, {});
  if (const auto* arr = at.getArray();
      arr != nullptr && arr->size() >= 2 && is_number((*arr)[0]) && is_number((*arr)[1])) {
    return {static_cast<float>(static_cast<double>((*arr)[0])),
            static_cast<float>(static_cast<double>((*arr)[1]))};
  }
  auto num = [&](const char* k) {
    const juce::var v = g.getProperty(k, {});
    return is_number(v) ? static_cast<float>(static_cast<double>(v)) : 0.0f;
  };
  return {num(kx), num(ky)};
}

// Where a gesture at a point of the view lands: our own window and component there, or a
// foreign X window embedded in it.
struct Target {
  juce::Component* window = nullptr;
  juce::Component* view = nullptr;
  juce::Point<float> local;  // in the target window
  bool in_popup = false;
  ::Window foreign = 0;  // the deepest X window under the point when it is not ours
  int fx = 0, fy = 0;    // the point in the foreign window
  int rx = 0, ry = 0;    // the point on the root window
};

juce::String class_name(const void* object, const std::type_info& type) {
  (void)object;
  int status = 0;
  char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  juce::String out = status == 0 && name != nullptr ? juce::String(name) : juce::String(type.name());
  std::free(name);
  return out;
}

Target resolve_target(juce::Component* host, juce::Point<float> p) {
  Target t;
  const juce::Point<float> screen = host->localPointToGlobal(p);
  for (juce::Component* o : overlay_windows(host)) {
    if (o->getScreenBounds().toFloat().contains(screen)) {
      t.window = o;
      t.in_popup = true;
      break;
    }
  }
  if (t.window == nullptr) t.window = host;
  t.local = t.window->getLocalPoint(nullptr, screen);
  t.view = t.window->getComponentAt(t.local.roundToInt());
  if (t.view == nullptr) t.view = t.window;
  // An embedded window of the plugin's own under the point?
  ::Display* d = display();
  const ::Window own = x_window(t.window);
  if (d != nullptr && own != 0) {
    ::Window w = own, child = 0;
    int x = juce::roundToInt(t.local.x), y = juce::roundToInt(t.local.y);
    for (int guard = 0; guard < 32; ++guard) {
      int cx = 0, cy = 0;
      if (x11().xTranslateCoordinates(d, w, w, x, y, &cx, &cy, &child) == 0 || child == 0) break;
      int nx = 0, ny = 0;
      ::Window dummy = 0;
      x11().xTranslateCoordinates(d, w, child, x, y, &nx, &ny, &dummy);
      w = child;
      x = nx;
      y = ny;
    }
    if (w != own) {
      t.foreign = w;
      t.fx = x;
      t.fy = y;
      ::Window dummy = 0;
      x11().xTranslateCoordinates(d, own, x11().xDefaultRootWindow(d), juce::roundToInt(t.local.x),
                                  juce::roundToInt(t.local.y), &t.rx, &t.ry, &dummy);
    }
  }
  return t;
}

void note_target(juce::DynamicObject& reply, const Target& t) {
  if (std::getenv("TEMBRIX_EDITOR_DEBUG") != nullptr) {
    for (juce::Component* c = t.view; c != nullptr; c = c->getParentComponent()) {
      std::fprintf(stderr, "  view %s frame %.0f,%.0f %.0fx%.0f flipped %d\n",
                   class_name(c, typeid(*c)).toRawUTF8(), static_cast<double>(c->getX()),
                   static_cast<double>(c->getY()), static_cast<double>(c->getWidth()),
                   static_cast<double>(c->getHeight()), 1);
    }
    const auto b = t.window->getScreenBounds();
    std::fprintf(stderr, "  inWindow %.1f,%.1f window frame %.0f,%.0f\n", static_cast<double>(t.local.x),
                 static_cast<double>(t.local.y), static_cast<double>(b.getX()),
                 static_cast<double>(b.getY()));
  }
  reply.setProperty("view",
                    t.foreign != 0 ? juce::String("embedded window") : class_name(t.view, typeid(*t.view)));
  reply.setProperty("in_popup", t.in_popup);
}

unsigned x_state(juce::ModifierKeys mods) {
  unsigned s = 0;
  if (mods.isShiftDown()) s |= ShiftMask;
  if (mods.isCtrlDown()) s |= ControlMask;
  if (mods.isAltDown()) s |= Mod1Mask;
  if (mods.isLeftButtonDown()) s |= Button1Mask;
  if (mods.isRightButtonDown()) s |= Button3Mask;
  return s;
}

// A pointer event sent to a foreign X window: press, release or motion (button 0).
// False when the event could not be sent.
bool send_x_pointer(const Target& t, int type, unsigned button, juce::ModifierKeys mods, int fx, int fy,
                    int rx, int ry) {
  ::Display* d = display();
  XEvent ev{};
  Status sent = 0;
  if (type == MotionNotify) {
    XMotionEvent& m = ev.xmotion;
    m.type = MotionNotify;
    m.display = d;
    m.window = t.foreign;
    m.root = x11().xDefaultRootWindow(d);
    m.x = fx;
    m.y = fy;
    m.x_root = rx;
    m.y_root = ry;
    m.state = x_state(mods);
    m.same_screen = True;
    m.time = CurrentTime;
    sent = x11().xSendEvent(d, t.foreign, True, PointerMotionMask | ButtonMotionMask, &ev);
  } else {
    XButtonEvent& b = ev.xbutton;
    b.type = type;
    b.display = d;
    b.window = t.foreign;
    b.root = x11().xDefaultRootWindow(d);
    b.x = fx;
    b.y = fy;
    b.x_root = rx;
    b.y_root = ry;
    b.state = x_state(mods);
    b.button = button;
    b.same_screen = True;
    b.time = CurrentTime;
    sent =
        x11().xSendEvent(d, t.foreign, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &ev);
  }
  x11().xFlush(d);
  return sent != 0;
}

// A mouse event to our own window's peer, as if the pointer were there.
void peer_mouse(const Target& t, juce::Point<float> local, juce::ModifierKeys mods, float pressure) {
  juce::ModifierKeys::currentModifiers = mods;
  if (auto* peer = t.window->getPeer()) {
    peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, local, mods, pressure, 0.0f,
                           juce::Time::currentTimeMillis());
  }
}

juce::ModifierKeys with_button(juce::ModifierKeys mods, bool right) {
  return mods.withFlags(right ? juce::ModifierKeys::rightButtonModifier
                              : juce::ModifierKeys::leftButtonModifier);
}

// Moves the pointer onto the target so the view sees it enter.
void enter_view(const Target& t, juce::ModifierKeys mods) {
  if (t.foreign != 0) {
    send_x_pointer(t, MotionNotify, 0, mods, t.fx, t.fy, t.rx, t.ry);
  } else {
    peer_mouse(t, t.local, mods.withoutMouseButtons(), 0.0f);
  }
  run_loop_for(10);
}

void button(const Target& t, bool down, bool right, juce::ModifierKeys mods) {
  if (t.foreign != 0) {
    send_x_pointer(t, down ? ButtonPress : ButtonRelease, right ? 3u : 1u,
                   down ? mods : with_button(mods, right), t.fx, t.fy, t.rx, t.ry);
  } else {
    peer_mouse(t, t.local, down ? with_button(mods, right) : mods.withoutMouseButtons(), down ? 1.0f : 0.0f);
  }
}

struct Key {
  int code = 0;
  juce::juce_wchar ch = 0;
};

std::optional<Key> key_for_name(const juce::String& name) {
  const juce::String n = name.toLowerCase();
  if (n == "return" || n == "enter") return Key{juce::KeyPress::returnKey, '\r'};
  if (n == "escape" || n == "esc") return Key{juce::KeyPress::escapeKey, 27};
  if (n == "tab") return Key{juce::KeyPress::tabKey, '\t'};
  if (n == "space") return Key{juce::KeyPress::spaceKey, ' '};
  if (n == "delete" || n == "backspace") return Key{juce::KeyPress::backspaceKey, 0};
  if (n == "down") return Key{juce::KeyPress::downKey, 0};
  if (n == "up") return Key{juce::KeyPress::upKey, 0};
  if (n == "left") return Key{juce::KeyPress::leftKey, 0};
  if (n == "right") return Key{juce::KeyPress::rightKey, 0};
  if (n == "pagedown") return Key{juce::KeyPress::pageDownKey, 0};
  if (n == "pageup") return Key{juce::KeyPress::pageUpKey, 0};
  if (n == "home") return Key{juce::KeyPress::homeKey, 0};
  if (n == "end") return Key{juce::KeyPress::endKey, 0};
  return std::nullopt;
}

// A key down and up to a window's focused component (else the window itself).
void send_key(juce::Component* window, int code, juce::juce_wchar ch, juce::ModifierKeys mods) {
  auto* peer = window->getPeer();
  if (peer == nullptr) return;
  juce::ModifierKeys::currentModifiers = mods;
  peer->handleKeyUpOrDown(true);
  peer->handleKeyPress(juce::KeyPress(code != 0 ? code : static_cast<int>(ch), mods, ch));
  run_loop_for(10);
  peer->handleKeyUpOrDown(false);
  juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
  run_loop_for(10);
}

// One gesture on an open host window; the reply object, or the error text.
juce::String perform(juce::Component* host, const Gesture& g, juce::DynamicObject& reply) {
  const juce::var& j = g.json;
  const bool right_kind = g.kind == "right_click";
  if (g.kind == "click" || g.kind == "double_click" || right_kind) {
    const bool right = g.right || right_kind;
    int n = 2;
    if (g.kind != "double_click") {
      const juce::var c = j.getProperty("count", 1);
      n = std::max(1, is_number(c) ? static_cast<int>(c) : 1);
    }
    const juce::Point<float> at = point_of(j, "at", "x", "y");
    Target t = resolve_target(host, at);
    note_target(reply, t);
    enter_view(t, g.mods);
    for (int i = 1; i <= n; ++i) {
      button(t, true, right, g.mods);
      run_loop_for(30);
      Target again = resolve_target(host, at);
      button(again.window == t.window ? t : again, false, right, g.mods);
      run_loop_for(30);
    }
    return {};
  }
  if (g.kind == "drag") {
    const juce::Point<float> from = point_of(j, "from", "x0", "y0");
    const juce::Point<float> to = point_of(j, "to", "x1", "y1");
    const juce::var s = j.getProperty("steps", 16);
    const int steps = juce::jlimit(2, 200, is_number(s) ? static_cast<int>(s) : 16);
    Target t = resolve_target(host, from);
    note_target(reply, t);
    enter_view(t, g.mods);
    button(t, true, g.right, g.mods);
    run_loop_for(30);
    Target step = t;
    for (int i = 1; i <= steps; ++i) {
      const juce::Point<float> p = from + (to - from) * (static_cast<float>(i) / static_cast<float>(steps));
      const juce::Point<float> screen = host->localPointToGlobal(p);
      step.local = t.window->getLocalPoint(nullptr, screen);
      if (t.foreign != 0) {
        const auto delta = (p - from).roundToInt();
        step.fx = t.fx + delta.x;
        step.fy = t.fy + delta.y;
        step.rx = t.rx + delta.x;
        step.ry = t.ry + delta.y;
        send_x_pointer(step, MotionNotify, 0, with_button(g.mods, g.right), step.fx, step.fy, step.rx,
                       step.ry);
      } else {
        peer_mouse(step, step.local, with_button(g.mods, g.right), 1.0f);
      }
      run_loop_for(12);
    }
    button(step, false, g.right, g.mods);
    run_loop_for(50);
    return {};
  }
  if (g.kind == "move") {
    Target t = resolve_target(host, point_of(j, "at", "x", "y"));
    note_target(reply, t);
    enter_view(t, g.mods);
    run_loop_for(20);
    return {};
  }
  if (g.kind == "scroll") {
    Target t = resolve_target(host, point_of(j, "at", "x", "y"));
    note_target(reply, t);
    enter_view(t, g.mods);
    auto lines = [&](const char* k) {
      const juce::var v = j.getProperty(k, 0);
      return is_number(v) ? std::round(static_cast<double>(v)) : 0.0;
    };
    const double dy = lines("dy"), dx = lines("dx");
    if (t.foreign != 0) {
      // X11 wheels are buttons: 4 up, 5 down, 6 left, 7 right, one press per line.
      auto clicks = [&](double n, unsigned plus, unsigned minus) {
        bool sent = true;
        for (int i = 0; i < static_cast<int>(std::abs(n)); ++i) {
          const unsigned b = n > 0 ? plus : minus;
          sent = send_x_pointer(t, ButtonPress, b, {}, t.fx, t.fy, t.rx, t.ry) && sent;
          sent = send_x_pointer(t, ButtonRelease, b, {}, t.fx, t.fy, t.rx, t.ry) && sent;
        }
        return sent;
      };
      const bool vertical = clicks(dy, 4, 5);
      if (!(clicks(dx, 7, 6) && vertical)) return "could not make a wheel event";
    } else if (auto* peer = t.window->getPeer()) {
      // The wheel carries no modifier keys: the toolkit reads them from the current state,
      // which the pointer's entry above has just set from the gesture's.
      juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
      // One line is what the toolkit reads from one notch of an X11 wheel.
      juce::MouseWheelDetails wheel{};
      wheel.deltaX = static_cast<float>(dx * 50.0 / 256.0);
      wheel.deltaY = static_cast<float>(dy * 50.0 / 256.0);
      wheel.isReversed = false;
      wheel.isSmooth = false;
      wheel.isInertial = false;
      peer->handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, t.local,
                             juce::Time::currentTimeMillis(), wheel);
    } else {
      return "could not place a wheel event in the window";
    }
    run_loop_for(50);
    return {};
  }
  if (g.kind == "key") {
    const juce::var k = j.getProperty("key", juce::var());
    const juce::String text = k.isString() ? k.toString() : juce::String();
    const auto overlays = overlay_windows(host);
    juce::Component* target = overlays.empty() ? host : overlays.front();
    if (auto key = key_for_name(text)) {
      send_key(target, key->code, key->ch, g.mods);
    } else if (text.length() == 1) {
      send_key(target, 0, text[0], g.mods);
    } else {
      return "unknown key '" + text + "'";
    }
    run_loop_for(30);
    return {};
  }
  if (g.kind == "text") {
    const juce::var tv = j.getProperty("text", juce::var());
    const juce::String text = tv.isString() ? tv.toString() : juce::String();
    juce::Component* focused = juce::Component::getCurrentlyFocusedComponent();
    auto* input = dynamic_cast<juce::TextInputTarget*>(focused);
    if (input != nullptr && focused != nullptr && host->isParentOf(focused)) {
      input->insertTextAtCaret(text);
    } else {
      // One key per UTF-16 unit, as a keyboard without a text field would give them.
      const juce::CharPointer_UTF16::CharType* units = text.toUTF16().getAddress();
      for (; units != nullptr && *units != 0; ++units)
        send_key(host, 0, static_cast<juce::juce_wchar>(*units), {});
    }
    run_loop_for(50);
    return {};
  }
  if (g.kind == "dismiss_popups") {
    const auto overlays = overlay_windows(host);
    for (juce::Component* o : overlays) send_key(o, juce::KeyPress::escapeKey, 27, {});
    run_loop_for(50);
    for (juce::Component* o : overlay_windows(host)) o->setVisible(false);
    reply.setProperty("closed", static_cast<int>(overlays.size()));
    return {};
  }
  return "unknown gesture '" + g.kind + "'";
}

}  // namespace

extern "C" {

int ah_plugin_show_editor(AhPlugin* p, const char* title) {
  if (!on_main() || display() == nullptr) return -1;
  p->quiet_window.reset();
  const juce::String name = juce::String::fromUTF8(title != nullptr ? title : "");
  if (p->editor_window == nullptr) p->editor_window = std::make_unique<EditorWindow>(name, make_editor(p));
  auto* w = static_cast<EditorWindow*>(p->editor_window.get());
  w->setName(name);
  w->setVisible(true);
  w->toFront(true);
  return 0;
}

void ah_plugin_hide_editor(AhPlugin* p) {
  if (!on_main() || p->editor_window == nullptr) return;
  p->editor_window->setVisible(false);
}

int ah_plugin_editor_visible(AhPlugin* p) {
  if (!on_main()) return 0;
  return p->editor_window != nullptr && p->editor_window->isVisible() ? 1 : 0;
}

int ah_plugin_editor_open_quiet(AhPlugin* p, const char* title) {
  (void)title;  // the quiet window shows no title
  if (!on_main()) return -1;
  if ((p->editor_window != nullptr && p->editor_window->isVisible()) || p->quiet_window != nullptr) return 0;
  if (display() == nullptr) return -1;
  p->editor_window.reset();
  juce::AudioProcessorEditor* editor = make_editor(p);
  auto q = std::make_unique<QuietWindow>(editor);
  const int w = std::max(1, editor->getWidth()), h = std::max(1, editor->getHeight());
  q->setSize(w, h);
  const auto all = juce::Desktop::getInstance().getDisplays().getTotalBounds(true);
  q->setTopLeftPosition(all.getX() - w - k_quiet_offset, all.getY() + 40);
  q->addToDesktop(0);
  redirect_off_screen(display(), x_window(q.get()));
  q->setVisible(true);
  q->toBack();
  p->quiet_window = std::move(q);
  return 0;
}

void ah_plugin_editor_close_quiet(AhPlugin* p) {
  if (!on_main()) return;
  p->quiet_window.reset();
}

char* ah_plugin_editor_capture(AhPlugin* p, std::uint8_t** png, std::int64_t* length, double scale) {
  if (png != nullptr) *png = nullptr;
  if (length != nullptr) *length = 0;
  if (!on_main()) return error_reply("not on the main thread");
  juce::Component* window = open_window(p);
  if (window == nullptr) return error_reply("the plugin's window is not open");
  if (!std::isfinite(scale)) scale = 1.0;
  scale = juce::jlimit(0.25, 3.0, scale);
  const auto bounds = window->getLocalBounds();
  const int w = std::max(1, static_cast<int>(std::lround(scale * bounds.getWidth())));
  const int h = std::max(1, static_cast<int>(std::lround(scale * bounds.getHeight())));

  juce::Image views = fit(window->createComponentSnapshot(bounds, true, static_cast<float>(scale)), w, h);
  juce::Image chosen;
  juce::String method = "views";
  if (views.isValid() && !blank_metrics(views).blank()) {
    chosen = views;
  } else {
    // A plugin drawing in a window of its own does so from the message loop: give it a turn.
    run_loop_for(60);
    juce::Image pixels = fit(window_image(window), w, h);
    if (pixels.isValid() && !blank_metrics(pixels).blank()) {
      chosen = pixels;
      method = "window";
    } else if (!views.isValid()) {
      chosen = pixels;
      method = "window";
    } else {
      chosen = views;
    }
  }
  if (!chosen.isValid()) return error_reply("the plugin's window could not be drawn");

  // Our own pop-ups over the editor, back to front.
  {
    const auto overlays = overlay_windows(window);
    juce::Graphics g(chosen);
    for (auto it = overlays.rbegin(); it != overlays.rend(); ++it) {
      juce::Component* o = *it;
      juce::Image shot = o->createComponentSnapshot(o->getLocalBounds(), true, static_cast<float>(scale));
      if (!shot.isValid()) continue;
      const auto at = window->getLocalPoint(nullptr, o->getScreenPosition());
      g.drawImageAt(shot, static_cast<int>(std::lround(scale * at.x)),
                    static_cast<int>(std::lround(scale * at.y)), false);
    }
  }

  juce::MemoryOutputStream stream;
  juce::PNGImageFormat format;
  if (!format.writeImageToStream(chosen, stream))
    return error_reply("the plugin's window could not be drawn");
  const std::size_t n = stream.getDataSize();
  auto* bytes = static_cast<std::uint8_t*>(std::malloc(std::max<std::size_t>(n, 1)));
  if (bytes == nullptr) return error_reply("the plugin's window could not be drawn");
  if (n > 0) std::memcpy(bytes, stream.getData(), n);
  if (png != nullptr) {
    *png = bytes;
  } else {
    std::free(bytes);
  }
  if (length != nullptr) *length = static_cast<std::int64_t>(n);

  const BlankMetrics m = blank_metrics(chosen);
  auto* o = new juce::DynamicObject();
  o->setProperty("ok", true);
  o->setProperty("width", chosen.getWidth());
  o->setProperty("height", chosen.getHeight());
  o->setProperty("points_w", static_cast<double>(bounds.getWidth()));
  o->setProperty("points_h", static_cast<double>(bounds.getHeight()));
  o->setProperty("method", method);
  o->setProperty("blank", m.blank());
  o->setProperty("spread", m.spread);
  return to_json(juce::var(o));
}

char* ah_plugin_editor_windows(AhPlugin* p) {
  auto* o = new juce::DynamicObject();
  juce::Array<juce::var> popups, stray;
  if (!on_main()) {
    o->setProperty("popups", popups);
    o->setProperty("stray", stray);
    return to_json(juce::var(o));
  }
  juce::Component* host = host_window(p);
  const bool on_desktop = host != nullptr && host->isOnDesktop();
  const ::Window plugin_window = on_desktop ? x_window(host) : 0;
  if (plugin_window != 0) {
    o->setProperty("open", host->isVisible());
    o->setProperty("window_id", static_cast<juce::int64>(plugin_window));
    o->setProperty("points_w", static_cast<double>(host->getWidth()));
    o->setProperty("points_h", static_cast<double>(host->getHeight()));
    const auto frame = host->getScreenBounds();
    bool on_screen = false;
    for (const auto& d : juce::Desktop::getInstance().getDisplays().displays)
      on_screen = on_screen || d.totalArea.intersects(frame);
    o->setProperty("on_screen", on_screen);
    o->setProperty("frame_x", static_cast<double>(frame.getX()));
    o->setProperty("frame_y", static_cast<double>(frame.getY()));
  } else {
    o->setProperty("open", false);
  }
  ::Display* d = display();
  if (d != nullptr) x11().xSync(d, False);
  for (const TopWindow& t : top_windows(d, static_cast<long>(::getpid()))) {
    if (t.id == plugin_window) continue;
    if (plugin_window == 0) {
      stray.add(window_entry(t, t.override_redirect ? 101 : 0));
    } else if (t.transient_for == plugin_window || t.override_redirect) {
      popups.add(window_entry(t, t.override_redirect ? 101 : 0));
    } else if (t.decorated) {
      stray.add(window_entry(t, 0));
    } else {
      popups.add(window_entry(t, 0));
    }
  }
  o->setProperty("popups", popups);
  o->setProperty("stray", stray);
  return to_json(juce::var(o));
}

char* ah_plugin_editor_input(AhPlugin* p, const char* gesture) {
  if (!on_main()) return error_reply("not on the main thread");
  juce::Component* host = open_window(p);
  if (host == nullptr) return error_reply("the plugin's window is not open");
  Gesture g;
  g.json = juce::JSON::parse(juce::String::fromUTF8(gesture != nullptr ? gesture : ""));
  if (!g.json.isObject()) g.json = juce::var(new juce::DynamicObject());
  const juce::var kind = g.json.getProperty("kind", juce::var());
  g.kind = kind.isString() ? kind.toString() : juce::String();
  int flags = 0;
  if (const auto* mods = g.json.getProperty("mods", juce::var()).getArray()) {
    for (const juce::var& m : *mods) {
      const juce::String s = m.toString().toLowerCase();
      if (s == "shift") flags |= juce::ModifierKeys::shiftModifier;
      if (s == "cmd" || s == "command") flags |= juce::ModifierKeys::commandModifier;
      if (s == "alt" || s == "option") flags |= juce::ModifierKeys::altModifier;
      if (s == "ctrl" || s == "control") flags |= juce::ModifierKeys::ctrlModifier;
    }
  }
  g.mods = juce::ModifierKeys(flags);
  g.right = g.json.getProperty("button", juce::var()).toString() == "right";
  auto* reply = new juce::DynamicObject();
  juce::var keep(reply);
  reply->setProperty("ok", true);
  const juce::String error = perform(host, g, *reply);
  if (error.isNotEmpty()) return error_reply(error);
  return to_json(keep);
}

int ah_count_windows_of_pid(std::int32_t pid) {
  // Its own connection: this may run on any thread.
  ::Display* d = x11().xOpenDisplay(nullptr);
  if (d == nullptr) return 0;
  // A window may go between two requests; that error must not end the program.
  x11().xSetErrorHandler(&ignore_x_error);
  const int n = static_cast<int>(top_windows(d, pid).size());
  x11().xCloseDisplay(d);
  return n;
}

}  // extern "C"
