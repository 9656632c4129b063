#pragma once
// Alternate signal stacks for every thread of the program, so that the crash hook also runs
// when a thread overflows its stack. The program's own pthread_create, which every thread start
// of the process reaches (std::thread and the libraries' own threads included), gives each new
// thread a stack for signal handlers before its function runs and frees it when the function
// ends. It comes into a program with the crash hook, whose installation gives the main thread
// its stack here. Sanitizer builds keep their runtime's own thread start.

namespace analytics {

// Gives the calling thread an alternate signal stack unless it has one already. False when
// none could be made. Any thread.
bool give_alt_stack() noexcept;

}  // namespace analytics
