/*
 * Makes the POSIX objects that a save or read has to refuse, and names what lies at a path.
 * FileSizeLimit changes state of the whole process, so its constructor keeps the old soft limit
 * and signal handler for the destructor to put back.
 */
#include "SpecialFiles.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

namespace testfiles {

bool HasSpecialFiles() { return true; }

bool MakeFifo(const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; }

bool MakeSymlink(const std::string& target, const std::string& link) {
  return symlink(target.c_str(), link.c_str()) == 0;
}

// O_NONBLOCK makes the open fail at once when no reader has the FIFO open, where a plain open
// would wait for one.
void PokeFifo(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
  if (fd >= 0) close(fd);
}

std::string EndlessDevice() { return "/dev/zero"; }

Kind KindOf(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a link to a FIFO is a Link; stat would report Fifo. Any lstat
  // failure counts as Missing.
  if (lstat(path.c_str(), &st) != 0) return Kind::Missing;
  if (S_ISREG(st.st_mode)) return Kind::Regular;
  if (S_ISDIR(st.st_mode)) return Kind::Folder;
  if (S_ISFIFO(st.st_mode)) return Kind::Fifo;
  if (S_ISLNK(st.st_mode)) return Kind::Link;
  return Kind::Other;
}

// The limit holds for root too; the signal it would raise is ignored, so the write fails.
FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0) return;
  SavedCurrent = limit.rlim_cur;
  // Only the soft limit moves. The hard limit stays, so the destructor can raise the soft one
  // again without privilege.
  limit.rlim_cur = bytes;
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return;
  SavedHandler = std::signal(SIGXFSZ, SIG_IGN);
  Set_ = true;
}

FileSizeLimit::~FileSizeLimit() {
  if (!Set_) return;
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = SavedCurrent;
  setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, SavedHandler);
}

}  // namespace testfiles
