// Starts a program and watches it come up, from outside and the same way for any program:
// when a marker appears, when its CPU use settles, what that cost, and its peak memory by
// then. Used to set orvane's start-up beside another Qt program's. Prints one line of
// key=value figures ("-" for a marker not asked for or not seen); it judges nothing.
//
// Usage: startup_probe [--trace FILE] [--window TITLE] [--quiet-ms MS] [--timeout-ms MS]
//                      [--log FILE] -- PROGRAM [ARGS...]
//   --trace FILE    trace_ms: FILE holds a complete first line (with camsim's trace: the
//                   program's start-up packet reached the camera).
//   --window TITLE  window_ms: a top-level window whose name contains TITLE is mapped on the
//                   X display in DISPLAY (only in a build with xcb).
//   settled_ms      the start of the first stretch of --quiet-ms (default 300) in which the
//                   program used less than 1 % of a core: it has come up and waits for the
//                   user. Its CPU time is summed over its threads from /proc/PID/task/*/schedstat
//                   (nanoseconds), sampled every 2 ms, so a wait for the disk looks quiet too:
//                   measure with warm caches.
//   cpu_ms          CPU time the program used until settled_ms.
//   hwm_kb          peak resident memory (VmHWM) when it has settled and markers are in.
// The program then gets SIGTERM (SIGKILL after 3 s). Its output goes to --log (default
// /dev/null). The probe waits at most --timeout-ms (default 20000) for it all.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef HAVE_XCB
#include <xcb/xcb.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// CPU time of all the process's threads, in nanoseconds.
std::uint64_t CpuNs(pid_t pid) {
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  std::uint64_t total = 0;
  DIR* d = opendir(dir.c_str());
  if (!d) return 0;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream in(dir + "/" + e->d_name + "/schedstat");
    std::uint64_t ns = 0;
    if (in >> ns) total += ns;
  }
  closedir(d);
  return total;
}

long StatusKb(pid_t pid, const char* field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
  }
  return -1;
}

bool HasFirstLine(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  return std::getline(in, line) && !in.eof();
}

#ifdef HAVE_XCB
// Watches the display for a top-level window being mapped whose name holds a text.
class WindowWatch {
public:
  explicit WindowWatch(std::string title) : Title(std::move(title)) {
    C = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(C)) {
      std::fprintf(stderr, "startup_probe: cannot connect to the X display\n");
      std::exit(2);
    }
    Root = xcb_setup_roots_iterator(xcb_get_setup(C)).data->root;
    NetWmName = Atom("_NET_WM_NAME");
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(C, Root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(C);
  }
  ~WindowWatch() { xcb_disconnect(C); }
  int Fd() const { return xcb_get_file_descriptor(C); }

  // Handles what came in; true once the window is there.
  bool Check() {
    while (xcb_generic_event_t* e = xcb_poll_for_event(C)) {
      const std::uint8_t type = e->response_type & 0x7F;
      if (type == XCB_MAP_NOTIFY) {
        const xcb_window_t w = reinterpret_cast<xcb_map_notify_event_t*>(e)->window;
        Mapped.insert(w);
        // The name may come after the map: follow its properties from now on.
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(C, w, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(C);
        if (Named(w)) Found = true;
      } else if (type == XCB_PROPERTY_NOTIFY) {
        const xcb_window_t w = reinterpret_cast<xcb_property_notify_event_t*>(e)->window;
        if (Mapped.count(w) && Named(w)) Found = true;
      }
      std::free(e);
    }
    return Found;
  }

private:
  xcb_atom_t Atom(const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(C, xcb_intern_atom(C, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(r);
    return a;
  }
  bool Named(xcb_window_t w) {
    for (xcb_atom_t property : {NetWmName, static_cast<xcb_atom_t>(XCB_ATOM_WM_NAME)}) {
      xcb_get_property_reply_t* r =
          xcb_get_property_reply(C, xcb_get_property(C, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
      if (!r) continue;
      const std::string name(static_cast<const char*>(xcb_get_property_value(r)),
                             static_cast<std::size_t>(xcb_get_property_value_length(r)));
      std::free(r);
      if (name.find(Title) != std::string::npos) return true;
    }
    return false;
  }

  std::string Title;
  xcb_connection_t* C = nullptr;
  xcb_window_t Root = 0;
  xcb_atom_t NetWmName = XCB_ATOM_NONE;
  std::set<xcb_window_t> Mapped;
  bool Found = false;
};
#endif

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: startup_probe [--trace FILE] [--window TITLE] [--quiet-ms MS] [--timeout-ms MS] "
               "[--log FILE] -- PROGRAM [ARGS...]\n");
  std::exit(2);
}

std::string Figure(const std::optional<double>& v, const char* format = "%.1f") {
  if (!v) return "-";
  char buf[64];
  std::snprintf(buf, sizeof buf, format, *v);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  std::string trace, title, log = "/dev/null";
  int quietMs = 300, timeoutMs = 20000;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (i + 1 >= argc) Usage();
    if (a == "--trace") trace = argv[++i];
    else if (a == "--window") title = argv[++i];
    else if (a == "--quiet-ms") quietMs = std::max(20, std::atoi(argv[++i]));
    else if (a == "--timeout-ms") timeoutMs = std::max(100, std::atoi(argv[++i]));
    else if (a == "--log") log = argv[++i];
    else Usage();
  }
  if (i >= argc) Usage();

#ifdef HAVE_XCB
  std::optional<WindowWatch> window;
  if (!title.empty()) window.emplace(title);
#else
  if (!title.empty()) {
    std::fprintf(stderr, "startup_probe: built without xcb, --window is not available\n");
    return 2;
  }
#endif

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  const Clock::time_point t0 = Clock::now();
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[i], &actions, nullptr, argv + i, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    std::fprintf(stderr, "startup_probe: cannot start %s: %s\n", argv[i], std::strerror(rc));
    return 1;
  }

  std::optional<double> traceMs, windowMs, settledMs, cpuMs;
  // (time, CPU ns) samples of the last quiet stretch.
  std::deque<std::pair<Clock::time_point, std::uint64_t>> samples;
  const std::uint64_t quietNs = static_cast<std::uint64_t>(quietMs) * 10'000;  // 1 % of the stretch
  const Clock::time_point deadline = t0 + milliseconds(timeoutMs);
  bool exited = false;
  int status = 0;
  while (Clock::now() < deadline) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      exited = true;
      break;
    }
#ifdef HAVE_XCB
    if (window) {
      pollfd p{window->Fd(), POLLIN, 0};
      poll(&p, 1, 2);
      if (!windowMs && window->Check()) windowMs = Ms(Clock::now() - t0);
    } else {
      std::this_thread::sleep_for(milliseconds(2));
    }
#else
    std::this_thread::sleep_for(milliseconds(2));
#endif
    const Clock::time_point now = Clock::now();
    if (!trace.empty() && !traceMs && HasFirstLine(trace)) traceMs = Ms(now - t0);
    if (!settledMs) {
      const std::uint64_t cpu = CpuNs(pid);
      samples.emplace_back(now, cpu);
      while (samples.size() > 1 && now - samples[1].first >= milliseconds(quietMs)) samples.pop_front();
      if (now - samples.front().first >= milliseconds(quietMs) && cpu - samples.front().second < quietNs) {
        settledMs = Ms(samples.front().first - t0);
        cpuMs = static_cast<double>(samples.front().second) / 1e6;
      }
    }
    const bool markersIn = (trace.empty() || traceMs) && (title.empty() || windowMs);
    if (settledMs && markersIn) break;
  }

  long hwm = -1;
  if (!exited) {
    hwm = StatusKb(pid, "VmHWM");
    kill(pid, SIGTERM);
    const Clock::time_point killAt = Clock::now() + std::chrono::seconds(3);
    while (waitpid(pid, &status, WNOHANG) != pid) {
      if (Clock::now() >= killAt) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(milliseconds(5));
    }
  }
  std::printf("trace_ms=%s window_ms=%s settled_ms=%s cpu_ms=%s hwm_kb=%s%s\n", Figure(traceMs).c_str(),
              Figure(windowMs).c_str(), Figure(settledMs).c_str(), Figure(cpuMs).c_str(),
              hwm >= 0 ? std::to_string(hwm).c_str() : "-", exited ? " exited_early=1" : "");
  return exited ? 1 : 0;
}
