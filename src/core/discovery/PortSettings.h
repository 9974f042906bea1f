#pragma once
// Which device stands for COM1 and COM2, kept in the user's settings between runs. A device
// named on the command line wins for that run and is not stored.
#include <cstdint>
#include <optional>
#include <string>

#include "comm/Direction.h"

namespace discovery {

struct PortAssignment {
  std::string Com1;  // empty: the platform's default
  std::string Com2;
};

PortAssignment LoadAssignment();
void StoreAssignment(const PortAssignment& assignment);

// Puts the stored assignment into the serial layer's device map, except for a port given on
// the command line.
void ApplyStoredAssignment(bool com1FromCommandLine, bool com2FromCommandLine);

// "Hold the bus while idle" (RTS on between commands), on unless the user turned it off.
bool LoadHoldBus();
void StoreHoldBus(bool hold);

// Who turns COMn's line round and how RTS is driven (Tools > Serial Ports), kept per port as
// its device is; the defaults (the tool, RTS active high, no delays) unless the user chose.
serial::Direction LoadDirection(int comNumber);
void StoreDirection(int comNumber, const serial::Direction& direction);

// How long each answer is waited for, ms (BlockTransfer's range; Read Data's 800 unless the
// user chose otherwise).
std::uint32_t LoadReplyWait();
void StoreReplyWait(std::uint32_t ms);

// Whether COMn was named on the command line in this run (the dialog shows it, OK keeps it).
bool FromCommandLine(int comNumber);

// Where the user changes the device a port ("COM1") stands for, as a line under an open
// error: the command line's option when it came from there, else Tools > Serial Ports.
std::string WhereToChange(const std::string& portName);

}  // namespace discovery
