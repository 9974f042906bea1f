#pragma once
// What the tests of saving and reading make to see a save or a read refuse it: files that are
// no regular files (a FIFO, a symbolic link to one, a device that reads without end), and a
// limit on the size of what this process writes, to make a save fail part way. POSIX has them
// all; Windows has none of them for a program, so the tests that need them skip there.
#include <cstdint>
#include <string>

namespace testfiles {

// False on a system without FIFOs, symbolic links and a file size limit.
bool HasSpecialFiles();

bool MakeFifo(const std::string& path);
bool MakeSymlink(const std::string& target, const std::string& link);
// Opens the FIFO for writing, without waiting, and closes it: a reader blocked on it returns.
void PokeFifo(const std::string& path);
// A device that reads without end.
std::string EndlessDevice();

enum class Kind { Missing, Regular, Folder, Fifo, Link, Other };
// What is at `path` itself (a link, not what it names).
Kind KindOf(const std::string& path);

// While it lives, a write of this process past `bytes` into a file fails (no signal is raised).
class FileSizeLimit {
public:
  explicit FileSizeLimit(std::uint64_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool Set() const { return Set_; }

private:
  bool Set_ = false;
  std::uint64_t SavedCurrent = 0;
  void (*SavedHandler)(int) = nullptr;
};

}  // namespace testfiles
