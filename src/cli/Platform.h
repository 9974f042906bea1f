#pragma once
// What orvane-cli needs of the system beside the serial layer, one file per platform
// (posix/PlatformPosix.cpp, win32/PlatformWin32.cpp), chosen by the build.

class QProcess;

namespace cli {

// Also defined there: InstallStopHandlers (Session.h).

// Prepares the standard streams before anything is read or written: bytes pass as they are
// (no line ends rewritten), and a standard output closed at start (">&-") cannot be taken
// over by the next file opened. True when standard output was closed.
bool PrepareStandardStreams();

// Whether standard error is a terminal (messages are then shaped for a person).
bool ErrorsToTerminal();

// A hook's process (Monitoring.h): started as the leader of a process group of its own, with
// the default action for a broken pipe (this program ignores it); ended with everything it
// started, so that a hook that hangs leaves nothing behind holding our standard error.
void PrepareHookProcess(QProcess& process);
void EndHookProcess(QProcess& process);

// The signal a broken pipe stops a program with where the system has one: the status a
// reader's going away gives is 128 plus this, on every platform alike.
inline constexpr int kBrokenPipeSignal = 13;

}  // namespace cli
