#pragma once
// The tembrix program: a helper role it was started for, else the application with its
// window, its capture mode (screenshot, benchmark and demo runs) joined through the
// application's capture seam; with TEMBRIX_HEADLESS=1 the headless run of headless/startup/startup.h
// (no window: jobs, then the control port until a signal).

namespace app::program {

// The process status.
int run(int argc, char** argv);

}  // namespace app::program
