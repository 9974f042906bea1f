#include "protocol/SettingCommand.h"

#include "protocol/CmdPacket.h"

namespace settings {

BlockChange PutCommand(ByteArray& packet, const Setting& s, int value) {
  const ValueBytes bytes = BytesFor(s, value);
  SetCommand(packet, s.Code, bytes.Value, bytes.Extension);
  BlockChange change;
  change.Index = static_cast<std::size_t>(s.Index);
  change.Bytes[0] = bytes.Value;
  // The phase's high part is kept in the byte after its low byte.
  if (s.Type == Kind::Phase) {
    change.Bytes[1] = bytes.Extension;
    change.Count = 2;
  }
  return change;
}

void Keep(ByteArray& standardBlock, const BlockChange& change) {
  for (std::size_t i = 0; i < change.Count; ++i) standardBlock[change.Index + i] = change.Bytes[i];
}

}  // namespace settings
