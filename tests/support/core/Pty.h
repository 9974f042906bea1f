#pragma once
// A pseudo-terminal pair standing in for a serial device: the code under test opens the
// slave path, the test plays the device on the master.
//
// The slave is put in raw mode and one descriptor of it (the "keeper") stays open, so the
// line discipline neither echoes nor translates, and the code under test closing its own
// descriptor does not hang up the master. The keeper also serves to read the slave's
// settings back. Closing the master and the keeper makes the device vanish.
// Throws std::runtime_error when no pseudo-terminal can be had.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class Pty {
public:
  Pty();
  ~Pty();
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  const std::string& SlavePath() const { return Slave; }
  int MasterFd() const { return Master; }
  int KeeperFd() const { return Keeper; }

  // Writes all bytes to the master, i.e. sends them to whoever reads the slave.
  bool WriteMaster(const std::vector<std::uint8_t>& bytes);
  // What arrived at the master: reads until `count` bytes are in or the timeout has
  // passed, and returns what it got.
  std::vector<std::uint8_t> ReadMaster(std::size_t count,
                                       std::chrono::milliseconds timeout = std::chrono::seconds(5));

  void CloseMaster();
  void CloseKeeper();

private:
  int Master = -1;
  int Keeper = -1;
  std::string Slave;
};

// An empty regular file in /tmp, removed again with the object: a path that exists but is
// no serial device.
class TempFile {
public:
  TempFile();
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const std::string& Path() const { return FilePath; }

private:
  std::string FilePath;
};

// Calls `done` until it returns true or `timeout` passes; returns its last answer.
// For conditions that another part of the kernel makes true a little later (bytes
// crossing a pseudo-terminal).
template <class Condition>
bool WaitFor(Condition done, std::chrono::milliseconds timeout = std::chrono::seconds(5));

void PauseBriefly();  // one short step of WaitFor

template <class Condition>
bool WaitFor(Condition done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    PauseBriefly();
  }
}
