/*
 * Starts a ser2net child on a loopback port and polls until it listens, exits or runs out of time.
 * The constructor makes a private directory, then calls Start up to five times, each with a newly
 * picked port and a rewritten configuration. pid_ ties the steps together: it is above zero while
 * a child is still to be reaped, so Stop can be called from the failure path, from a test and from
 * the destructor.
 */
#include "Ser2Net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#ifndef SER2NET_PATH
#define SER2NET_PATH "/usr/sbin/ser2net"
#endif

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// Whether something listens on 127.0.0.1:port, from the kernel's table (asking by
// connecting would take ser2net's one connection and open the device).
bool Listening(std::uint16_t port) {
  char local[32];
  std::snprintf(local, sizeof local, "0100007F:%04X", port);
  std::istringstream table(ReadFile("/proc/net/tcp"));
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, address, remote, state;
    fields >> slot >> address >> remote >> state;
    // State 0A is a listening socket. The table's heading line goes through the same test and
    // cannot match.
    if (address == local && state == "0A") return true;
  }
  return false;
}

// Waits for the child to end; kills it once the timeout has passed.
void Reap(pid_t pid, milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  int status = 0;
  for (;;) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    // An error other than EINTR means there is no such child left to wait for, so polling on would
    // be pointless.
    if (r == pid || (r < 0 && errno != EINTR)) return;
    if (Clock::now() >= deadline) {
      kill(pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return;
    }
    std::this_thread::sleep_for(milliseconds(5));
  }
}

}  // namespace

std::uint16_t FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  // The port is still 0 from the initialiser, which makes the kernel pick a free one; getsockname
  // then reads back which.
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
    close(fd);
    throw std::runtime_error(std::string("bind: ") + std::strerror(errno));
  }
  close(fd);
  return ntohs(a.sin_port);
}

Ser2NetProcess::Ser2NetProcess(const std::string& device, Mode mode, milliseconds startTimeout) : mode_(mode) {
  if (access(SER2NET_PATH, X_OK) != 0) {
    throw std::runtime_error("Ser2NetProcess: " SER2NET_PATH " is missing (scripts/deps.sh installs ser2net)");
  }
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/ser2net-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
  dir_ = pattern;
  config_ = dir_ + "/ser2net.yaml";
  log_ = dir_ + "/output.txt";

  // A port found free may be taken by someone else before ser2net binds it: then again.
  const auto deadline = Clock::now() + startTimeout;
  for (int attempt = 0; attempt < 5 && Clock::now() < deadline; ++attempt) {
    if (Start(device, deadline)) return;
  }
  // A constructor that throws gets no destructor call, so a child still running at the deadline
  // has to be stopped here.
  const std::string output = Output();
  Stop();
  throw std::runtime_error("Ser2NetProcess: ser2net did not come up; it said: " + output);
}

bool Ser2NetProcess::Start(const std::string& device, Clock::time_point deadline) {
  port_ = FreeLoopbackPort();
  {
    std::ofstream config(config_, std::ios::trunc);
    config << "connection: &orvane\n"
           << "  accepter: " << (mode_ == Mode::Rfc2217 ? "telnet(rfc2217),tcp," : "tcp,") << "127.0.0.1,"
           << port_ << "\n"
           << "  connector: serialdev," << device << ",9600n81,local\n";
  }
  const std::string pidFile = dir_ + "/ser2net.pid";
  std::vector<std::string> args{SER2NET_PATH, "-n", "-u", "-c", config_, "-P", pidFile};
  // These pointers lead into the strings of args, which must not change before execv. The list is
  // built before the fork because allocating memory is not async-signal-safe.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Appending keeps the output of earlier attempts for the error message. The descriptor itself
  // closes on exec, but its copies made by dup2 stay open.
  const int out = open(log_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  const pid_t parent = getpid();

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid_ == 0) {
    // Only async-signal-safe calls between fork and exec.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, no signal would ever come; a changed parent ID
    // shows that case.
    if (getppid() != parent) _exit(127);
    const int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, 0);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (out >= 0) close(out);

  while (Clock::now() < deadline) {
    if (Listening(port_)) return true;
    int status = 0;
    // The child ended by itself and is reaped by this call. Clearing pid_ keeps Stop from
    // signalling a process that has since been given the same number.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    std::this_thread::sleep_for(milliseconds(5));
  }
  return false;
}

std::string Ser2NetProcess::Url() const {
  return std::string(mode_ == Mode::Rfc2217 ? "rfc2217://" : "socket://") + "127.0.0.1:" + std::to_string(port_);
}

std::string Ser2NetProcess::Output() const { return ReadFile(log_); }

void Ser2NetProcess::Stop(milliseconds timeout) {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    Reap(pid_, timeout);
    pid_ = -1;
  }
}

Ser2NetProcess::~Ser2NetProcess() {
  Stop();
  for (const char* name : {"/ser2net.yaml", "/output.txt", "/ser2net.pid"}) unlink((dir_ + name).c_str());
  rmdir(dir_.c_str());
}
