#pragma once
// The process's entry point: the start sequence, serving, and the orderly stop.

namespace app {

// Runs the site on the root folder named by argv[1] (default "/var/www/mirelnew")
// until an interrupt. Returns the exit status: 0 after the orderly stop, 2 after
// a failed start. A content failure while serving ends the process with status 1.
int run(int argc, char** argv);

}  // namespace app
