#include "protocol/BlockTransfer.h"

#include <utility>

#include "comm/Comm.h"
#include "protocol/Delay.h"
#include "ui/MessageService.h"

namespace {

constexpr const char* kCommunicationError = "Communication Error";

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

// Marks a transfer as running for as long as it is in scope, exceptions included.
class RunningFlag {
public:
  explicit RunningFlag(bool& flag) : Flag(flag) { Flag = true; }
  ~RunningFlag() { Flag = false; }
  RunningFlag(const RunningFlag&) = delete;
  RunningFlag& operator=(const RunningFlag&) = delete;

private:
  bool& Flag;
};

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

BlockTransfer::BlockTransfer(TComm& comm, TransferBuffers buffers, TransferHooks hooks)
    : Comm(comm), Buffers(buffers), Hooks(std::move(hooks)) {
  if (!Hooks.Wait) {
    Hooks.Wait = [](std::uint32_t ms, const std::function<bool()>& done) { Delay(ms, done); };
  }
}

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
  Hooks.Wait(ms, done);
}

TransferOutcome BlockTransfer::Send(const ByteArray& bytes, const std::function<void()>& log) {
  const bool wasOpen = Comm.PortOpen();
  if (Comm.OutputByte(bytes)) {
    if (log) log();
    return TransferOutcome::Done;
  }
  if (wasOpen) return TransferOutcome::WriteFailed;
  if (log) log();
  return TransferOutcome::PortClosed;
}

TransferResult BlockTransfer::WriteData(BlockSelection blocks) {
  if (Running) return {TransferOutcome::Busy, {}};
  RunningFlag running(Running);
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
  if (Running) return {TransferOutcome::Busy, {}};
  RunningFlag running(Running);
  TransferResult result;
  if (Hooks.ClearReceiveLog) Hooks.ClearReceiveLog();

  const std::vector<Block> order = Chosen(blocks, true);
  for (std::size_t i = 0; i < order.size(); ++i) {
    result.Outcome = ReadStep(order[i], i + 1, order.size(), result);
    if (result.Outcome != TransferOutcome::Done) break;
  }
  if (!Buffers.RxData.Empty()) Buffers.RxData[0] = 0;
  return result;
}

TransferOutcome BlockTransfer::ReadStep(Block which, std::size_t number, std::size_t count,
                                        TransferResult& result) {
  const BlockLayout& layout = LayoutOf(which);
  Report(true, which, TransferStep::Sending, number, count);
  // Whatever waits now is no answer to this request.
  Comm.SetInDataCount(0);
  SetBlockRequest(Buffers.CmdPacket, which);
  const TransferOutcome sent = Send(Buffers.CmdPacket, Hooks.LogCommand);
  if (sent != TransferOutcome::Done) return sent;
  Wait(kTurnaroundMs);

  ByteArray reply;
  bool lost = false;  // the port went away: no answer can come, and the next write would fail
  {
    Listening listening(Comm);
    Report(true, which, TransferStep::Waiting, number, count);
    // Once E + 1 bytes are in, bytes 0 to E are final and so is the outcome of the checks.
    const std::uint32_t whole = static_cast<std::uint32_t>(layout.EndIndex + 1);
    Wait(kReplyTimeoutMs, [this, whole, &lost] {
      std::uint32_t waiting = 0;
      lost = !Comm.QueryInDataCount(waiting);
      return lost || waiting >= whole;
    });
    if (!lost) reply = ReadReply(lost);
    if (!reply.Empty()) {
      Buffers.RxData = reply;
      if (Hooks.LogReceived) Hooks.LogReceived(Buffers.RxData);
    }
  }
  // Said once, as what it is; not as a silent camera, and the rest of the transfer is dropped.
  if (lost) {
    Comm.ReportReadFailure();
    return TransferOutcome::ReadFailed;
  }

  const ReplyCheck check = CheckReply(reply, which, Buffers.RxFrame, BlockData(which));
  switch (check) {
    case ReplyCheck::CommunicationError:
      result.Blocks.push_back({which, BlockStatus::CommunicationError});
      Messages().ShowMessage(kCommunicationError);
      break;
    case ReplyCheck::Incomplete: result.Blocks.push_back({which, BlockStatus::Incomplete}); break;
    case ReplyCheck::Taken: result.Blocks.push_back({which, BlockStatus::Taken}); break;
  }

  if (which != Block::PrivacyZone) {
    Report(true, which, TransferStep::Pausing, number, count);
    Wait(kReadPauseMs);
  }
  return TransferOutcome::Done;
}

// The bytes that arrived in this step, read once; empty when none did or the port went away
// (`lost`). The port component hands out its last bytes again when a read brings nothing,
// so those are recognised by their storage (RxData shares it) and not taken for a reply.
ByteArray BlockTransfer::ReadReply(bool& lost) {
  std::uint32_t waiting = 0;
  lost = !Comm.QueryInDataCount(waiting);
  if (lost || waiting == 0) return {};
  const ByteArray before = Buffers.RxData;
  ByteArray got = Comm.ReadInputByte();
  if (got.SharesStorageWith(before)) return {};
  return got;
}
