// Writes the Wireshark dissector: the hand-written Lua of orvane.lua.in with the program's own
// tables put in at its "--@TABLES@" line (the settings table, the keys, the blocks), so the
// dissector names settings and values exactly as the program does and cannot drift from it.
//
//   orvane_lua_tables TEMPLATE OUTPUT
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "protocol/BlockFrames.h"
#include "protocol/CmdPacket.h"
#include "protocol/Keys.h"
#include "protocol/Settings.h"
#include "protocol/TrafficDecoder.h"
#include "protocol/TransferMessages.h"

namespace {

std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string Hex(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

std::string Tables() {
  std::ostringstream lua;
  lua << "-- Generated from the program's tables by orvane_lua_tables: do not edit here.\n";
  lua << "local SETTINGS = {\n";
  for (const settings::Setting& s : settings::All()) {
    lua << "  { name = " << Quoted(s.Name) << ", caption = " << Quoted(s.Caption) << ", label = " << Quoted(s.Label)
        << ", kind = " << Quoted(settings::KindName(s.Type)) << ", code = " << Hex(s.Code) << ", maximum = " << s.Maximum
        << ", items = {";
    for (std::size_t i = 0; i < s.Items.size(); ++i) lua << (i > 0 ? ", " : "") << Quoted(s.Items[i]);
    lua << "} },\n";
  }
  lua << "}\n";
  lua << "local KEYS = {\n";
  for (const KeyCommand& k : KeyCommands()) lua << "  [" << Hex(k.Code) << "] = " << Quoted(k.Name) << ",\n";
  lua << "}\n";
  lua << "local BLOCKS = {\n";
  for (const Block b : {Block::Standard, Block::Title, Block::PrivacyZone}) {
    const BlockLayout& layout = LayoutOf(b);
    lua << "  [" << Hex(layout.Type) << "] = { noun = " << Quoted(BlockNoun(b)) << ", length = " << layout.Length
        << ", end_index = " << layout.EndIndex << " },\n";
  }
  lua << "}\n";
  lua << "local START_MARK = " << Hex(kStartMark) << "\n";
  lua << "local BLOCK_WRITE_MARK = " << Hex(kBlockWriteMark) << "\n";
  lua << "local FRAME_HEADER_LENGTH = " << kFrameHeaderLength << "\n";
  lua << "local PACKET_LENGTH = " << kPacketLength << "\n";
  lua << "local MAX_CAMERA_ID = " << kMaxCameraId << "\n";
  lua << "local STARTUP_CODE = " << Hex(cmd::Startup) << "\n";
  lua << "local QUIET_MS = " << traffic::kQuietMs << "\n";
  return lua.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: orvane_lua_tables TEMPLATE OUTPUT\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << argv[1] << ": cannot read\n";
    return 1;
  }
  std::ostringstream out;
  std::string line;
  bool placed = false;
  while (std::getline(in, line)) {
    if (line == "--@TABLES@") {
      out << Tables();
      placed = true;
    } else {
      out << line << "\n";
    }
  }
  if (!placed) {
    std::cerr << argv[1] << ": no --@TABLES@ line\n";
    return 1;
  }
  std::ofstream written(argv[2], std::ios::out | std::ios::trunc);
  written << out.str();
  if (!written.flush()) {
    std::cerr << argv[2] << ": cannot write\n";
    return 1;
  }
  return 0;
}
