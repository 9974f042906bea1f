#pragma once
// orvane-cli's command line: the options, the subcommands and their help, and the run of one
// command. main() only sets up Qt Core and the stop handlers around it.

#include "cli/Output.h"

namespace cli {

int Run(int argc, const char* const* argv, Io io);

}  // namespace cli
