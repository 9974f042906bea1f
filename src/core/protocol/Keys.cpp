/*
 * Keeps one table of key names and codes and searches it front to back, by name or by code.
 */
#include "protocol/Keys.h"

#include "protocol/CmdPacket.h"

const std::vector<KeyCommand>& KeyCommands() {
  // Built on the first call and never changed, so the pointers the lookups return stay valid.
  static const std::vector<KeyCommand> keys{
      {"title", cmd::Title}, {"p-zone", cmd::PZone}, {"menu", cmd::Menu},   {"centre", cmd::Centre},
      {"up", cmd::Up},       {"down", cmd::Down},    {"right", cmd::Right}, {"left", cmd::Left},
      {"reset", cmd::Reset}, {"cancel", cmd::Cancel}, {"exit-save", cmd::ExitSave},
  };
  return keys;
}

const KeyCommand* KeyNamed(std::string_view name) {
  for (const KeyCommand& k : KeyCommands()) {
    if (k.Name == name) return &k;
  }
  return nullptr;
}

const KeyCommand* KeyWithCode(std::uint8_t code) {
  for (const KeyCommand& k : KeyCommands()) {
    if (k.Code == code) return &k;
  }
  return nullptr;
}
