#pragma once
// camsim's command line.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "camsim/Adapter.h"
#include "camsim/LineFaults.h"
#include "camsim/Reply.h"

namespace camsim {

struct Options {
  std::string Link;                 // symlink to the pty slave; empty for none
  std::vector<int> Ids;             // cameras on the bus
  int ReplyDelayMs = 20;
  std::string TracePath;            // empty for no trace
  std::string StatePath;            // empty for no state file
  camsim::Faults Faults;             // for every camera's replies
  std::map<int, camsim::Faults> CameraFaults;  // --id N:FAULTS, for that camera's replies only
  camsim::LineFaults Line;          // the adapter's and the bus's faults
  int IdleFlushMs = 1000;           // give up on an unfinished packet after this much quiet; 0 never
  std::optional<std::uint32_t> Seed;  // for --noise; random when not given
  bool Paced = false;               // bytes take their time on the line, both ways
  std::optional<int> Rfc2217Port;   // serve as an RFC 2217 server on 127.0.0.1 (0: any free port)
  AdapterModel Adapter;             // the RS-485 adapter played (RFC 2217 only: RTS is seen there)
};

struct ParsedArgs {
  enum class Outcome { Run, Help, Error };
  Outcome outcome = Outcome::Run;
  Options options;
  std::string error;  // one line, for Outcome::Error
};

// The faults camera `id` replies with: those for every camera and its own, combined (a
// camera's own count or time wins over the common one).
Faults FaultsFor(const Options& options, int id);

// args without the program name.
ParsedArgs ParseArgs(const std::vector<std::string>& args);

std::string HelpText();

}  // namespace camsim
