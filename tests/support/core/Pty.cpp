/*
 * Opens a pseudo-terminal master, then its slave as the keeper, and switches the line to raw mode
 * through the keeper before anyone else uses it. The test then exchanges bytes over the master,
 * with reads bounded by a deadline. Each close resets its descriptor to -1, so closing early and
 * destroying later do not collide.
 */
#include "Pty.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace {

// Takes the reason from errno, which must still hold the failed call's error.
[[noreturn]] void Throw(const std::string& what) {
  throw std::runtime_error("pseudo-terminal: " + what + ": " + std::strerror(errno));
}

}  // namespace

Pty::Pty() {
  Master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (Master < 0) Throw("posix_openpt");
  char name[128];
  if (::grantpt(Master) != 0 || ::unlockpt(Master) != 0 || ::ptsname_r(Master, name, sizeof name) != 0) {
    // A throwing constructor gets no destructor call, so the descriptor is closed here. close may
    // change errno, hence the copy restored for Throw.
    const int error = errno;
    ::close(Master);
    errno = error;
    Throw("grantpt/unlockpt/ptsname");
  }
  Slave = name;
  Keeper = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios tio{};
  if (Keeper < 0 || ::tcgetattr(Keeper, &tio) != 0) {
    const int error = errno;
    if (Keeper >= 0) ::close(Keeper);
    ::close(Master);
    errno = error;
    Throw("open " + Slave);
  }
  ::cfmakeraw(&tio);
  if (::tcsetattr(Keeper, TCSANOW, &tio) != 0) {
    const int error = errno;
    ::close(Keeper);
    ::close(Master);
    errno = error;
    Throw("raw mode");
  }
}

Pty::~Pty() {
  CloseKeeper();
  CloseMaster();
}

bool Pty::WriteMaster(const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(Master, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::vector<std::uint8_t> Pty::ReadMaster(std::size_t count, std::chrono::milliseconds timeout) {
  std::vector<std::uint8_t> got;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (got.size() < count) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The cast drops fractions, so less than one millisecond left counts as timed out.
    if (left.count() <= 0) break;
    pollfd pfd{Master, POLLIN, 0};
    const int ready = ::poll(&pfd, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    std::uint8_t chunk[256];
    // Asks only for what is missing, leaving later bytes queued for the next call: a count of 300
    // reads at most 256, then 44 if the first chunk was full.
    const std::size_t want = std::min(sizeof chunk, count - got.size());
    const ssize_t n = ::read(Master, chunk, want);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EIO: every slave descriptor is gone
    got.insert(got.end(), chunk, chunk + n);
  }
  return got;
}

void Pty::CloseMaster() {
  if (Master >= 0) ::close(Master);
  Master = -1;
}

void Pty::CloseKeeper() {
  if (Keeper >= 0) ::close(Keeper);
  Keeper = -1;
}

void PauseBriefly() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

TempFile::TempFile() {
  // Must be a writable array: mkstemp replaces the X characters in place with the name it created.
  char name[] = "/tmp/orvane-not-a-tty-XXXXXX";
  const int fd = ::mkstemp(name);
  if (fd < 0) throw std::runtime_error(std::string("mkstemp: ") + std::strerror(errno));
  ::close(fd);
  FilePath = name;
}

TempFile::~TempFile() { ::unlink(FilePath.c_str()); }
