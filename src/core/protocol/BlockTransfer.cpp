#include "protocol/BlockTransfer.h"

#include <utility>

#include "comm/Comm.h"
#include "comm/SerialPort.h"
#include "protocol/Blocks.h"
#include "protocol/CmdPacket.h"
#include "base/Delay.h"
#include "protocol/TransferMessages.h"
#include "base/MessageService.h"

namespace {

std::vector<std::uint8_t> Joined(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<Block> Chosen(BlockSelection blocks, bool reading) {
  std::vector<Block> order;
  if (reading) {
    if (blocks.Standard) order.push_back(Block::Standard);
    if (blocks.Title) order.push_back(Block::Title);
    if (blocks.PZone) order.push_back(Block::PrivacyZone);
  } else {
    if (blocks.PZone) order.push_back(Block::PrivacyZone);
    if (blocks.Title) order.push_back(Block::Title);
    if (blocks.Standard) order.push_back(Block::Standard);
  }
  return order;
}

// RTS off while in scope: the PC listens. Whatever happens in between, RTS is on again after.
class Listening {
public:
  explicit Listening(TComm& comm) : Comm(comm) { Comm.SetRTSStatus(false); }
  ~Listening() { Comm.SetRTSStatus(true); }
  Listening(const Listening&) = delete;
  Listening& operator=(const Listening&) = delete;

private:
  TComm& Comm;
};

}  // namespace

std::string ProgressText(const TransferProgress& progress) {
  std::string text = std::string(progress.Reading ? "Reading " : "Writing ") +
                     LayoutOf(progress.Which).Name + " (" + std::to_string(progress.Number) +
                     " of " + std::to_string(progress.Count) + ")";
  switch (progress.Step) {
    case TransferStep::Sending:
      if (progress.Reading) text += ": sending the request";
      break;
    case TransferStep::Waiting: text += ": waiting for the answer"; break;
    case TransferStep::Pausing: text += ": pausing"; break;
  }
  return text;
}

BlockTransfer::BlockTransfer(TComm& comm, TransferBuffers buffers, TransferHooks hooks, LineSession* line)
    : Comm(comm), Buffers(buffers), Hooks(std::move(hooks)), Line(line ? line : &OwnLine) {}

ByteArray& BlockTransfer::BlockData(Block which) {
  switch (which) {
    case Block::Standard: return Buffers.StdData;
    case Block::Title: return Buffers.TitleData;
    case Block::PrivacyZone: return Buffers.PZoneData;
  }
  return Buffers.StdData;
}

void BlockTransfer::Report(bool reading, Block which, TransferStep step, std::size_t number,
                           std::size_t count) {
  if (Hooks.Progress) Hooks.Progress({reading, which, step, number, count});
}

void BlockTransfer::Wait(std::uint32_t ms, const std::function<bool()>& done) {
  Line->Wait(Hooks.Wait, ms, done);
}

TransferOutcome BlockTransfer::Send(const ByteArray& bytes, const std::function<void()>& log) {
  const bool wasOpen = Comm.PortOpen();
  if (Comm.OutputByte(bytes)) {
    if (log) log();
    return TransferOutcome::Done;
  }
  // A port found gone (and being reopened) or still being opened did not take the bytes:
  // they are not logged as sent.
  if (wasOpen || Comm.PortLost() || Comm.Connecting()) return TransferOutcome::WriteFailed;
  if (log) log();
  return TransferOutcome::PortClosed;
}

TransferResult BlockTransfer::WriteData(BlockSelection blocks) {
  LineSession::Hold hold(*Line, "Write Data", {}, false);
  if (!hold) return {TransferOutcome::Busy, {}, {}};
  TransferResult result;
  if (Hooks.ClearSendLog) Hooks.ClearSendLog();

  const std::vector<Block> order = Chosen(blocks, false);
  for (std::size_t i = 0; i < order.size(); ++i) {
    const Block which = order[i];
    Report(false, which, TransferStep::Sending, i + 1, order.size());
    Buffers.TxFrame = BuildBlockFrame(Buffers.CmdPacket, which, BlockData(which));
    result.Outcome = Send(Buffers.TxFrame, [this] {
      if (Hooks.LogFrame) Hooks.LogFrame(Buffers.TxFrame);
    });
    if (result.Outcome != TransferOutcome::Done) break;
    result.Blocks.push_back({which, BlockStatus::Written});
    if (which != Block::Standard) {
      Report(false, which, TransferStep::Pausing, i + 1, order.size());
      Wait(kWritePauseMs);
    }
  }
  return result;
}

TransferResult BlockTransfer::ReadData(BlockSelection blocks) {
  LineSession::Hold hold(*Line, "Read Data", {}, false);
  if (!hold) return {TransferOutcome::Busy, {}, {}};
  TransferResult result;
  if (Hooks.ClearReceiveLog) Hooks.ClearReceiveLog();

  const std::vector<Block> order = Chosen(blocks, true);
  // A step that leaves the other blocks out gives them their status at once.
  for (std::size_t i = 0; i < order.size() && result.Blocks.size() < order.size(); ++i) {
    result.Outcome = ReadStep(order, i, result);
    if (result.Outcome != TransferOutcome::Done) break;
  }
  if (!Buffers.RxData.Empty()) Buffers.RxData[0] = 0;
  return result;
}

LinePlace BlockTransfer::Place() const {
  return {CameraId(Buffers.CmdPacket), Comm.DeviceName(), serial::Devices().DeviceFor(Comm.DeviceName()),
          Comm.BaudRate()};
}

TransferOutcome BlockTransfer::ReadStep(const std::vector<Block>& order, std::size_t at,
                                        TransferResult& result) {
  const Block which = order[at];
  const std::size_t number = at + 1;
  const std::size_t count = order.size();
  const std::size_t whole = LayoutOf(which).EndIndex + 1;
  Report(true, which, TransferStep::Sending, number, count);
  // Whatever waits now is no answer to this request.
  Comm.SetInDataCount(0);
  SetBlockRequest(Buffers.CmdPacket, which);
  const TransferOutcome sent = Send(Buffers.CmdPacket, [this] {
    if (Hooks.LogRequest) Hooks.LogRequest(Buffers.CmdPacket);
  });
  if (sent != TransferOutcome::Done) return sent;
  Wait(kTurnaroundMs);

  Exchange seen;
  seen.Request = Buffers.CmdPacket.ToVector();
  seen.ReplyLength = whole;
  const LineErrorCounts errorsBefore = Comm.ErrorCounts();
  std::vector<std::uint8_t>& got = seen.Received;
  bool lost = false;  // the port went away: no answer can come, and the next write would fail
  {
    Listening listening(Comm);
    Report(true, which, TransferStep::Waiting, number, count);
    // The bytes are taken as they come, so that the wait ends on a whole answer and not on a
    // count that noise in front of it can make up: RTS must stay off while the camera talks.
    const auto isWhole = [&] { return IsWholeAnswer(WithoutEcho(got, seen.Request, whole), whole); };
    const auto gather = [&] {
      lost = lost || !Gather(got);
      return lost || isWhole();
    };
    Wait(kReplyTimeoutMs, gather);
    // What came in since the wait last looked.
    if (!lost && !isWhole()) gather();
    if (!lost && !isWhole()) {
      // Only to know whether the camera is slow or silent: what comes now is not taken.
      const auto after = [&] {
        lost = lost || !Gather(seen.AfterWait);
        return lost || IsWholeAnswer(WithoutEcho(Joined(got, seen.AfterWait), seen.Request, whole), whole);
      };
      Wait(kLateGraceMs, after);
      if (!lost) after();
    }
  }
  // Said once, as what it is; not as a silent camera, and the rest of the transfer is dropped.
  if (lost) {
    Comm.ReportReadFailure();
    return TransferOutcome::ReadFailed;
  }
  seen.Errors = Comm.ErrorCounts().Since(errorsBefore);
  const Judgement judged = Classify(seen);
  if (judged.Echoed) Comm.NoteEcho();
  result.Replies.push_back({which, judged.Class, ClassSentence(judged, seen), seen.Errors});
  if (!judged.Reply.empty()) Buffers.RxData = ByteArray(judged.Reply);

  const ByteArray reply = judged.Reply.empty() ? ByteArray() : Buffers.RxData;
  const ReplyCheck check = CheckReply(reply, which, Buffers.RxFrame, BlockData(which));
  if (check == ReplyCheck::Taken) {
    result.Blocks.push_back({which, BlockStatus::Taken});
  } else {
    std::vector<Block> notRead;
    // Nothing for the first request but silence or our own echo: no camera at this ID on this
    // line, so the other blocks are not asked for, and one message covers them all.
    if (at == 0 && (judged.Class == ReplyClass::NoReply || judged.Class == ReplyClass::EchoOnly)) notRead = order;
    result.Blocks.push_back({which, check == ReplyCheck::CommunicationError ? BlockStatus::CommunicationError
                                                                            : BlockStatus::Incomplete});
    for (std::size_t i = 1; i < notRead.size(); ++i) {
      result.Blocks.push_back({notRead[i], BlockStatus::NotAsked});
    }
    Messages().ShowMessage(CommunicationErrorText(which, judged, seen, Place(), notRead));
  }

  if (which != Block::PrivacyZone) {
    Report(true, which, TransferStep::Pausing, number, count);
    Wait(kReadPauseMs);
  }
  return TransferOutcome::Done;
}

// Reads what waits and adds it to `got`, logging it; false when the port went away.
// The port component hands out its last bytes again when a read brings nothing, so those are
// recognised by their storage and not taken twice.
bool BlockTransfer::Gather(std::vector<std::uint8_t>& got) {
  std::uint32_t waiting = 0;
  if (!Comm.QueryInDataCount(waiting)) return false;
  // Enough for any answer and what may come in front of it; the rest is thrown away with the
  // receive queue before the next request.
  if (waiting == 0 || got.size() >= kMaxGathered) return true;
  const ByteArray piece = Comm.ReadInputByte();
  if (piece.Empty() || piece.SharesStorageWith(LastRead) || piece.SharesStorageWith(Buffers.RxData)) {
    return true;
  }
  LastRead = piece;
  const std::vector<std::uint8_t> bytes = piece.ToVector();
  got.insert(got.end(), bytes.begin(), bytes.end());
  if (Hooks.LogReceived) Hooks.LogReceived(piece);
  return true;
}
