#pragma once
// Real input events on an X display through its test extension: a test plays a user's pointer
// and keys in the virtual display a program's window runs in, as the server delivers them.

#include <string>

namespace test_app {

class XInput {
 public:
  // Connects to `display` (":<n>"); `ok` tells whether it can send events there.
  explicit XInput(const std::string& display);
  ~XInput();
  XInput(const XInput&) = delete;
  XInput& operator=(const XInput&) = delete;

  bool ok() const noexcept;
  // The pointer to (x, y) of the screen.
  void move(int x, int y);
  // The left button down or up.
  void button(bool press);
  // The colour (0xRRGGBB) of the screen at (x, y); 0 when it cannot be read.
  unsigned pixel(int x, int y);
  // A tap of the key named `keysym` ("9", "Return", "Escape"), released `hold_ms` after its press.
  void key(const char* keysym, int hold_ms);
  // The key named `keysym` down (or up), for chords.
  void hold(const char* keysym, bool down);

 private:
  void* display_ = nullptr;
  bool ok_ = false;
};

}  // namespace test_app
