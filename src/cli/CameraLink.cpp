#include "cli/CameraLink.h"

#include <QJsonObject>

#include <algorithm>

#include "protocol/BlockFrames.h"
#include "protocol/Blocks.h"
#include "protocol/BusDecoder.h"
#include "protocol/CmdPacket.h"
#include "protocol/ReplyClass.h"

namespace cli {

const char* BlockWords(Block block) {
  switch (block) {
    case Block::Standard: return "standard block";
    case Block::Title: return "title block";
    case Block::PrivacyZone: return "privacy zone block";
  }
  return "";
}

const char* BlockKey(Block block) {
  switch (block) {
    case Block::Standard: return "standard";
    case Block::Title: return "title";
    case Block::PrivacyZone: return "pzone";
  }
  return "";
}

CameraLink::CameraLink(Session& session, Output& out, StderrMessages& messages)
    : StdData(DefaultStdData()),
      TitleData(DefaultTitleData()),
      PZoneData(DefaultPZoneData()),
      Link(session),
      Out(out),
      Messages(messages),
      CmdPacket(NewCmdPacket()),
      Transfer(session.Comm(), TransferBuffers{CmdPacket, TxFrame, RxData, RxFrame, StdData, TitleData, PZoneData},
               Hooks(), &session.Line(), session.ReplyWaitMs()) {
  RxFrame.SetLength(kRxFrameLength);
  SetCameraId(CmdPacket, session.Id());
  Messages.Context = [this] { return Detail(); };
}

TransferHooks CameraLink::Hooks() {
  TransferHooks hooks;
  hooks.LogRequest = [this](const ByteArray& request) {
    Received[Current].clear();
    Judged.erase(Current);
    Request = request.ToVector();
  };
  // The bytes of one answer may come in several pieces.
  hooks.LogReceived = [this](const ByteArray& bytes) {
    const std::vector<std::uint8_t> piece = bytes.ToVector();
    std::vector<std::uint8_t>& all = Received[Current];
    all.insert(all.end(), piece.begin(), piece.end());
  };
  hooks.LogFrame = [this](const ByteArray& /*frame*/) { WrittenBlocks.push_back(Current); };
  hooks.Progress = [this](const TransferProgress& p) {
    Current = p.Which;
    Out.Progress(ProgressText(p), QJsonObject{{"block", BlockKey(p.Which)},
                                              {"reading", p.Reading},
                                              {"number", static_cast<int>(p.Number)},
                                              {"count", static_cast<int>(p.Count)}});
  };
  hooks.Wait = [](std::uint32_t ms, const std::function<bool()>& done) { WaitOrStop(ms, done); };
  // The transfer's "Communication Error" is worded for the window ("COM1", "Tools > Find
  // Cameras"); the command says what failed itself.
  hooks.QuietReplies = true;
  return hooks;
}

CameraLink::~CameraLink() {
  Out.EndProgress();
  // A plain pointer to the session is captured, not `this`, because messages may still ask for the
  // context once the link is gone.
  Session* session = &Link;  // outlives this object
  Messages.Context = [session] { return session->Where(); };
}

// The detail under "Communication Error": which camera, and what came back instead.
std::string CameraLink::Detail() const {
  std::string text = Link.Where() + ": ";
  const auto judged = Judged.find(Current);
  const auto it = Received.find(Current);
  const std::vector<std::uint8_t> got =
      judged != Judged.end() ? judged->second
      : it == Received.end() ? std::vector<std::uint8_t>{}
                             : WithoutEcho(it->second, Request, LayoutOf(Current).EndIndex + 1);
  if (got.empty()) return text + "no answer to the request for the " + BlockWords(Current);
  if (got[0] == 0xA1) {
    return text + "the answer to the request for the " + BlockWords(Current) + " has " + std::to_string(got.size()) +
           " bytes";
  }
  const std::size_t shown = std::min<std::size_t>(got.size(), 8);
  return text + "the answer to the request for the " + BlockWords(Current) + " does not start with A1: " +
         bus::HexText({got.begin(), got.begin() + static_cast<std::ptrdiff_t>(shown)}) +
         (shown < got.size() ? " ..." : "");
}

int CameraLink::Outcome(const TransferResult& result) {
  Out.EndProgress();
  switch (result.Outcome) {
    case TransferOutcome::Done: break;
    // The serial component has said what went wrong with the port.
    case TransferOutcome::PortClosed:
    case TransferOutcome::WriteFailed:
    case TransferOutcome::ReadFailed: return kPort;
    case TransferOutcome::Busy: return kPort;
  }
  for (const BlockReply& reply : result.Replies) Judged[reply.Which] = reply.Reply;
  int status = kDone;
  for (const BlockResult& r : result.Blocks) {
    if (r.Status != BlockStatus::CommunicationError && r.Status != BlockStatus::Incomplete) continue;
    Current = r.Which;
    std::string text;
    if (r.Status == BlockStatus::CommunicationError) {
      text = "Communication Error\n" + Detail();
    } else {
      // Headed as the window's message is, for every class of answer not taken.
      const std::size_t whole = LayoutOf(r.Which).EndIndex + 1;
      const std::size_t got = Judged[r.Which].size();
      text = "Communication Error\n" + Link.Where() + ": the answer to the request for the " + BlockWords(r.Which) +
             (got < whole ? " has " + std::to_string(got) + " of its " + std::to_string(whole) + " bytes"
                          : " lacks its end mark");
    }
    // What came back, by its class, and what to check.
    for (const BlockReply& reply : result.Replies) {
      if (reply.Which != r.Which) continue;
      text += "\n" + reply.Sentence;
      if (const std::string causes = LikelyCauses(reply.Class); !causes.empty()) text += "\n" + causes;
      if (reply.Errors.Any()) text += "\nLine errors reported: " + LineErrorText(reply.Errors) + ".";
    }
    // The way on: the command that looks at the line and this camera in depth.
    text += "\nCheck the bus: orvane-cli doctor --ids " + std::to_string(Link.Id());
    Out.Message(text);
    status = kCamera;
  }
  return status;
}

// Block by block, as Read Data takes the ticked ones, but a camera that fails one block is
// asked for nothing more: its status is known, and a dead camera costs one wait, not two.
int CameraLink::Read(BlockSelection blocks) {
  for (const Block b : {Block::Standard, Block::Title, Block::PrivacyZone}) {
    const bool chosen = b == Block::Standard ? blocks.Standard : b == Block::Title ? blocks.Title : blocks.PZone;
    if (!chosen) continue;
    BlockSelection one;
    (b == Block::Standard ? one.Standard : b == Block::Title ? one.Title : one.PZone) = true;
    const TransferResult result = Transfer.ReadData(one);
    if (const int status = Outcome(result); status != kDone) return status;
  }
  return kDone;
}

int CameraLink::Write(BlockSelection blocks) {
  // Cleared first, so that Written tells of this call alone. If Stopped is thrown, the list keeps
  // the blocks sent until then.
  WrittenBlocks.clear();
  // Unlike Read, the chosen blocks go out in one transfer.
  return Outcome(Transfer.WriteData(blocks));
}

}  // namespace cli
