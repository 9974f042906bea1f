#pragma once
// The port names "COM1".."COM16": the one rule for reading them, wherever a name is typed
// (the command line, a site file, the device map). Any case and leading zeros are allowed,
// so "com1" and "COM01" are COM1. Anything else is not a port name but a device: "COM0" and
// "COM17" included, which are taken as the device paths they spell, so a port above the
// sixteen is reached by its own name (on Linux its /dev path).

#include <optional>
#include <string>
#include <string_view>

namespace serial {

// How many port names there are: COM1..COM16, as the Port choice and TComm number them.
inline constexpr int kComPorts = 16;

// The number 1..16 of a port name; nullopt for anything else.
std::optional<int> ComNumber(std::string_view name);

// The name as the program writes it: "COM1".
std::string ComName(int number);

// Whether two names stand for one port by this rule: "COM1" and "com01" do; any other name
// only as the same text.
bool SamePort(std::string_view a, std::string_view b);

}  // namespace serial
