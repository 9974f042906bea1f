#pragma once
// The benchmarks' start: the tool's windows with COM1 on a given device (a pty, the
// simulated camera). Says on stderr why when the port did not open.
#include <cstdio>
#include <string>

#include "RecordingMessages.h"
#include "comm/SerialPort.h"
#include "shell/Startup.h"

inline bool StartToolOn(const std::string& device, const RecordingMessages& boxes, Windows& windows) {
  serial::Devices().Set(1, device);
  windows = CreateWindows();
  if (windows.Form1->Comm1->PortOpen()) return true;
  std::fprintf(stderr, "the port did not open: %s\n", boxes.Shown.empty() ? "" : boxes.Shown[0].c_str());
  return false;
}
