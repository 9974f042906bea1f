// The history's texts, the same with or without libgit2.
#include "cameras/History.h"

namespace cameras {

std::string CommitSummary(const std::string& folder, const BackupCommit& commit) {
  if (commit.Committed) {
    // The id is cut to its first seven digits, such as 3f2a1b0, which git usually accepts in place
    // of the whole.
    return folder + ": committed " + commit.Commit.substr(0, 7) + ": " + std::to_string(commit.BackedUp) +
           " backed up, " + std::to_string(commit.Changed) + " changed, " + std::to_string(commit.Failed) + " failed";
  }
  // Tested first: when no camera was backed up, nothing can be said about changed settings.
  if (commit.BackedUp == 0) return folder + ": no camera backed up; nothing committed";
  return folder + ": no camera's settings changed since the last backup" +
         (commit.LastWhen.empty() ? std::string() : " (" + commit.LastWhen + ")") + "; nothing committed";
}

}  // namespace cameras
