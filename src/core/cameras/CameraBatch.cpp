/*
 * Runs one action over a list of cameras, one camera after another on one line. BackUp, Apply and
 * Compare each hand Run a function for a single camera; Run takes the line, sets the port's speed
 * and the camera ID, calls it, and reads from the returned Step whether to go on. Those functions
 * are built from Read and Write, which move one block through Transfer, and pass an early Step to
 * Interrupted, which settles the camera's State. The buffers, Written and Current serve every
 * camera in turn, so each must be set up again before a camera's first transfer.
 */
#include "cameras/CameraBatch.h"

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QTemporaryFile>

#include <utility>

#include "comm/Comm.h"
#include "files/DatFileIo.h"
#include "protocol/BlockFrames.h"
#include "protocol/Blocks.h"
#include "protocol/CmdPacket.h"

namespace cameras {

namespace {

// Sets exactly one of the three flags, so a transfer carries a single block and its first reply
// and first block status belong to that block.
BlockSelection Only(Block which) {
  BlockSelection s;
  s.Standard = which == Block::Standard;
  s.Title = which == Block::Title;
  s.PZone = which == Block::PrivacyZone;
  return s;
}

// These outcomes concern the port, not the camera. Read and Write turn them into Step::PortFailed,
// which ends the whole run instead of moving to the next camera.
bool PortFailure(TransferOutcome outcome) {
  return outcome == TransferOutcome::PortClosed || outcome == TransferOutcome::WriteFailed ||
         outcome == TransferOutcome::ReadFailed;
}

// "garbled answer", "answer cut short", ... for a camera's result.
std::string FailureWords(ReplyClass c) {
  // Read deals with NoReply and EchoOnly before it asks for words here; a class without a phrase
  // of its own falls back to its ClassName.
  switch (c) {
    case ReplyClass::CutShort: return "answer cut short";
    case ReplyClass::Garbled: return "garbled answer";
    case ReplyClass::Overlapping: return "two answers overlapping";
    case ReplyClass::Late: return "late answer";
    default: return std::string(ClassName(c));
  }
}

std::string StepName(Block which) { return which == Block::Standard ? "standard block" : "title block"; }

// Fresh storage: a read back replaces the block in place, and the file's copy must stay.
ByteArray Copy(const ByteArray& bytes) { return ByteArray(bytes.ToVector()); }

}  // namespace

// The ID goes in without padding, and it alone makes the name: two list entries with the same ID
// share one file.
std::string BackupFileName(int id) { return "cam-" + std::to_string(id) + ".dat"; }

std::string BackupPath(const std::string& folder, int id) {
  return QDir(QString::fromStdString(folder)).filePath(QString::fromStdString(BackupFileName(id))).toStdString();
}

bool FolderWritable(const std::string& folder, std::string& reason) {
  if (!NameAsGiven(folder, reason)) return false;
  const QString dir = QString::fromStdString(folder);
  const QFileInfo info(dir);
  // An empty name is refused here, because QDir further down would take it as the current
  // directory.
  if (folder.empty() || !info.exists()) {
    reason = folder + ": no such folder";
    return false;
  }
  if (!info.isDir()) {
    reason = folder + ": not a folder";
    return false;
  }
  // Only making a file shows that one can be made (permissions, a read-only mount, quotas).
  QTemporaryFile probe(QDir(dir).filePath(".orvane-XXXXXX"));
  // Qt replaces the X's to get an unused name, so no existing file is touched, and the probe is
  // removed again when it goes out of scope.
  if (!probe.open()) {
    reason = folder + ": " + probe.errorString().toStdString();
    return false;
  }
  return true;
}

std::vector<std::string> ExistingBackups(const std::string& folder, const std::vector<Camera>& cameras) {
  std::vector<std::string> found;
  for (const Camera& c : cameras) {
    // Built by the same BackupPath that BackUpOne saves to, so the paths found are the ones a
    // backup would replace.
    const std::string path = BackupPath(folder, c.Id);
    if (QFileInfo::exists(QString::fromStdString(path))) found.push_back(path);
  }
  return found;
}

std::optional<DatBlocks> LoadSettingsFile(const std::string& path, std::string& reason) {
  const std::optional<std::string> bytes = ReadFileBytes(path, reason);
  if (!bytes) return std::nullopt;
  std::optional<DatBlocks> blocks = ParseDat(*bytes, &reason);
  // ParseDat sees only the bytes, so the path is put in front of its reason here; a reason from
  // ReadFileBytes is passed on as it came.
  if (!blocks) reason = path + ": " + reason;
  return blocks;
}

std::string BlocksText(ApplyBlocks blocks) {
  if (blocks.Standard && blocks.Title) return "Standard Data and Camera Title Data";
  if (blocks.Standard) return "Standard Data";
  if (blocks.Title) return "Camera Title Data";
  return {};
}

std::string ProgressText(const BatchProgress& progress) {
  return "Camera " + std::to_string(progress.Number) + " of " + std::to_string(progress.Count) + " (ID " +
         std::to_string(progress.Id) + "): " + progress.Step;
}

// The callbacks set up here capture `this`, so the object must stay where it is; copying is
// deleted. Transfer is made last, once the buffers it is given have been prepared.
CameraBatch::CameraBatch(TComm& comm, BatchHooks hooks, LineSession* line, std::uint32_t replyWaitMs)
    : Comm(comm), Hooks(std::move(hooks)), Line(line ? line : &OwnLine) {
  CmdPacket = NewCmdPacket();
  RxFrame.SetLength(kRxFrameLength);
  InitData(StdData, TitleData, PZoneData);

  TransferHooks transfer;
  transfer.LogRequest = [this](const ByteArray& request) {
    // Each hook is optional and is tested at the call, since calling an empty std::function
    // throws.
    if (Hooks.LogRequest) Hooks.LogRequest(request);
  };
  transfer.LogFrame = [this](const ByteArray& frame) {
    if (Hooks.LogFrame) Hooks.LogFrame(frame);
  };
  transfer.LogReceived = [this](const ByteArray& bytes) {
    if (Hooks.LogReceived) Hooks.LogReceived(bytes);
  };
  transfer.Progress = [this](const TransferProgress& p) {
    // Goes through Report so that the step reaches the caller together with the camera's number
    // and ID, which the transfer does not supply.
    Report((p.Reading ? "reading the " : "writing the ") + StepName(p.Which));
  };
  // A failed reply is the camera's result, said once per camera rather than in a box per block.
  transfer.QuietReplies = true;
  // Every wait of the transfer ends at once when Stop is asked.
  transfer.Wait = [this](std::uint32_t ms, const std::function<bool()>& done) { Line->Wait(Hooks.Wait, ms, done); };
  Transfer = std::make_unique<BlockTransfer>(
      Comm, TransferBuffers{CmdPacket, TxFrame, RxData, RxFrame, StdData, TitleData, PZoneData}, std::move(transfer),
      nullptr, replyWaitMs);
}

CameraBatch::~CameraBatch() = default;

void CameraBatch::Report(const std::string& step) {
  Current.Step = step;
  if (Hooks.Progress) Hooks.Progress(Current);
}

BatchResult CameraBatch::Run(const std::vector<Camera>& cameras, const std::function<Step(CameraResult&)>& one,
                             const std::string& doing) {
  BatchResult out;
  LineSession::Hold hold(*Line, Name, WhereToStop);
  // A refused hold returns before the port or any camera is touched, and with Results empty rather
  // than filled with NotDone.
  if (!hold) {
    out.End = BatchEnd::Busy;
    return out;
  }
  // Filled in beforehand, so that Results keeps one entry per camera, at the same index, however
  // early the loop ends.
  for (const Camera& c : cameras) out.Results.push_back({c, Status::NotDone, {}, {}, {}, {}, -1});

  // The early ends below use break, not return, so that this speed is put back after them too.
  const TBaudRate speedBefore = Comm.BaudRate();
  for (std::size_t i = 0; i < cameras.size(); ++i) {
    if (Line->Stopping()) {
      out.End = BatchEnd::Stopped;
      break;
    }
    const Camera& camera = cameras[i];
    Current = {i + 1, cameras.size(), camera.Id, {}};
    hold.Say(doing + " " + std::to_string(i + 1) + " of " + std::to_string(cameras.size()));
    // Set only on a change: with the port at 9600 and cameras at 9600, 9600 and 4800, the speed is
    // set once for the third camera and once more at the end.
    if (Comm.BaudRate() != camera.Speed) Comm.SetBaudRate(camera.Speed);
    SetCameraId(CmdPacket, camera.Id);
    // Interrupted judges a camera by this list; a block left over from the camera before would
    // make an untouched one look written to.
    Written.clear();
    const Step step = one(out.Results[i]);
    // Called before the step is looked at, so a camera cut off by Stop or a port failure is
    // reported as well. Ok and Next both carry on with the next camera.
    if (Hooks.Done) Hooks.Done(i, out.Results[i]);
    if (step == Step::Stopped) {
      out.End = BatchEnd::Stopped;
      break;
    }
    if (step == Step::PortFailed) {
      out.End = BatchEnd::PortFailed;
      break;
    }
  }
  // On a port that failed and closed, this only keeps the speed for its next open.
  if (Comm.BaudRate() != speedBefore) Comm.SetBaudRate(speedBefore);
  return out;
}

// The order of the tests matters: a port failure comes first, then a block that was taken counts
// even if Stop has been asked, and only then is a missing or bad reply put down to Stop or to the
// camera. `first` marks the camera's first read of the action, where silence means NoAnswer.
CameraBatch::Step CameraBatch::Read(Block which, bool first, CameraResult& result) {
  const TransferResult transfer = Transfer->ReadData(Only(which));
  if (PortFailure(transfer.Outcome)) return Step::PortFailed;
  // Kept before the status is judged, so a standard answer that is then refused still leaves its
  // time.
  if (which == Block::Standard && !transfer.Replies.empty()) result.ReplyMs = transfer.Replies.front().ReplyMs;
  const BlockStatus status =
      transfer.Blocks.empty() ? BlockStatus::CommunicationError : transfer.Blocks.front().Status;
  if (status == BlockStatus::Taken) return Step::Ok;
  // A reply wait cut short by Stop says nothing about the camera.
  if (Line->Stopping()) return Step::Stopped;
  const ReplyClass judged = transfer.Replies.empty() ? ReplyClass::NoReply : transfer.Replies.front().Class;
  if (judged == ReplyClass::NoReply || judged == ReplyClass::EchoOnly) {
    // An echo as the first reply gives NoAnswer with the class name as Reason; plain silence at
    // the title block, after the standard block was read, gives Failed with "no answer for the
    // title block".
    const std::string what = judged == ReplyClass::EchoOnly ? ClassName(judged) : "";
    if (first) {
      result.State = Status::NoAnswer;
      result.Reason = what;
    } else {
      result.State = Status::Failed;
      result.Reason = (what.empty() ? "no answer" : what) + " for the " + StepName(which);
    }
    return Step::Next;
  }
  result.State = Status::Failed;
  result.Reason = FailureWords(judged) + " for the " + StepName(which);
  return Step::Next;
}

CameraBatch::Step CameraBatch::Write(Block which) {
  const TransferResult transfer = Transfer->WriteData(Only(which));
  if (PortFailure(transfer.Outcome)) return Step::PortFailed;
  // Recorded before Stop is looked at: the block has gone out, and Interrupted must know that the
  // camera may have changed.
  Written.push_back(which);
  return Line->Stopping() ? Step::Stopped : Step::Ok;
}

// A camera left in the middle: nothing to say of it, unless something was written to it; then
// which of the `chosen` blocks went out, and why it ended there.
CameraBatch::Step CameraBatch::Interrupted(Step step, CameraResult& result, std::size_t chosen) const {
  // Ok and Next pass through untouched; for Next, Read has already set the State and Reason.
  if (step != Step::Stopped && step != Step::PortFailed) return step;
  // With both blocks chosen, a stop before any write gives NotDone, one after the title block
  // PartlyApplied (1 of 2), and one during the read-back NotVerified (2 of 2). BackUp and Compare
  // write nothing, so they end in this first branch and leave `chosen` at 0.
  if (Written.empty()) {
    result.State = Status::NotDone;
  } else if (Written.size() >= chosen) {
    result.State = Status::NotVerified;
  } else {
    std::string blocks;
    for (const Block b : Written) blocks += (blocks.empty() ? "" : " and ") + StepName(b);
    result.State = Status::PartlyApplied;
    result.Reason = blocks + " only (" + (step == Step::Stopped ? "stopped" : "port failed") + ")";
  }
  return step;
}

BatchResult CameraBatch::BackUp(const std::vector<Camera>& cameras, const std::string& folder,
                                const ByteArray& pzone) {
  // Capturing by reference is enough, as Run makes all its calls before it returns.
  return Run(cameras, [&](CameraResult& r) { return BackUpOne(r, folder, pzone); }, "backing up");
}

BatchResult CameraBatch::Apply(const std::vector<Camera>& cameras, const DatBlocks& file, const std::string& path,
                               ApplyBlocks blocks) {
  return Run(cameras, [&](CameraResult& r) { return ApplyOne(r, file, path, blocks); }, "applying to");
}

BatchResult CameraBatch::Compare(const std::vector<Camera>& cameras, const DatBlocks& file,
                                 const std::string& path) {
  return Run(cameras, [&](CameraResult& r) { return CompareOne(r, file, path); }, "comparing");
}

CameraBatch::Step CameraBatch::BackUpOne(CameraResult& result, const std::string& folder, const ByteArray& pzone) {
  InitData(StdData, TitleData, PZoneData);
  Step step = Read(Block::Standard, true, result);
  // The title is asked for only after the standard block was taken, and saving waits for both, so
  // a failed read leaves an earlier backup as it was.
  if (step == Step::Ok) step = Read(Block::Title, false, result);
  if (step != Step::Ok) return Interrupted(step, result);

  const std::string path = BackupPath(folder, result.Cam.Id);
  Report("saving " + BackupFileName(result.Cam.Id));
  std::string reason;
  // The privacy zone block comes from the caller's `pzone`, not from PZoneData, as no camera is
  // asked for it. A failed save is this camera's result only.
  if (!WriteDatFile(path, DatText(StdData, TitleData, pzone), reason)) {
    result.State = Status::Failed;
    result.Reason = reason;
    return Step::Next;
  }
  result.File = path;
  result.State = Status::BackedUp;
  return Step::Ok;
}

CameraBatch::Step CameraBatch::ApplyOne(CameraResult& result, const DatBlocks& file, const std::string& path,
                                        ApplyBlocks blocks) {
  result.File = path;
  // Loaded again for every camera, because the read-back of the one before has replaced these
  // buffers with what that camera holds.
  StdData = Copy(file.Std);
  TitleData = Copy(file.Title);
  const std::size_t chosen = (blocks.Standard ? 1 : 0) + (blocks.Title ? 1 : 0);
  // In Write Data's order: the title frame, its pause, the standard frame.
  Step step = Step::Ok;
  if (blocks.Title) step = Write(Block::Title);
  if (step == Step::Ok && blocks.Standard) {
    step = Write(Block::Standard);
    // The same pause after the standard frame as after the others, before it is asked for.
    if (step == Step::Ok) {
      Line->Wait(Hooks.Wait, BlockTransfer::kWritePauseMs);
      // A stop in this pause finds every chosen block sent, so the camera becomes NotVerified, not
      // PartlyApplied.
      if (Line->Stopping()) step = Step::Stopped;
    }
  }
  if (step != Step::Ok) return Interrupted(step, result, chosen);

  if (blocks.Standard) step = Read(Block::Standard, true, result);
  // The title read counts as the first request only when the standard block was not chosen;
  // otherwise the camera has already answered once.
  if (step == Step::Ok && blocks.Title) step = Read(Block::Title, !blocks.Standard, result);
  if (step != Step::Ok) return Interrupted(step, result, chosen);

  Comparison found;
  // Compared with `file`, since StdData now holds the camera's answer. The `cameras::` is needed
  // because the member function Compare hides the free one.
  if (blocks.Standard) found.Add(cameras::Compare(Block::Standard, file.Std, StdData));
  if (blocks.Title) found.Add(cameras::Compare(Block::Title, file.Title, TitleData));
  // Must come before the moves below, as Same looks at found.Settings.
  result.State = found.Same() ? Status::Verified : Status::Differs;
  result.Found = std::move(found.Settings);
  result.Apart = std::move(found.Apart);
  return Step::Ok;
}

// Nothing is written here, so a stop or port failure during either read leaves the camera NotDone,
// even when its standard block had been taken.
CameraBatch::Step CameraBatch::CompareOne(CameraResult& result, const DatBlocks& file, const std::string& path) {
  result.File = path;
  InitData(StdData, TitleData, PZoneData);
  Step step = Read(Block::Standard, true, result);
  if (step == Step::Ok) step = Read(Block::Title, false, result);
  if (step != Step::Ok) return Interrupted(step, result);

  Comparison found = cameras::Compare(Block::Standard, file.Std, StdData);
  found.Add(cameras::Compare(Block::Title, file.Title, TitleData));
  result.State = found.Same() ? Status::Same : Status::Different;
  result.Found = std::move(found.Settings);
  result.Apart = std::move(found.Apart);
  return Step::Ok;
}

}  // namespace cameras
