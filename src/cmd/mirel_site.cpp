/*
 * Passes the command line to app::run, whose result becomes the exit code.
 */
#include "app/run.hpp"

int main(int argc, char** argv) { return app::run(argc, argv); }
