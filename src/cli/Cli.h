#pragma once
// orvane-cli's command line: the options, the subcommands and their help, and the run of one
// command. main() only sets up Qt Core and the stop handlers around it.

#include "cli/Output.h"

namespace cli {

int Run(int argc, const char* const* argv, Io io);

// A command's exit status once standard output failed under it: a message and status 4 for
// a write error (a full disk, a closed output), as `ls` does; 141, quietly, for a reader that
// went away, as the default SIGPIPE would have ended it. `status` itself while output works.
int OutputStatus(Output& out, int status);

}  // namespace cli
