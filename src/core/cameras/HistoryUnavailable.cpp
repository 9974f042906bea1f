// A build without libgit2 (the Windows cross-build): no history, and every call says so.
#include "cameras/History.h"

namespace cameras {

// Defines the same functions as History.cpp, so a program is built with one of the two files.
bool HistoryAvailable() { return false; }

bool OpenHistory(const std::string&, std::string& note, std::string& reason) {
  // Cleared as in the libgit2 build, so a caller's earlier note is not shown again.
  note.clear();
  reason = kHistoryUnavailable;
  return false;
}

std::optional<BackupCommit> CommitBackup(const std::string&, const Site&, const SiteResult&, const std::string&,
                                         std::string& reason) {
  // Fails the way the real call does, nullopt with a reason, so callers need no special case.
  reason = kHistoryUnavailable;
  return std::nullopt;
}

std::optional<std::vector<CameraHistory>> ReadHistory(const std::string&, const Site&, const CameraFilter&,
                                                      std::string& reason) {
  reason = kHistoryUnavailable;
  return std::nullopt;
}

std::optional<HistoryDiff> DiffHistory(const std::string&, const Site&, const CameraFilter&, const std::string&,
                                       const std::string&, std::string& reason) {
  reason = kHistoryUnavailable;
  return std::nullopt;
}

}  // namespace cameras
