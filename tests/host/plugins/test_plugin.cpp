// One small VST3 module that the tests copy into several bundles; each copy behaves as its
// bundle's name says ("tembrix-test-<behaviour>.vst3"), so every behaviour a test needs is
// one compile. It is written straight against the VST3 interfaces that ship with JUCE.
//
// Behaviours: gain (a "Gain" parameter, 0.5 is unity, kept in the state), latency (delays by
// its "Latency" parameter × 1000 samples, reports it and announces each change), instrument
// (a steady 0.25 on both channels while a note is held), crash-load (crashes whenever it is
// opened, scans included), crash-process (a gain that crashes in its ninth block),
// hang-load (a gain that hangs when it is switched on, which a load does and a scan does
// not), hang-scan (hangs whenever it is opened), child (starts a sleeping child process),
// editor (a gain with an editor of its own: an X11 window that shows the gain as a bar and
// sets it from where it is clicked), browser (the same gain whose editor is a preset browser
// of its own: a "Presets" button that shows a scrolling list of 20 names, a click on a name
// loads it, the loaded name shown above with next and previous arrows beside it; each preset
// is one gain value, so the state tells which is loaded).

#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

namespace Steinberg {
// The interface headers only declare these ids. The macro defines them once for the module, inside
// the namespace each interface belongs to, so that the queryInterface() comparisons and the
// IRunLoop query below have something to link against.
DEF_CLASS_IID(IPlugView)
DEF_CLASS_IID(IPlugFrame)
namespace Linux {
DEF_CLASS_IID(IEventHandler)
DEF_CLASS_IID(ITimerHandler)
DEF_CLASS_IID(IRunLoop)
}  // namespace Linux
}  // namespace Steinberg

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// The order matters: own_cid() turns each position into the last byte of the class id, so
// inserting a kind in the middle changes the ids of those after it. A new kind also needs a line
// in own_kind(), which otherwise falls back to gain, and a case in own_name().
enum class Kind {
  gain,
  latency,
  instrument,
  crash_load,
  crash_process,
  hang_load,
  hang_scan,
  child,
  editor,
  browser
};

// The behaviour, from the file name this copy was loaded from.
Kind own_kind() {
  Dl_info info{};
  // Looking up the address of a function in this module yields the path of the shared object that
  // holds it, not that of the host's executable.
  dladdr(reinterpret_cast<void*>(&own_kind), &info);
  std::string path = info.dli_fname != nullptr ? info.dli_fname : "";
  const auto slash = path.find_last_of('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // The prefix is 13 characters long, so "tembrix-test-crash-load.so" becomes "crash-load.so" here
  // and "crash-load" after the next line. A name that matches no behaviour ends up as gain.
  if (base.rfind("tembrix-test-", 0) == 0) base = base.substr(13);
  if (base.size() > 3) base.resize(base.size() - 3);  // ".so"
  if (base == "latency") return Kind::latency;
  if (base == "instrument") return Kind::instrument;
  if (base == "crash-load") return Kind::crash_load;
  if (base == "crash-process") return Kind::crash_process;
  if (base == "hang-load") return Kind::hang_load;
  if (base == "hang-scan") return Kind::hang_scan;
  if (base == "child") return Kind::child;
  if (base == "editor") return Kind::editor;
  if (base == "browser") return Kind::browser;
  return Kind::gain;
}

std::string own_name(Kind k) {
  switch (k) {
    case Kind::gain:
      return "Test Gain";
    case Kind::latency:
      return "Test Latency";
    case Kind::instrument:
      return "Test Instrument";
    case Kind::crash_load:
      return "Test Crash Load";
    case Kind::crash_process:
      return "Test Crash Process";
    case Kind::hang_load:
      return "Test Hang Load";
    case Kind::hang_scan:
      return "Test Hang Scan";
    case Kind::child:
      return "Test Child";
    case Kind::editor:
      return "Test Editor";
    case Kind::browser:
      return "Test Browser";
  }
  return "Test";
}

// Class ids differ per behaviour so that a host never mistakes one copy for another.
void own_cid(Kind k, TUID out) {
  static const char base[16] = {'T', 'm', 'b', 'x', 'T', 'e', 's', 't', 'P', 'l', 'u', 'g', 0, 0, 0, 0};
  std::memcpy(out, base, 16);
  out[15] = static_cast<char>(1 + static_cast<int>(k));
}

// The 128 is the capacity of a String128 in characters, so longer text is cut to fit.
void copy_title(String128 out, const char* text) { UString(out, 128).fromAscii(text); }

// The longest delay in samples, reached at a normalised value of 1. It also fixes the size of the
// delay ring, so any latency in range fits without a new allocation.
constexpr int k_max_delay = 1000;
constexpr ParamID k_param = 0;

// An editor's window: a child of the host's window on a display connection of its own,
// driven by the host's run loop (its connection's descriptor and a 50 ms redraw timer). The
// behaviours' editors draw in it and take its button presses.
class X11View : public IPlugView, public Linux::IEventHandler, public Linux::ITimerHandler {
 public:
  // `edit` sets the gain (normalised) as a user's edit; `value` reads it.
  X11View(int width, int height, bool light, std::function<void(double)> edit, std::function<double()> value)
      : width_(width), height_(height), light_(light), edit_(std::move(edit)), value_(std::move(value)) {}
  // release() deletes through this class, so the destructor has to be virtual for the derived
  // editor's members to be destroyed too.
  virtual ~X11View() = default;

  // Each interface is a separate base with its own address inside the object, so the pointer has
  // to be cast to the base that was asked for. FUnknown is reached through IPlugView each time,
  // which gives the object one stable identity.
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IPlugView::iid)) {
      *obj = static_cast<IPlugView*>(this);
    } else if (FUnknownPrivate::iidEqual(iid, Linux::IEventHandler::iid)) {
      *obj = static_cast<Linux::IEventHandler*>(this);
    } else if (FUnknownPrivate::iidEqual(iid, Linux::ITimerHandler::iid)) {
      *obj = static_cast<Linux::ITimerHandler*>(this);
    } else {
      *obj = nullptr;
      return kNoInterface;
    }
    addRef();
    return kResultOk;
  }
  // The count starts at 1, so whoever creates the view already owns a reference and the last
  // release() deletes it.
  uint32 PLUGIN_API addRef() override { return ++refs_; }
  uint32 PLUGIN_API release() override {
    const uint32 left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  tresult PLUGIN_API isPlatformTypeSupported(FIDString type) override {
    return std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
  }
  // Opens the window inside the host's parent window. setFrame() has to come first, because the
  // run loop is fetched from the frame here and not looked for again later.
  tresult PLUGIN_API attached(void* parent, FIDString type) override {
    if (isPlatformTypeSupported(type) != kResultTrue) return kResultFalse;
    display_ = XOpenDisplay(nullptr);
    // Failing here leaves display_ null, so a later removed() or timer call does nothing.
    if (display_ == nullptr) return kResultFalse;
    const int screen = DefaultScreen(display_);
    const unsigned long ground = light_ ? WhitePixel(display_, screen) : BlackPixel(display_, screen);
    // The host passes its X window id in the pointer argument itself; it is a number and not an
    // address to read from.
    window_ = XCreateSimpleWindow(display_, static_cast<Window>(reinterpret_cast<uintptr_t>(parent)), 0, 0,
                                  width_, height_, 0, ground, ground);
    // Events are selected before the window is mapped, so the first exposure is not missed.
    XSelectInput(display_, window_, ExposureMask | ButtonPressMask);
    gc_ = XCreateGC(display_, window_, 0, nullptr);
    // The subclass sets up its drawing resources here, once window_ and gc_ exist and before the
    // first paint can happen.
    opened();
    XMapWindow(display_, window_);
    // Xlib buffers requests, and no event loop of its own runs here, so without the flush the
    // window might not appear until something else sends the buffer.
    XFlush(display_);
    // Without a frame that offers a run loop the view still opens, but neither callback is
    // registered, so nothing is painted and no click is read.
    if (frame_ != nullptr) {
      Linux::IRunLoop* loop = nullptr;
      if (frame_->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&loop)) == kResultOk) {
        // The query hands over a reference, which is kept until removed() releases it.
        loop_ = loop;
        loop_->registerEventHandler(this, ConnectionNumber(display_));
        loop_->registerTimer(this, 50);
      }
    }
    return kResultOk;
  }
  // Undoes attached() in reverse. The callbacks go first so that the loop cannot call into a
  // closed display, then the subclass's resources while display and window still exist, then the
  // window and the connection. The null checks make a second call harmless.
  tresult PLUGIN_API removed() override {
    if (loop_ != nullptr) {
      loop_->unregisterEventHandler(this);
      loop_->unregisterTimer(this);
      loop_->release();
      loop_ = nullptr;
    }
    if (display_ != nullptr) {
      closing();
      XFreeGC(display_, gc_);
      XDestroyWindow(display_, window_);
      XCloseDisplay(display_);
      display_ = nullptr;
    }
    return kResultOk;
  }
  tresult PLUGIN_API onWheel(float) override { return kResultFalse; }
  tresult PLUGIN_API onKeyDown(char16, int16, int16) override { return kResultFalse; }
  tresult PLUGIN_API onKeyUp(char16, int16, int16) override { return kResultFalse; }
  tresult PLUGIN_API getSize(ViewRect* size) override {
    *size = ViewRect(0, 0, width_, height_);
    return kResultOk;
  }
  tresult PLUGIN_API onSize(ViewRect*) override { return kResultOk; }
  tresult PLUGIN_API onFocus(TBool) override { return kResultOk; }
  tresult PLUGIN_API setFrame(IPlugFrame* frame) override {
    // Kept as a plain pointer with no reference taken; it is used in attached() only.
    frame_ = frame;
    return kResultOk;
  }
  tresult PLUGIN_API canResize() override { return kResultFalse; }
  tresult PLUGIN_API checkSizeConstraint(ViewRect*) override { return kResultOk; }

  // Handles all waiting events and then repaints once, whatever they were, so exposures need no
  // case of their own and a click shows its effect at once.
  void PLUGIN_API onFDIsSet(Linux::FileDescriptor) override {
    // XNextEvent() blocks on an empty queue, hence the XPending() test. display_ is tested on each
    // round because press() can call into the host, which may remove the view before returning.
    while (display_ != nullptr && XPending(display_) > 0) {
      XEvent e;
      XNextEvent(display_, &e);
      if (e.type == ButtonPress) press(e.xbutton.button, e.xbutton.x, e.xbutton.y);
    }
    if (display_ == nullptr) return;
    paint();
    XFlush(display_);
  }
  // The timer does the same work as the descriptor. It shows values changed from outside the
  // editor, and picks up events that Xlib has already read into its queue, for which the
  // descriptor no longer signals.
  void PLUGIN_API onTimer() override { onFDIsSet(0); }

 protected:
  // opened() and closing() bracket the life of the window: the display is open and window_ and gc_
  // are valid in both.
  virtual void opened() {}
  virtual void closing() {}
  // Coordinates are in window pixels. Wheel movement arrives here as well, as X11 buttons 4 and 5.
  virtual void press(unsigned button, int x, int y) = 0;
  // Called after every batch of events and on each timer tick, so it must draw from current state.
  // The caller flushes.
  virtual void paint() = 0;

  const int width_, height_;
  const bool light_;
  std::function<void(double)> edit_;
  std::function<double()> value_;
  // Null whenever no window is open, which the other methods use as the test for being attached.
  Display* display_ = nullptr;
  Window window_ = 0;
  GC gc_ = nullptr;

 private:
  std::atomic<uint32> refs_{1};
  IPlugFrame* frame_ = nullptr;
  Linux::IRunLoop* loop_ = nullptr;
};

// The editor behaviour's window: the gain as a grey bar over a dark ground, set from where
// it is clicked.
class GainView final : public X11View {
 public:
  static constexpr int k_width = 240, k_height = 80;
  GainView(std::function<void(double)> edit, std::function<double()> value)
      : X11View(k_width, k_height, false, std::move(edit), std::move(value)) {}

 private:
  void press(unsigned button, int x, int) override {
    // The window's width spans the whole range: a click at x = 60 of 240 gives 0.25, which is a
    // gain of 0.5.
    if (button == 1) edit_(std::clamp(x / double(k_width), 0.0, 1.0));
  }
  void paint() override {
    XSetForeground(display_, gc_, 0x202020);
    XFillRectangle(display_, window_, gc_, 0, 0, k_width, k_height);
    XSetForeground(display_, gc_, 0xc0c0c0);
    // The bar takes the middle half of the height and grows with the normalised value: 0.5 fills
    // 120 of the 240 pixels.
    XFillRectangle(display_, window_, gc_, 0, k_height / 4, static_cast<unsigned>(value_() * k_width),
                   k_height / 2);
  }
};

// The browser behaviour's presets: preset i is the gain (i + 1) / 32.
constexpr const char* k_preset_names[] = {
    "Warm Pad",    "Glass Bell", "Deep Bass",   "Soft Lead",  "Wide Keys",   "Dark Pad",     "Bright Pluck",
    "Punchy Bass", "Airy Choir", "Brass Stab",  "Rain Drops", "Sub Drone",   "Silk Strings", "Retro Organ",
    "Noise Riser", "Tape Keys",  "Mellow Lead", "Fat Bass",   "Crystal Arp", "Night Pad"};
// Has to equal the number of names above, since it bounds the search, the stepping and the
// scrolling.
constexpr int k_presets = 20;
// Runs from 0.03125 for the first preset to 0.625 for the last. Thirty-seconds are exact in
// binary, so a value survives being saved and loaded unchanged.
double preset_value(int i) { return (i + 1) / 32.0; }
// Finds the preset from the gain alone, so no separate record of the loaded one can drift from the
// state. The tolerance is far below the step of 1/32, so at most one preset matches. The default
// of 0.5 is 16/32, index 15, so a new browser shows "Tape Keys". Any value between presets gives
// -1.
int preset_of(double v) {
  for (int i = 0; i < k_presets; ++i) {
    if (std::abs(v - preset_value(i)) < 1e-9) return i;
  }
  return -1;
}

// The browser behaviour's window: a preset browser in dark text on white, large enough for
// text recognition. The list shows after a click on "Presets", eight rows at a time, and
// scrolls a row per wheel line; the arrows beside the loaded name step through the presets.
class BrowserView final : public X11View {
 public:
  // The list covers y from 70 up to 310, clear of the name row above it and of the "Presets"
  // button, which starts at 320. paint() and press() share these numbers so that what is drawn is
  // what is hit.
  static constexpr int k_rows = 8, k_row_h = 30, k_list_top = 70, k_list_left = 30, k_name_left = 140;
  BrowserView(std::function<void(double)> edit, std::function<double()> value)
      : X11View(420, 360, true, std::move(edit), std::move(value)) {}

 private:
  void opened() override {
    const int screen = DefaultScreen(display_);
    // This may return null. Text is then neither measured nor drawn, while the arrows and clicks
    // keep working.
    font_ = XftFontOpenName(display_, screen, "DejaVu Sans:pixelsize=18");
    draw_ =
        XftDrawCreate(display_, window_, DefaultVisual(display_, screen), DefaultColormap(display_, screen));
    XftColorAllocName(display_, DefaultVisual(display_, screen), DefaultColormap(display_, screen), "black",
                      &ink_);
  }
  // Releases what opened() took. It must run before the base class destroys the window and closes
  // the display, as these calls need both.
  void closing() override {
    const int screen = DefaultScreen(display_);
    XftColorFree(display_, DefaultVisual(display_, screen), DefaultColormap(display_, screen), &ink_);
    if (draw_ != nullptr) XftDrawDestroy(draw_);
    if (font_ != nullptr) XftFontClose(display_, font_);
  }

  const char* shown() const {
    const int i = preset_of(value_());
    return i >= 0 ? k_preset_names[i] : "Init";
  }
  // The right edge of the loaded name as drawn now.
  int name_right() const {
    XGlyphInfo g{};
    if (font_ != nullptr)
      XftTextExtentsUtf8(display_, font_, reinterpret_cast<const FcChar8*>(shown()), std::strlen(shown()),
                         &g);
    return k_name_left + g.xOff;
  }

  void press(unsigned button, int x, int y) override {
    if (button == 4 || button == 5) {
      // Moves one row per wheel click and stops at 12, where the eight rows show presets 12 to 19.
      // This bound keeps first_ + row inside the name table in paint().
      if (open_) first_ = std::clamp(first_ + (button == 5 ? 1 : -1), 0, k_presets - k_rows);
      return;
    }
    if (button != 1) return;
    if (y >= 320 && x >= 300) {
      open_ = true;
      return;
    }
    // The name row. Its hit areas are much wider than the drawn arrows but end 4 pixels short of
    // the name, so a click on the name itself does nothing.
    if (y >= 10 && y < 50) {
      const int now = preset_of(value_());
      // With no preset loaded, now is -1 and a step in either direction loads the first one. At
      // the ends the index stays put and the same value is sent again.
      if (x > name_right() + 4 && x < name_right() + 120)
        edit_(preset_value(std::min(k_presets - 1, now + 1)));
      if (x < k_name_left - 4 && x > k_name_left - 120) edit_(preset_value(std::max(0, now - 1)));
      return;
    }
    if (open_ && y >= k_list_top && y < k_list_top + k_rows * k_row_h && x >= k_list_left && x < 300)
      edit_(preset_value(first_ + (y - k_list_top) / k_row_h));
  }

  void text(int x, int y, const char* t) {
    if (font_ != nullptr)
      XftDrawStringUtf8(draw_, &ink_, font_, x, y, reinterpret_cast<const FcChar8*>(t), std::strlen(t));
  }

  void paint() override {
    XSetForeground(display_, gc_, 0xffffff);
    // The whole window is cleared each time, because the name, the arrows and the rows may all
    // have moved since the last paint.
    XFillRectangle(display_, window_, gc_, 0, 0, width_, height_);
    text(k_name_left, 38, shown());
    // The arrows are shapes, well apart from the name, so text reading leaves them out.
    XSetForeground(display_, gc_, 0x404040);
    const auto at = [](int x, int y) { return XPoint{static_cast<short>(x), static_cast<short>(y)}; };
    const int r = name_right();
    XPoint next[] = {at(r + 50, 20), at(r + 50, 40), at(r + 64, 30)};
    XPoint prev[] = {at(k_name_left - 50, 20), at(k_name_left - 50, 40), at(k_name_left - 64, 30)};
    XFillPolygon(display_, window_, gc_, next, 3, Convex, CoordModeOrigin);
    XFillPolygon(display_, window_, gc_, prev, 3, Convex, CoordModeOrigin);
    if (open_) {
      for (int row = 0; row < k_rows; ++row)
        text(k_list_left, k_list_top + row * k_row_h + 22, k_preset_names[first_ + row]);
    }
    text(320, 345, "Presets");
  }

  XftFont* font_ = nullptr;
  XftDraw* draw_ = nullptr;
  XftColor ink_{};
  bool open_ = false;
  int first_ = 0;
};

// Component, processor and controller in one object, so value_ is at once the parameter, the saved
// state, the editor's reading and the gain used in process(). The kind is fixed at construction
// and each method branches on it.
class TestPlugin final : public IComponent, public IAudioProcessor, public IEditController {
 public:
  explicit TestPlugin(Kind kind) : kind_(kind) {
    // These starting values have to match the defaults that getParameterInfo() reports. For
    // latency 0.1 means 100 samples, and apply_latency() must follow to set that and allocate the
    // ring.
    value_ = kind_ == Kind::latency ? 0.1 : 0.5;
    apply_latency();
  }

  // FUnknown
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IPluginBase::iid) ||
        FUnknownPrivate::iidEqual(iid, IComponent::iid)) {
      *obj = static_cast<IComponent*>(this);
    } else if (FUnknownPrivate::iidEqual(iid, IAudioProcessor::iid)) {
      *obj = static_cast<IAudioProcessor*>(this);
    } else if (FUnknownPrivate::iidEqual(iid, IEditController::iid)) {
      *obj = static_cast<IEditController*>(this);
    } else {
      *obj = nullptr;
      return kNoInterface;
    }
    addRef();
    return kResultOk;
  }
  uint32 PLUGIN_API addRef() override { return ++refs_; }
  uint32 PLUGIN_API release() override {
    const uint32 left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  // IPluginBase
  tresult PLUGIN_API initialize(FUnknown*) override {
    if (kind_ == Kind::crash_load) raise(SIGSEGV);
    if (kind_ == Kind::hang_scan) {
      // pause() returns after a handled signal, so the loop is what keeps it hanging.
      for (;;) pause();
    }
    // Only the new process sees 0 from fork() and enters the branch; the host carries on and
    // reports success, also when fork() fails.
    if (kind_ == Kind::child && fork() == 0) {
      execl("/bin/sleep", "sleep", "600", static_cast<char*>(nullptr));
      // Reached only if execl() fails. _exit() ends the copy without running the host's exit
      // handlers a second time.
      _exit(127);
    }
    return kResultOk;
  }
  tresult PLUGIN_API terminate() override { return kResultOk; }

  // IComponent
  tresult PLUGIN_API getControllerClassId(TUID) override { return kResultFalse; }
  tresult PLUGIN_API setIoMode(IoMode) override { return kResultOk; }
  int32 PLUGIN_API getBusCount(MediaType type, BusDirection dir) override {
    // An instrument has no audio input, and every other kind has one input and one output. Only
    // the instrument has an event input.
    if (type == kAudio) return dir == kOutput || kind_ != Kind::instrument ? 1 : 0;
    return type == kEvent && dir == kInput && kind_ == Kind::instrument ? 1 : 0;
  }
  tresult PLUGIN_API getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) override {
    if (index != 0 || getBusCount(type, dir) == 0) return kInvalidArgument;
    bus.mediaType = type;
    bus.direction = dir;
    // Audio buses are stereo; for the event bus the count is its 16 MIDI channels.
    bus.channelCount = type == kAudio ? 2 : 16;
    copy_title(bus.name, type == kAudio ? (dir == kInput ? "In" : "Out") : "MIDI");
    bus.busType = kMain;
    bus.flags = BusInfo::kDefaultActive;
    return kResultOk;
  }
  tresult PLUGIN_API getRoutingInfo(RoutingInfo&, RoutingInfo&) override { return kNotImplemented; }
  tresult PLUGIN_API activateBus(MediaType, BusDirection, int32, TBool) override { return kResultOk; }
  tresult PLUGIN_API setActive(TBool on) override {
    if (kind_ == Kind::hang_load && on) {
      for (;;) pause();
    }
    // Empties the delay ring on every switch, on or off, so that a restart does not play sound
    // left from before. For other kinds the ring is empty and this does nothing.
    std::fill(delay_.begin(), delay_.end(), 0.0f);
    return kResultOk;
  }
  // The state is one raw double, as getState() writes it. A missing stream, a failed read or a
  // short one is refused before value_ is touched, so the current setting survives bad input.
  tresult PLUGIN_API setState(IBStream* state) override {
    double v = 0;
    int32 read = 0;
    if (state == nullptr || state->read(&v, sizeof v, &read) != kResultOk || read != sizeof v)
      return kResultFalse;
    value_ = std::clamp(v, 0.0, 1.0);
    apply_latency();
    return kResultOk;
  }
  tresult PLUGIN_API getState(IBStream* state) override {
    double v = value_;
    int32 written = 0;
    return state != nullptr ? state->write(&v, sizeof v, &written) : kResultFalse;
  }

  // IAudioProcessor
  tresult PLUGIN_API setBusArrangements(SpeakerArrangement* ins, int32 nin, SpeakerArrangement* outs,
                                        int32 nout) override {
    // The counts are compared first, so ins[0] and outs[0] are read only when they exist. An
    // instrument must be offered no inputs at all.
    const bool ok = nin == getBusCount(kAudio, kInput) && nout == 1 && outs[0] == SpeakerArr::kStereo &&
                    (nin == 0 || ins[0] == SpeakerArr::kStereo);
    return ok ? kResultOk : kResultFalse;
  }
  tresult PLUGIN_API getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) override {
    if (index != 0 || getBusCount(kAudio, dir) == 0) return kInvalidArgument;
    arr = SpeakerArr::kStereo;
    return kResultOk;
  }
  tresult PLUGIN_API canProcessSampleSize(int32 size) override {
    return size == kSample32 ? kResultOk : kResultFalse;
  }
  uint32 PLUGIN_API getLatencySamples() override { return latency_; }
  tresult PLUGIN_API setupProcessing(ProcessSetup&) override { return kResultOk; }
  tresult PLUGIN_API setProcessing(TBool) override { return kResultOk; }
  uint32 PLUGIN_API getTailSamples() override { return 0; }

  tresult PLUGIN_API process(ProcessData& data) override {
    // Counted before anything else, so blocks 1 to 8 pass and the ninth crashes even if it carries
    // no audio.
    if (kind_ == Kind::crash_process && ++blocks_ > 8) raise(SIGSEGV);
    // Parameters and notes are read before the early returns below, because a host may call with
    // no audio buses just to deliver changes. The newest value then applies to the whole block.
    read_param_changes(data.inputParameterChanges);
    read_notes(data.inputEvents);
    if (data.numOutputs < 1 || data.outputs[0].numChannels < 2) return kResultOk;
    float** out = data.outputs[0].channelBuffers32;
    const int32 n = data.numSamples;
    if (kind_ == Kind::instrument) {
      for (int c = 0; c < 2; ++c) std::fill(out[c], out[c] + n, held_ > 0 ? 0.25f : 0.0f);
      return kResultOk;
    }
    if (data.numInputs < 1 || data.inputs[0].numChannels < 2) return kResultOk;
    float** in = data.inputs[0].channelBuffers32;
    const bool has_gain = kind_ == Kind::gain || kind_ == Kind::crash_process || kind_ == Kind::hang_load ||
                          kind_ == Kind::editor || kind_ == Kind::browser;
    // Normalised 0.5 gives a factor of 1 and 1.0 gives 2. Kinds without a gain pass their input
    // through unscaled.
    const float gain = has_gain ? static_cast<float>(value_ * 2.0) : 1.0f;
    for (int c = 0; c < 2; ++c) {
      for (int32 i = 0; i < n; ++i) {
        float x = in[c][i] * gain;
        if (latency_ > 0) {
          // A ring of k_max_delay + 1 samples per channel; the read point trails by latency_.
          const int w = (pos_ + i) % (k_max_delay + 1);
          // Adding the ring size first keeps the operand positive: at latency 100 and w = 50 the
          // read point is (50 + 1001 - 100) % 1001 = 951. The extra sample in the ring is what
          // makes 1000 possible; with only 1000 slots, read and write would coincide there and
          // give no delay.
          const int r = (w + k_max_delay + 1 - static_cast<int>(latency_)) % (k_max_delay + 1);
          delay_[static_cast<std::size_t>(c * (k_max_delay + 1) + w)] = x;
          x = delay_[static_cast<std::size_t>(c * (k_max_delay + 1) + r)];
        }
        out[c][i] = x;
      }
    }
    // Advanced once, after both channels, so that left and right use the same positions in their
    // own halves of the ring.
    pos_ = (pos_ + n) % (k_max_delay + 1);
    return kResultOk;
  }

  // IEditController
  tresult PLUGIN_API setComponentState(IBStream* state) override { return setState(state); }
  int32 PLUGIN_API getParameterCount() override { return kind_ == Kind::instrument ? 0 : 1; }
  tresult PLUGIN_API getParameterInfo(int32 index, ParameterInfo& info) override {
    if (index != 0 || getParameterCount() == 0) return kInvalidArgument;
    // Clears every field first, so those not set below are zero, including the step count, which
    // marks the parameter as continuous.
    info = ParameterInfo{};
    info.id = k_param;
    const char* title = kind_ == Kind::latency ? "Latency" : "Gain";
    copy_title(info.title, title);
    copy_title(info.shortTitle, title);
    copy_title(info.units, kind_ == Kind::latency ? "smp" : "x");
    info.defaultNormalizedValue = kind_ == Kind::latency ? 0.1 : 0.5;
    info.flags = ParameterInfo::kCanAutomate;
    return kResultOk;
  }
  tresult PLUGIN_API getParamStringByValue(ParamID, ParamValue v, String128 out) override {
    // Latency shows whole samples, so 0.25 reads "250". Gain shows the factor cut, not rounded, to
    // four characters: 0.75 becomes "1.500000" and then "1.50".
    const std::string text = kind_ == Kind::latency
                                 ? std::to_string(static_cast<int>(std::lround(v * k_max_delay)))
                                 : std::to_string(v * 2.0).substr(0, 4);
    copy_title(out, text.c_str());
    return kResultOk;
  }
  // Gain reads its own words: "unity", and a factor with its unit ("0.5 x", "1.5x"); a bare
  // number is not its to read.
  tresult PLUGIN_API getParamValueByString(ParamID, TChar* text, ParamValue& out) override {
    if (kind_ == Kind::latency || text == nullptr) return kResultFalse;
    std::string typed;
    for (const TChar* c = text; *c != 0; ++c) typed += static_cast<char>(*c);
    if (typed == "unity") {
      out = 0.5;
      return kResultOk;
    }
    char* end = nullptr;
    const double factor = std::strtod(typed.c_str(), &end);
    // No number was found at the start, so the text is refused and out is left alone.
    if (end == typed.c_str()) return kResultFalse;
    std::string rest(end);
    // With nothing but spaces left, or nothing at all, the search gives npos and the erase empties
    // the string, so a bare "0.5" is refused below. "1.5x" leaves "x" and yields 0.75.
    rest.erase(0, rest.find_first_not_of(' '));
    if (rest != "x") return kResultFalse;
    out = std::clamp(factor / 2.0, 0.0, 1.0);
    return kResultOk;
  }
  // Plain and normalised values are the same here; the factor and the sample count appear only in
  // the parameter's text.
  ParamValue PLUGIN_API normalizedParamToPlain(ParamID, ParamValue v) override { return v; }
  ParamValue PLUGIN_API plainParamToNormalized(ParamID, ParamValue v) override { return v; }
  ParamValue PLUGIN_API getParamNormalized(ParamID) override { return value_; }
  tresult PLUGIN_API setParamNormalized(ParamID id, ParamValue v) override {
    if (id != k_param) return kInvalidArgument;
    set_value(v);
    return kResultOk;
  }
  tresult PLUGIN_API setComponentHandler(IComponentHandler* handler) override {
    handler_ = handler;
    return kResultOk;
  }
  IPlugView* PLUGIN_API createView(FIDString name) override {
    if ((kind_ != Kind::editor && kind_ != Kind::browser) || name == nullptr ||
        std::strcmp(name, ViewType::kEditor) != 0)
      return nullptr;
    // A user's edit: the value is stored first, then reported to the host as one complete gesture,
    // using value_ so that the host receives the clamped number. Both lambdas hold a bare pointer
    // to the plugin, so it must outlive the view.
    auto edit = [this](double v) {
      set_value(v);
      if (handler_ != nullptr) {
        handler_->beginEdit(k_param);
        handler_->performEdit(k_param, value_);
        handler_->endEdit(k_param);
      }
    };
    auto value = [this] { return value_; };
    // The new view starts with one reference, which passes to the caller.
    if (kind_ == Kind::browser) return new BrowserView(edit, value);
    return new GainView(edit, value);
  }

 private:
  // Sets the latency from value_ and starts with a silent ring for two channels. It allocates, so
  // it is used at construction and on loading a state, not in process().
  void apply_latency() {
    if (kind_ != Kind::latency) return;
    latency_ = static_cast<uint32>(std::lround(std::clamp(value_, 0.0, 1.0) * k_max_delay));
    delay_.assign(2 * (k_max_delay + 1), 0.0f);
  }

  void set_value(double v) {
    const uint32 before = latency_;
    value_ = std::clamp(v, 0.0, 1.0);
    if (kind_ == Kind::latency) {
      // The ring is already sized for the longest delay, so only the read distance changes and its
      // contents stay. The host is told only when the rounded count differs: going from 0.1 to
      // 0.1004 is still 100 samples and stays quiet.
      latency_ = static_cast<uint32>(std::lround(value_ * k_max_delay));
      if (latency_ != before && handler_ != nullptr) handler_->restartComponent(kLatencyChanged);
    }
  }

  void read_param_changes(IParameterChanges* changes) {
    if (changes == nullptr) return;
    for (int32 i = 0; i < changes->getParameterCount(); ++i) {
      IParamValueQueue* q = changes->getParameterData(i);
      if (q == nullptr || q->getParameterId() != k_param || q->getPointCount() <= 0) continue;
      int32 offset = 0;
      ParamValue v = 0;
      // Only the last point of the queue counts, so ramps within a block are reduced to their
      // final value.
      if (q->getPoint(q->getPointCount() - 1, offset, v) == kResultOk) {
        if (kind_ == Kind::latency) {
          value_ = std::clamp(v, 0.0, 1.0);  // the latency itself changes on the control side
        } else {
          value_ = std::clamp(v, 0.0, 1.0);
        }
      }
    }
  }

  // Counts held notes without regard to pitch or channel, since the output is the same for any of
  // them.
  void read_notes(IEventList* events) {
    if (events == nullptr) return;
    for (int32 i = 0; i < events->getEventCount(); ++i) {
      Event e{};
      if (events->getEvent(i, e) != kResultOk) continue;
      if (e.type == Event::kNoteOnEvent) ++held_;
      // The count stops at 0, so a stray note-off cannot cancel the next note-on.
      if (e.type == Event::kNoteOffEvent && held_ > 0) --held_;
    }
  }

  Kind kind_;
  std::atomic<uint32> refs_{1};
  double value_ = 0.5;
  uint32 latency_ = 0;
  // Both channels in one buffer, left in the first 1001 samples and right in the second. Empty for
  // every kind but latency.
  std::vector<float> delay_;
  int pos_ = 0;
  int held_ = 0;
  int blocks_ = 0;
  IComponentHandler* handler_ = nullptr;
};

// The factory is a static object that is never deleted, so its reference count is a constant 1 and
// queryInterface() takes no reference.
class Factory final : public IPluginFactory2 {
 public:
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) ||
        FUnknownPrivate::iidEqual(iid, IPluginFactory::iid) ||
        FUnknownPrivate::iidEqual(iid, IPluginFactory2::iid)) {
      *obj = this;
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }
  tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override {
    *info = PFactoryInfo("Tembrix Tests", "", "", PFactoryInfo::kUnicode);
    return kResultOk;
  }
  int32 PLUGIN_API countClasses() override { return 1; }
  tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override {
    if (index != 0) return kInvalidArgument;
    TUID cid;
    own_cid(kind_, cid);
    *info = PClassInfo(cid, PClassInfo::kManyInstances, kVstAudioEffectClass, own_name(kind_).c_str());
    return kResultOk;
  }
  tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override {
    if (index != 0) return kInvalidArgument;
    TUID cid;
    own_cid(kind_, cid);
    *info = PClassInfo2(cid, PClassInfo::kManyInstances, kVstAudioEffectClass, own_name(kind_).c_str(), 0,
                        kind_ == Kind::instrument ? "Instrument|Synth" : "Fx", "Tembrix Tests", "1.0.0",
                        "VST 3.7");
    return kResultOk;
  }
  tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) override {
    TUID own;
    own_cid(kind_, own);
    // The id arrives typed as a string but is 16 raw bytes, which may include zeros, so it is
    // compared as an id and not with strcmp().
    if (!FUnknownPrivate::iidEqual(cid, own)) {
      *obj = nullptr;
      return kInvalidArgument;
    }
    auto* plugin = new TestPlugin(kind_);
    const tresult r = plugin->queryInterface(iid, obj);
    // Drops the creator's own reference. On success the caller's reference from queryInterface()
    // remains; for an unknown interface this was the last one and the plugin is deleted, with *obj
    // already null.
    plugin->release();
    return r;
  }

 private:
  // Worked out once, when the factory is built, and handed to every plugin it creates.
  Kind kind_ = own_kind();
};

}  // namespace

extern "C" {
// The host finds these three functions by name, so they need C linkage and must stay visible even
// when the build hides symbols by default. There is no module-wide state to set up or tear down.
__attribute__((visibility("default"))) bool ModuleEntry(void*) { return true; }
__attribute__((visibility("default"))) bool ModuleExit() { return true; }
__attribute__((visibility("default"))) IPluginFactory* PLUGIN_API GetPluginFactory() {
  // Built on the first call; later calls return the same object.
  static Factory factory;
  return &factory;
}
}
