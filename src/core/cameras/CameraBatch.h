#pragma once
// The camera list's actions on many cameras of one bus: back each one up into its own
// ".dat" file, apply a file's blocks to each and read them back, compare each with a file.
//
// Every camera is asked through a BlockTransfer of the batch's own, on the batch's own
// buffers and command packet, so the tool's blocks, controls and camera ID stay as they
// were. A read is Read Data of one block (the receive queue emptied first, the wait ending
// as soon as a whole reply is in, 800 ms at most); a write is Write Data of one block, the
// 500 ms pause after each frame included. Blocks go one at a time so that Stop takes effect
// between them; Stop also cuts every wait short, so an action ends within a few
// milliseconds of it. The port runs at each camera's speed and gets its old speed back at
// the end.
//
// A camera that does not answer its first request is left there (one reply wait); any
// other failure of one camera is its result and the next camera follows. A port that fails
// (closed, gone away, a write refused) ends the action: the port component's one message
// reaches the user, the cameras not finished are "not done". The transfer's per-block
// "Communication Error" box is not shown: the camera's result says it.
//
// Widget-free (Qt Core for the waits and files), for the window and the command-line tool.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cameras/CameraResult.h"
#include "base/ByteArray.h"
#include "files/DatFile.h"
#include "protocol/BlockTransfer.h"

class TComm;

namespace cameras {

// "cam-5.dat", and that name in `folder`.
std::string BackupFileName(int id);
std::string BackupPath(const std::string& folder, int id);

// Checks for before the first camera is asked. Each gives the reason ("<path>: <why>") for
// the second line of a message.
// Whether a new file can be made in `folder` (it exists, is a folder and takes one).
bool FolderWritable(const std::string& folder, std::string& reason);
// The backup files of these cameras that are in `folder` already (their paths).
std::vector<std::string> ExistingBackups(const std::string& folder, const std::vector<Camera>& cameras);
// A settings file that passes the ".dat" checks, or nullopt.
std::optional<DatBlocks> LoadSettingsFile(const std::string& path, std::string& reason);

// The blocks Apply writes and reads back.
struct ApplyBlocks {
  bool Standard = true;
  bool Title = true;
};
// "Standard Data", "Camera Title Data" or both joined with "and".
std::string BlocksText(ApplyBlocks blocks);

struct BatchProgress {
  std::size_t Number = 1;  // of the cameras in the action, counted from 1
  std::size_t Count = 1;
  int Id = 0;
  std::string Step;        // "reading the title block"
};
// "Camera 7 of 12 (ID 40): reading the title block"
std::string ProgressText(const BatchProgress& progress);

enum class BatchEnd {
  Finished,    // every camera has its result
  Stopped,     // Stop: the cameras not reached are "not done"
  PortFailed,  // the port was closed or failed; the user has been told
  Busy,        // an action was running already; nothing done
};

struct BatchResult {
  BatchEnd End = BatchEnd::Finished;
  std::vector<CameraResult> Results;  // one per camera, in the order given
};

// The line's hooks (LogRequest, LogFrame, LogReceived, Wait) and the batch's own.
struct BatchHooks : LineHooks {
  std::function<void(const BatchProgress&)> Progress;
  // A camera's result as soon as it is dealt with, the one an early end interrupted included
  // (the cameras after it are in the BatchResult only).
  std::function<void(std::size_t index, const CameraResult&)> Done;
};

class CameraBatch {
public:
  // `line`: the session the batch takes the line from; null: one of its own. `replyWaitMs`:
  // the wait for each block's answer, as BlockTransfer takes it.
  CameraBatch(TComm& comm, BatchHooks hooks, LineSession* line = nullptr,
              std::uint32_t replyWaitMs = BlockTransfer::kReplyTimeoutMs);

  // How the line session names the batch while it runs, and where to stop it.
  std::string Name = "Camera batch";
  std::string WhereToStop;
  ~CameraBatch();
  CameraBatch(const CameraBatch&) = delete;
  CameraBatch& operator=(const CameraBatch&) = delete;

  // Reads each camera's standard and title blocks and saves them with `pzone` as its privacy
  // zone block into `folder`/cam-<ID>.dat, replacing a file there (atomically).
  BatchResult BackUp(const std::vector<Camera>& cameras, const std::string& folder, const ByteArray& pzone);
  // Writes the chosen blocks of `file` (read from `path`) to each camera, reads them back and
  // names every setting the camera holds otherwise (Compare's rule, in Differences.h).
  BatchResult Apply(const std::vector<Camera>& cameras, const DatBlocks& file, const std::string& path,
                    ApplyBlocks blocks);
  // Reads each camera's standard and title blocks and names every difference from `file`.
  BatchResult Compare(const std::vector<Camera>& cameras, const DatBlocks& file, const std::string& path);

  // Ends a running action after its current step, within a few milliseconds.
  void Stop() { Line->Stop(); }
  // Whether the line is held, by this batch or another step on its session.
  bool Running() const { return Line->Busy(); }
  // Each block's answer's wait, from the next read on.
  void SetReplyWait(std::uint32_t ms) { Transfer->SetReplyWait(ms); }
  // The line session it takes: the window's, or its own when it was given none.
  LineSession& Session() const { return *Line; }

private:
  enum class Step { Ok, Next, Stopped, PortFailed };

  // `doing`: "backing up", as the line session says it ("backing up 3 of 14").
  BatchResult Run(const std::vector<Camera>& cameras, const std::function<Step(CameraResult&)>& one,
                  const std::string& doing);
  Step Read(Block which, bool first, CameraResult& result);
  Step Write(Block which);
  Step Interrupted(Step step, CameraResult& result, std::size_t chosen = 0) const;
  Step BackUpOne(CameraResult& result, const std::string& folder, const ByteArray& pzone);
  Step ApplyOne(CameraResult& result, const DatBlocks& file, const std::string& path, ApplyBlocks blocks);
  Step CompareOne(CameraResult& result, const DatBlocks& file, const std::string& path);
  void Report(const std::string& step);

  TComm& Comm;
  BatchHooks Hooks;
  ByteArray CmdPacket;
  ByteArray TxFrame;
  ByteArray RxData;
  ByteArray RxFrame;
  ByteArray StdData;
  ByteArray TitleData;
  ByteArray PZoneData;
  std::unique_ptr<BlockTransfer> Transfer;

  LineSession OwnLine;
  LineSession* Line;
  std::vector<Block> Written;  // the blocks the current camera has been sent, in order
  BatchProgress Current;
};

}  // namespace cameras
