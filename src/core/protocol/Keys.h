#pragma once
// The camera's keys and menu commands by name, for the command line and for decoding the bus.
// Each goes out as a command packet with its code and no value.
#include <cstdint>
#include <string_view>
#include <vector>

struct KeyCommand {
  std::string_view Name;  // stable, for scripts: "menu", "exit-save"
  std::uint8_t Code;
};

// All eleven, in code order.
const std::vector<KeyCommand>& KeyCommands();
// By name or by code; null when there is none.
const KeyCommand* KeyNamed(std::string_view name);
const KeyCommand* KeyWithCode(std::uint8_t code);
