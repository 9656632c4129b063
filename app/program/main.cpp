// The tembrix executable.
#include "app/program/program.h"

int main(int argc, char** argv) { return app::program::run(argc, argv); }
