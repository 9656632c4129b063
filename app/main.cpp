// The tembrix executable. Until the application window exists it runs headless.
#include <cstdio>

int main() {
  std::puts("tembrix: nothing to do yet");
  return 0;
}
