#pragma once
// Block reads and writes for one camera, through the window's own transfer (BlockTransfer):
// the same requests, waits, RTS switching and reply checks. The blocks start at their
// defaults; a read replaces those that come back whole.

#include <map>
#include <string>
#include <vector>

#include "cli/Output.h"
#include "cli/Session.h"
#include "base/ByteArray.h"
#include "protocol/BlockTransfer.h"

namespace cli {

class CameraLink {
public:
  CameraLink(Session& session, Output& out, StderrMessages& messages);
  ~CameraLink();
  CameraLink(const CameraLink&) = delete;
  CameraLink& operator=(const CameraLink&) = delete;

  // Status kDone, kCamera (no answer, a foreign or an incomplete one; said on standard
  // error) or kPort. Throws Stopped on a stop request, with RTS back on.
  int Read(BlockSelection blocks);
  int Write(BlockSelection blocks);
  // The blocks whose frames went out in the last Write, so far.
  const std::vector<Block>& Written() const { return WrittenBlocks; }

  ByteArray StdData;
  ByteArray TitleData;
  ByteArray PZoneData;

private:
  TransferHooks Hooks();
  int Outcome(const TransferResult& result);
  std::string Detail() const;

  Session& Link;
  Output& Out;
  StderrMessages& Messages;
  ByteArray CmdPacket;
  ByteArray TxFrame;
  ByteArray RxData;
  ByteArray RxFrame;
  Block Current = Block::Standard;
  std::map<Block, std::vector<std::uint8_t>> Received;  // each block's bytes read, in this read
  // Each judged block's answer as the judgement took it: within the wait, the echo dropped.
  // What the messages count, so that every line of one message tells the same count.
  std::map<Block, std::vector<std::uint8_t>> Judged;
  std::vector<std::uint8_t> Request;  // the last request sent
  std::vector<Block> WrittenBlocks;
  BlockTransfer Transfer;
};

// "standard block", "title block", "privacy zone block".
const char* BlockWords(Block block);
// "standard", "title", "pzone": block names in options and JSON.
const char* BlockKey(Block block);

}  // namespace cli
