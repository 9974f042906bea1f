#pragma once
// The kinds of port a device name can stand for, one row each, found by the name's scheme:
//   /dev/ttyUSB0           the platform's own serial ports: any name without a scheme below
//   rfc2217://HOST:PORT    a serial device server speaking Telnet with the com port option
//   socket://HOST:PORT     a serial device server passing the bytes as they are
// How a port of a kind opens, what the user is told about it and what the rest of the
// program must know of it are read from its row, so a new kind of port is one row here (and
// its backend).

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "comm/SerialPort.h"

namespace serial {

struct PortKind {
  // What a device name of this kind starts with, matched in any case; empty for the row of
  // device paths.
  std::string_view Scheme = {};
  // How an address of this kind is written, and what it speaks, for the user.
  std::string_view Form = {};      // "rfc2217://HOST:PORT"
  std::string_view Protocol = {};  // "RFC 2217"
  // An open waits for the far end (a connection, the server's first answers): it is run
  // beside the window's thread rather than on it.
  bool MayWait = false;
  // The far end runs the line at its own speed, whatever the program sets.
  bool KeepsSpeed = false;
  // The platform lists ports of this kind, so one that is neither listed nor on the disk can
  // be marked as missing.
  bool Listed = false;
  // What the user should know about every port of this kind; empty when nothing.
  std::string_view Note = {};
  // Whether a device name of this kind is written well (its facts hold for it only); null:
  // every name is.
  bool (*WellFormed)(const std::string& device) = nullptr;
  // Opens the port name `name` ("COM1"), which stands for `device`; as Services::Open.
  std::unique_ptr<Port> (*Open)(const std::string& name, const std::string& device, std::string& reason) = nullptr;
};

// Every row; the first is the device paths'.
std::span<const PortKind> PortKinds();
// The row of a device: by its scheme, else the device paths'.
const PortKind& KindOf(const std::string& device);

// What the user should know about a device beyond its name, shown in the port's tool tip;
// empty for a device path.
std::string KindNote(const std::string& device);
// What a COM box of the Serial Ports dialog may hold besides a path.
std::string NetworkChoiceNote();
// The forms of the network addresses, joined with ", " and the last with `last`:
// "rfc2217://HOST:PORT or socket://HOST:PORT".
std::string AddressForms(std::string_view last = " or ");

// Whether the line runs at the speed of the device server, whatever the program sets
// (socket://): a scan at several speeds would find each camera at each of them.
bool ServerKeepsSpeed(const std::string& device);
// Why only one speed can be scanned on such a line.
std::string OneSpeedOnlyReason();
// What the camera list says in place of a camera's speed on such a line.
inline constexpr const char* kServerSpeedText = "the server's own";

}  // namespace serial
