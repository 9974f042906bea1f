#pragma once
// Write Data and Read Data: moving whole settings blocks between the program and the camera.
//
// The runner works on the main window's buffers and port but knows nothing of its widgets:
// logging, progress and the wait are hooks the window supplies (tests supply recording ones
// and a fake clock). A transfer runs to its end inside one call, holding the line session;
// the waits in between let the application handle its events, and a second transfer (or
// any other step on that line) asked for meanwhile is refused.
//
// Write Data, for each chosen block in the order privacy zone, title, standard: the block's
// frame goes out and is logged; 500 ms pass after the privacy zone and the title frames.
//
// Read Data, for each chosen block in the order standard, title, privacy zone:
//   receive queue emptied, request sent and logged, 100 ms, RTS off (the camera may talk),
//   the bytes taken and logged as they come until they form a whole answer (A1 first, the
//   end mark where the block's ends) or 800 ms have passed (then 300 ms more, to tell a late
//   answer from none), RTS on, reply checked, 200 ms
//   after the standard and the title block. An answer that is not taken is reported as
//   "Communication Error" with what came back and from where; when not a byte came back for
//   the first block, no other block is asked for and the one message names them all.
// A copy of the request in front of the answer (an adapter that echoes) is dropped before the
// answer is checked, and the port component notes that the line echoes.
// At its end the first byte of RxData is set to 0 (the port component's last bytes read
// share that storage), so nothing can take those bytes for a fresh reply later.
//
// A write that fails ends the transfer: on an open port (the adapter pulled out) the port
// component has shown its message and the bytes are not logged as sent; on a closed port it
// has shown "COM Port is not opened yet!", the frame or request is logged as it always was,
// and nothing more is tried, so that message comes once per transfer rather than per block.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/ByteArray.h"
#include "base/LineSession.h"
#include "comm/Line.h"
#include "protocol/BlockFrames.h"
#include "protocol/Registers.h"
#include "protocol/ReplyClass.h"
#include "protocol/TransferMessages.h"

class TComm;

// The ticked boxes of the "I/O Operate" group.
struct BlockSelection {
  bool Standard = false;
  bool Title = false;
  bool PZone = false;
};

enum class TransferStep : std::uint8_t { Sending, Waiting, Pausing };

struct TransferProgress {
  bool Reading = false;
  Block Which = Block::Standard;
  TransferStep Step = TransferStep::Sending;
  std::size_t Number = 1;  // of the blocks chosen, counted from 1
  std::size_t Count = 1;
};

// e.g. "Reading Standard Data (1 of 2): waiting for the answer"
std::string ProgressText(const TransferProgress& progress);

enum class TransferOutcome : std::uint8_t {
  Done,         // every chosen block was handled (a reply may still have failed its checks)
  Busy,         // another transfer is running; nothing was done
  PortClosed,   // the port is not open: ended at the first block
  WriteFailed,  // a write failed, or the port was found gone or still opening: ended there
  ReadFailed,   // the open port could not be read (it went away): ended there
};

enum class BlockStatus : std::uint8_t {
  Written,             // Write Data: the frame went out
  Taken,               // Read Data: the reply replaced the block
  Incomplete,          // Read Data: a reply starting with A1 but not whole; block unchanged, user told
  CommunicationError,  // Read Data: no reply or a foreign one; block unchanged, user told
  NotAsked,            // Read Data: not asked for, the camera gave no answer to the first block
};

struct BlockResult {
  Block Which;
  BlockStatus Status;
  bool operator==(const BlockResult&) const = default;
};

// What one block request got back, judged.
struct BlockReply {
  Block Which = Block::Standard;
  ReplyClass Class = ReplyClass::NoReply;
  std::string Sentence;  // ClassSentence: what came back
  LineErrorCounts Errors;  // reported while the answer came in
  std::vector<std::uint8_t> Reply{};  // what the judgement took: within the wait, the echo dropped
  int ReplyMs = -1;  // from the request sent to the answer whole; -1 without one within the wait
};

struct TransferResult {
  TransferOutcome Outcome = TransferOutcome::Done;
  std::vector<BlockResult> Blocks;  // the blocks that got as far as a status, in order
  std::vector<BlockReply> Replies{};  // Read Data: every block asked for, in order
};

// The window's buffers the transfers read and write.
struct TransferBuffers {
  ByteArray& CmdPacket;
  ByteArray& TxFrame;
  ByteArray& RxData;
  ByteArray& RxFrame;  // 33 bytes
  ByteArray& StdData;
  ByteArray& TitleData;
  ByteArray& PZoneData;
};

using TransferWait = LineWait;

// The line's hooks: LogRequest gets each block request, LogFrame each frame, LogReceived
// the bytes of each read.
struct TransferHooks : LineHooks {
  std::function<void()> ClearSendLog;     // Write Data, before its first frame
  std::function<void()> ClearReceiveLog;  // Read Data, before its first request
  std::function<void(const TransferProgress&)> Progress;
  // The caller says what a failed reply means (a camera's result in a list): no
  // "Communication Error" box.
  bool QuietReplies = false;
  // Shows the "Communication Error" text (empty: the message service's box); the window's
  // box offers Check Bus from there.
  std::function<void(const std::string& text)> CommunicationError;
};

class BlockTransfer {
public:
  // `line`: the session the transfer takes the line from; null: one of its own. `replyWaitMs`:
  // the wait for each block's answer (kMinReplyWaitMs..kMaxReplyWaitMs; a slow line, a device
  // server or a radio link may need more than the default).
  BlockTransfer(TComm& comm, TransferBuffers buffers, TransferHooks hooks, LineSession* line = nullptr,
                std::uint32_t replyWaitMs = kReplyTimeoutMs);

  TransferResult WriteData(BlockSelection blocks);
  TransferResult ReadData(BlockSelection blocks);

  bool Busy() const { return Line->Busy(); }

  static constexpr std::uint32_t kWritePauseMs = 500;
  static constexpr std::uint32_t kTurnaroundMs = 100;
  static constexpr std::uint32_t kReplyTimeoutMs = 800;
  // The waits a user may choose instead, in milliseconds.
  static constexpr std::uint32_t kMinReplyWaitMs = 100;
  static constexpr std::uint32_t kMaxReplyWaitMs = 5000;
  static bool ReplyWaitInRange(long long ms) { return ms >= kMinReplyWaitMs && ms <= kMaxReplyWaitMs; }
  std::uint32_t ReplyWait() const { return ReplyWaitMs; }
  void SetReplyWait(std::uint32_t ms) { ReplyWaitMs = ms; }
  static constexpr std::uint32_t kReadPauseMs = 200;
  // After a wait that brought no whole answer, the line is listened to this much longer, only
  // to tell a late answer from none; what comes then is not taken.
  static constexpr std::uint32_t kLateGraceMs = 300;

private:
  ByteArray& BlockData(Block which);
  void Report(bool reading, Block which, TransferStep step, std::size_t number, std::size_t count);
  void Wait(std::uint32_t ms, const std::function<bool()>& done = {});
  // What a write came to: Done (logged), or the outcome that ends the transfer (the line's
  // message shown; logged only when the port was closed).
  TransferOutcome Sent(const serial::Result& result, const std::function<void()>& log);
  // The read step for order[at]; adds the status of that block (and of the ones left out).
  TransferOutcome ReadStep(const std::vector<Block>& order, std::size_t at, TransferResult& result);
  LinePlace Place() const;

  TComm& Comm;
  TransferBuffers Buffers;
  TransferHooks Hooks;
  LineSession OwnLine;
  LineSession* Line;
  bool BeganOpen = false;  // Read Data began on an open line
  std::uint32_t ReplyWaitMs;
};
