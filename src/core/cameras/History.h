#pragma once
// A site's backups kept over time: the backup folder as an ordinary git repository (written
// with libgit2), one commit per backup run, read back per camera as the dates it changed and
// which settings, or as what changed between two points.
//
// What counts as a change is the one comparison rule (Differences.h): settings and the title's
// bytes. A camera whose backup differs from its last committed file only in bytes that change
// by themselves (the day & night status) has its file put back as committed, so the run adds
// nothing for it; a run in which no camera changed makes no commit. A camera that was not
// backed up keeps its committed file, and the commit's message names it and why.
//
// Only the cameras' files go into commits: whatever else the folder holds (report.csv, kept
// out through the repository's own exclude list; files a person changed) is left as it is and
// named as left uncommitted.
//
// A build without libgit2 (the Windows cross-build) has none of this: every call fails with
// kHistoryUnavailable.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "cameras/CameraBatch.h"
#include "cameras/Differences.h"
#include "cameras/SiteFile.h"
#include "cameras/SiteRun.h"

namespace cameras {

inline constexpr const char* kHistoryUnavailable = "history is not available in this build";

bool HistoryAvailable();

// The path of a camera's backup inside the folder, as git names it: "gate/cam-5.dat".
inline std::string HistoryPath(const SiteBus& bus, int id) { return bus.Name + "/" + BackupFileName(id); }

// A setting as it was in the earlier file, then as it became.
inline std::string ChangeText(const Difference& d) { return ChangeText(d.Setting, d.InFile, d.OnCamera); }

// Before a backup run: `folder` (which exists) opened as a repository, or made one with the
// files it holds left where they are (nothing committed yet). `note` says what was done
// ("backups: made a git repository"), empty when the repository was there.
bool OpenHistory(const std::string& folder, std::string& note, std::string& reason);

struct HistoryCamera {
  std::size_t Bus = 0;     // in Site::Buses
  std::size_t Camera = 0;  // in SiteBus::Cameras
  std::string Path;        // HistoryPath
};

struct CommittedCamera : HistoryCamera {
  enum class What { Unchanged, Changed, New, Failed };
  What Is = What::Unchanged;
  std::vector<Difference> Changes;  // Changed: from the last committed file to this backup
  std::string Reason;               // Failed: the camera's result text ("no answer")
  bool Kept = false;                // Failed: a file was kept (committed, or taken in now)
};

struct BackupCommit {
  bool Committed = false;  // false: no camera changed; nothing committed
  std::string Commit;      // its id, 40 hex digits
  std::string Message;     // its whole message
  std::size_t BackedUp = 0;
  std::size_t Changed = 0;  // new cameras included
  std::size_t Failed = 0;
  std::string LastWhen;     // no commit: when the last one was made ("2027-01-03 02:00:01"), if any
  std::vector<CommittedCamera> Cameras;  // every camera of the site, in the site file's order
  std::vector<std::string> LeftUncommitted;  // paths in the folder that differ from the commit
};

// "backups: committed 3f2a1b0: 3 backed up, 1 changed, 0 failed", or why nothing was:
// "backups: no camera's settings changed since the last backup (2027-01-03 02:00:01); nothing
// committed".
std::string CommitSummary(const std::string& folder, const BackupCommit& commit);

// After a backup run of `site` into `folder` (OpenHistory first): one commit of the cameras
// that changed, `when` ("2027-01-04 02:00:01") in its message. nullopt with the reason.
std::optional<BackupCommit> CommitBackup(const std::string& folder, const Site& site, const SiteResult& result,
                                         const std::string& when, std::string& reason);

// Which cameras of the site a history or a diff covers: every one, or those of one bus and/or
// one ID.
struct CameraFilter {
  std::string Bus;  // empty: every bus
  int Id = -1;      // -1: every ID
};

// One point of the history where a camera's settings changed.
struct CameraChange {
  std::string Commit;   // 40 hex digits
  std::string When;     // the commit's time, local: "2027-01-04 02:00:01"
  bool First = false;   // the camera's first backup in the history
  bool Removed = false; // its file went out of the history
  std::vector<Difference> Settings;  // from the file before to the file after
};

struct CameraHistory : HistoryCamera {
  std::vector<CameraChange> Changes;  // oldest first
};

// Every camera the filter takes, with the changes of its settings along the history's first
// parents, oldest first. A commit that changed only bytes that change by themselves is no
// change of the camera. nullopt with the reason (no repository, no commit).
std::optional<std::vector<CameraHistory>> ReadHistory(const std::string& folder, const Site& site,
                                                      const CameraFilter& filter, std::string& reason);

// A point of the history named as git names a revision ("HEAD~2", a commit's id, a tag) or
// by a local time ("2027-01-04", "2027-01-04 14:00", "2027-01-04T14:00:05"): the last backup
// made at that time or before it.
struct HistoryPoint {
  std::string Commit;
  std::string When;
};

struct CameraDiff : HistoryCamera {
  bool InFrom = false;  // the camera has a file at each point
  bool InTo = false;
  std::vector<Difference> Settings;  // from `from` to `to`
};

struct HistoryDiff {
  HistoryPoint From;
  HistoryPoint To;
  std::vector<CameraDiff> Cameras;  // every camera the filter takes
};

// What changed between two points (`to` empty: the last commit). nullopt with the reason
// ("--from 2026-12-01: no backup then or before; the first is of 2027-01-03 02:00:01").
std::optional<HistoryDiff> DiffHistory(const std::string& folder, const Site& site, const CameraFilter& filter,
                                       const std::string& from, const std::string& to, std::string& reason);

}  // namespace cameras
