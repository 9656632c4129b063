// The tembrix executable.
#include "program/main/program.h"

int main(int argc, char** argv) { return app::program::run(argc, argv); }
