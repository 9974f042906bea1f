#include "cli/Platform.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <QProcess>

#include <csignal>
#include <cstdio>

#include "cli/Session.h"

namespace cli {

namespace {

// The console's Ctrl+C and Ctrl+Break, and its window closing, as the stop signals they are
// on other systems (SIGINT, SIGTERM). The second one is left to the system, which ends the
// process.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (StopSignal() != 0) return FALSE;
  switch (event) {
    case CTRL_C_EVENT: RequestStop(SIGINT); return TRUE;
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT: RequestStop(SIGTERM); return TRUE;
    default: return FALSE;
  }
}

}  // namespace

void InstallStopHandlers() { ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

bool PrepareStandardStreams() {
  // Text mode would write CR LF for each LF (a .dat file written to standard output would
  // then be refused when read back) and drop CRs read in.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  // A file opened later never takes a closed standard output's place here: handles are not
  // numbered like descriptors.
  return _get_osfhandle(_fileno(stdout)) == -1 || _fileno(stdout) < 0;
}

bool ErrorsToTerminal() { return _isatty(_fileno(stderr)) != 0; }

// Windows has no process groups to end as one; the hook itself is ended.
void PrepareHookProcess(QProcess& /*process*/) {}

void EndHookProcess(QProcess& process) {
  process.kill();
  process.waitForFinished(1000);
}

}  // namespace cli
