/*
 * Plays pointer and key events into an X display through XTest and reads single screen pixels
 * back. The constructor opens the connection and records in ok_ whether the extension answered;
 * the event and pixel methods do nothing without it. Events are flushed at once, because Xlib
 * otherwise holds requests in a client-side buffer.
 */
#include "tests/app/x_input.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

namespace test_app {
namespace {

Display* as_display(void* p) { return static_cast<Display*>(p); }

}  // namespace

XInput::XInput(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
  int event = 0, error = 0, major = 0, minor = 0;
  // The null test must come first, as the extension query needs an open connection. A display
  // without XTest leaves display_ set but ok_ false.
  ok_ = display_ != nullptr && XTestQueryExtension(as_display(display_), &event, &error, &major, &minor);
}

XInput::~XInput() {
  // Tests display_ rather than ok_, so a connection without the extension is closed too.
  if (display_ != nullptr) XCloseDisplay(as_display(display_));
}

bool XInput::ok() const noexcept { return ok_; }

void XInput::move(int x, int y) {
  if (!ok_) return;
  // Screen -1 means the one the pointer is on.
  XTestFakeMotionEvent(as_display(display_), -1, x, y, CurrentTime);
  XFlush(as_display(display_));
}

void XInput::button(bool press) {
  if (!ok_) return;
  XTestFakeButtonEvent(as_display(display_), 1, press ? True : False, CurrentTime);
  XFlush(as_display(display_));
}

unsigned XInput::pixel(int x, int y) {
  if (!ok_) return 0;
  Display* d = as_display(display_);
  XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return 0;
  const unsigned long p = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return static_cast<unsigned>(p & 0xffffff);
}

void XInput::key(const char* keysym, int hold_ms) {
  if (!ok_) return;
  const KeySym sym = XStringToKeysym(keysym);
  const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(as_display(display_), sym);
  // Code 0 covers both an unknown name and a symbol that no key of this keyboard produces.
  if (code == 0) return;
  XTestFakeKeyEvent(as_display(display_), code, True, CurrentTime);
  // Without this flush the press could wait in the buffer through the sleep and arrive together
  // with the release.
  XFlush(as_display(display_));
  if (hold_ms > 0) ::usleep(static_cast<useconds_t>(hold_ms) * 1000);
  XTestFakeKeyEvent(as_display(display_), code, False, CurrentTime);
  XFlush(as_display(display_));
}

void XInput::hold(const char* keysym, bool down) {
  if (!ok_) return;
  const KeySym sym = XStringToKeysym(keysym);
  const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(as_display(display_), sym);
  if (code == 0) return;
  XTestFakeKeyEvent(as_display(display_), code, down ? True : False, CurrentTime);
  XFlush(as_display(display_));
}

}  // namespace test_app
