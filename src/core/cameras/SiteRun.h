#pragma once
// A site's buses worked on side by side: scan, back up, apply golden files, check against them.
//
// Each bus runs on a thread of its own, with its own port component, camera batch, message
// service and event loop. The line is the limit, not the computer: a bus spends nearly all of
// its time waiting for bytes to cross it, and the batch and transfers are written as steps
// with waits in a local event loop. On one thread those loops would nest, so a wait could
// end only after every wait begun inside it, and the buses would hold each other up; a thread
// per bus gives each its own loop, and an idle thread costs nothing but its stack. Nothing is
// shared between the buses: each gets its own copies of the golden files, and everything a
// bus has to say reaches the caller as a message posted to the caller's thread.
//
// Every camera is dealt with as the camera list deals with it on one bus (CameraBatch), one
// camera per batch call, so its result is the one the camera list would give. A bus whose
// port cannot be opened, or fails, ends its own work only: its cameras not reached are "not
// done", the other buses go on. Stop ends every bus after its current step.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/LineSession.h"
#include "cameras/CameraBatch.h"
#include "cameras/CameraResult.h"
#include "cameras/Report.h"
#include "cameras/SiteFile.h"
#include "discovery/BusScan.h"
#include "files/DatFile.h"

namespace cameras {

enum class SiteAction { Scan, BackUp, Apply, Check };

struct SiteJob {
  SiteAction Action = SiteAction::Check;
  std::string Folder;  // BackUp: each bus's files go into Folder/<bus name>/cam-<ID>.dat
  ApplyBlocks Blocks;  // Apply: the blocks written and read back
  int FromId = 0;      // Scan: the IDs asked on every bus, at its speed
  int ToId = 999;
  std::uint32_t ScanWaitMs = 150;
  // Backup, Apply and Check: each answer's wait on a bus whose site file gives none.
  std::uint32_t ReplyWaitMs = 800;
  // Apply and Check: the golden files by path (LoadGoldenFiles).
  std::map<std::string, DatBlocks> Golden;
  // Not empty: each bus's line is captured into CaptureFolder/<bus name>.pcapng.
  std::string CaptureFolder;
  // How each bus's line turns round where its site file says nothing (the command line's).
  serial::Direction Direction;
};

// Every golden file the site names, read and checked before any camera is asked; nullopt with
// the reason ("<path>: <why>") of the first that does not read.
std::optional<std::map<std::string, DatBlocks>> LoadGoldenFiles(const Site& site, std::string& reason);

// The device a bus's port stands for now: a path or a network address as written, a port
// name ("COM1", "com01": comm/PortName.h) as the program's device map has it.
std::string BusDevice(const SiteBus& bus);

// Bytes that change by themselves on a working camera: the day & night status, and every
// standard-block byte no setting stands for (Compare in Differences.h keeps them apart). A
// check does not count them as drift; the title's bytes count, as the user set them.
bool ChangesByItself(const Difference& d);

struct SiteCameraResult {
  std::size_t Bus = 0;  // index in Site::Buses
  std::string Label;
  CameraResult Result;
  // Check: the differences in bytes that change by themselves, kept apart from Result.Found
  // (which then holds only settings).
  std::vector<Difference> OtherBytes;
  bool NoGolden = false;  // Apply, Check: the site file gives it no golden file; not asked
};

enum class BusEnd {
  Finished,     // every camera of the bus has its result
  Stopped,      // Stop: the cameras not reached are "not done"
  Unreachable,  // the port could not be opened; nothing was asked
  PortFailed,   // the port failed on the way; the cameras not reached are "not done"
};

struct BusResult {
  BusEnd End = BusEnd::Finished;
  std::vector<std::string> Messages;       // what the port component said, in order
  std::vector<SiteCameraResult> Cameras;   // the bus's cameras, in the site file's order
  std::vector<scan::Hit> Hits;             // Scan: every ID that answered
};

struct SiteResult {
  std::vector<BusResult> Buses;  // in the site file's order
  bool Busy = false;             // a run was under way already; nothing done
};

// What crossed a bus's line: one write or one read, as the line's tap saw it. `AtMs` is on
// the monotonic clock QElapsedTimer reads (msecsSinceReference), taken on the bus's thread
// when it happened, not when the news reached the caller.
struct BusTraffic {
  bool Sent = false;
  std::vector<std::uint8_t> Bytes;
  std::int64_t AtMs = 0;
};

// Called on the thread that called Run, as the buses' news comes in.
struct SiteHooks {
  // "Camera 2 of 30 (ID 5): reading the title block", "ID 40 of 0 to 999", "done"
  std::function<void(std::size_t bus, const std::string& step)> Progress;
  std::function<void(std::size_t bus, std::size_t camera, const SiteCameraResult&)> Done;
  std::function<void(std::size_t bus, const std::string& message)> Message;
  std::function<void(std::size_t bus, const BusResult&)> BusDone;
  std::function<void(std::size_t bus, const scan::Hit&)> Found;
  // Every write and read on the bus's line, in the order they happened there.
  std::function<void(std::size_t bus, const BusTraffic&)> Traffic;
  // True stops every bus after its current step.
  std::function<bool()> StopAsked;  // asked ten times a second
};

class SiteRun {
public:
  // Runs `job` on every bus of `site` at once and returns when every bus has ended. The
  // calling thread goes on handling its events meanwhile (the hooks come that way).
  SiteResult Run(const Site& site, const SiteJob& job, const SiteHooks& hooks);
  // Ends every bus after its current step; from the calling thread or any other (from the
  // thread of the run, at once; from another, within a tenth of a second).
  void Stop();
  bool Running() const { return Line.Busy(); }

private:
  std::atomic<bool> StopFlag{false};
  LineSession Line;  // one run at a time
};

// A camera of a site as a row of the camera list and its report (Report.h), worded as on the
// tool's own port: "bus unreachable" for a camera of a bus whose port did not open, "no golden
// file" for one not asked for want of one; the bytes no setting stands for are the row's
// not-a-setting differences again, whatever the action.
ReportRow SiteRow(const Site& site, const SiteCameraResult& r, BusEnd end);
// Every camera of the run, bus by bus in the site file's order.
std::vector<ReportRow> SiteRows(const Site& site, const SiteResult& result);
// The command line's line for a camera: the row's text without the bytes that change by
// themselves, which a check shows apart, and only when asked for (--all-bytes).
std::string SiteResultText(const SiteCameraResult& r, BusEnd end);

}  // namespace cameras
