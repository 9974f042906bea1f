/*
 * Moves settings blocks to and from the camera one at a time over a line session held for the
 * whole call. Both directions put the chosen blocks in a fixed order, then step through them,
 * collecting a status per block and stopping at the first outcome other than Done. Writing builds
 * a frame and sends it; reading hands request and listening to an Exchange, then lets CheckReply
 * decide whether the block buffer is overwritten. The buffers belong to the caller and are changed
 * in place, so the camera ID must already be in CmdPacket.
 */
#include "protocol/BlockTransfer.h"

#include <utility>

#include "base/MessageService.h"
#include "comm/Comm.h"
#include "protocol/Blocks.h"
#include "protocol/CmdPacket.h"
#include "protocol/Exchange.h"
#include "protocol/TransferMessages.h"

namespace {

// Reading runs in the reverse of the writing order. Both callers rely on which block comes last
// when they decide where to pause, so a change of order here affects the pauses too.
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

}  // namespace

// A write has no extra text for its Sending step, so it reads "Writing Camera Title Data (1 of
// 2)", while a read adds ": sending the request".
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

// The buffers are held by reference, so they and the port must outlive this object.
BlockTransfer::BlockTransfer(TComm& comm, TransferBuffers buffers, TransferHooks hooks, LineSession* line,
                             std::uint32_t replyWaitMs)
    : Comm(comm), Buffers(buffers), Hooks(std::move(hooks)), Line(line ? line : &OwnLine), ReplyWaitMs(replyWaitMs) {}

// Returns the caller's own array, not a copy: CheckReply writes a taken reply straight through it.
// The return after the switch is reached only by a value outside the enum.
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

// Only a result of kind Closed without Gone counts as PortClosed; every other failure becomes
// WriteFailed. The failure is shown before the two are told apart, so callers must not show it
// again.
TransferOutcome BlockTransfer::Sent(const serial::Result& result, const std::function<void()>& log) {
  if (result) {
    if (log) log();
    return TransferOutcome::Done;
  }
  Comm.ShowFailure(TComm::Doing::Writing, result);
  // A line found gone (and being reopened) or still being opened did not take the bytes:
  // they are not logged as sent.
  if (result.What != serial::Result::Kind::Closed || result.Gone) return TransferOutcome::WriteFailed;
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
    // The block's array must hold its full layout length, as the builder indexes every byte of it:
    // 29 for the standard block, which makes a frame of 6 + 29 = 35 bytes.
    Buffers.TxFrame = BuildBlockFrame(Buffers.CmdPacket, which, BlockData(which));
    const std::vector<std::uint8_t> frame = Buffers.TxFrame.ToVector();
    result.Outcome = Sent(Comm.Line().Send(frame.data(), frame.size()), [this] {
      if (Hooks.LogFrame) Hooks.LogFrame(Buffers.TxFrame);
    });
    if (result.Outcome != TransferOutcome::Done) break;
    // Reached only after a successful send, so blocks from the failed one on have no entry: if the
    // second of three fails, the list holds one.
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
  // Sampled before the first request; taken later, it could already reflect a port lost during the
  // transfer.
  BeganOpen = Comm.PortOpen();
  if (Hooks.ClearReceiveLog) Hooks.ClearReceiveLog();

  const std::vector<Block> order = Chosen(blocks, true);
  // A step that leaves the other blocks out gives them their status at once.
  for (std::size_t i = 0; i < order.size() && result.Blocks.size() < order.size(); ++i) {
    result.Outcome = ReadStep(order, i, result);
    if (result.Outcome != TransferOutcome::Done) break;
  }
  // Also runs when the loop was left by a failure. The check avoids indexing an empty array.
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
  // The reply's block bytes start at index 2, so the end mark's index plus one is the whole
  // length: 30 + 1 = 31 for the standard block, 2 bytes ahead of its 29.
  const std::size_t whole = LayoutOf(which).EndIndex + 1;
  Report(true, which, TransferStep::Sending, number, count);
  SetBlockRequest(Buffers.CmdPacket, which);
  ExchangeTimes times;
  times.TurnaroundMs = kTurnaroundMs;
  times.ReplyMs = ReplyWaitMs;
  times.LateGraceMs = kLateGraceMs;
  times.ReplyLength = whole;
  Exchange exchange(Comm, *Line, Hooks);
  const ExchangeResult asked =
      exchange.Ask(Buffers.CmdPacket, times, [&] { Report(true, which, TransferStep::Waiting, number, count); });
  const Heard& seen = asked.Seen;
  const auto logRequest = [this] {
    if (Hooks.LogRequest) Hooks.LogRequest(Buffers.CmdPacket);
  };
  // Gone since the transfer began: lost while it listened or paused, and said as a read
  // that failed, not as a port nobody opened.
  if (BeganOpen && asked.FoundGone()) {
    Comm.ShowFailure(TComm::Doing::Reading, asked.Line);
    return TransferOutcome::ReadFailed;
  }
  // A closed port's request is logged as it always was.
  if (!asked.Sent) return Sent(asked.Line, logRequest);
  // Said once, as what it is; not as a silent camera, and the rest of the transfer is dropped.
  if (!asked.Line) {
    Comm.ShowFailure(TComm::Doing::Reading, asked.Line);
    return TransferOutcome::ReadFailed;
  }
  const Judgement& judged = asked.Judged;
  result.Replies.push_back({which, judged.Class, ClassSentence(judged, seen), seen.Errors, judged.Reply, asked.ReplyMs});
  if (!judged.Reply.empty()) Buffers.RxData = ByteArray(judged.Reply);

  // With no reply, RxData still holds an earlier block's bytes, so an empty array is checked
  // instead and fails as a communication error.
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
    // Starts at 1 because order[0] has just been given its status. With three blocks chosen and a
    // silent camera this brings the list to 3, which ends the loop in ReadData.
    for (std::size_t i = 1; i < notRead.size(); ++i) {
      result.Blocks.push_back({notRead[i], BlockStatus::NotAsked});
    }
    // Quiet mode drops only the message; the statuses and the reply are already recorded.
    if (!Hooks.QuietReplies) {
      const std::string text = CommunicationErrorText(which, judged, seen, Place(), notRead);
      if (Hooks.CommunicationError) {
        Hooks.CommunicationError(text);
      } else {
        Messages().ShowMessage(text);
      }
    }
  }

  if (which != Block::PrivacyZone) {
    Report(true, which, TransferStep::Pausing, number, count);
    Wait(kReadPauseMs);
  }
  // A refused reply still counts as Done here, so the next block is asked for.
  return TransferOutcome::Done;
}

