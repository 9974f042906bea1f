#pragma once
// Start-up: the main window (which opens the port and greets the camera); the three side
// windows are made hidden when they are first needed (shown, or written into).

#include <memory>

#include "windows/TrafficWindow.h"
#include "windows/ByteListWindow.h"
#include "windows/AboutWindow.h"
#include "shell/MainWindow.h"
#include "ui/LazyWindow.h"

struct Windows {
  std::unique_ptr<TForm1> Form1;
  LazyWindow<TForm2> Form2;
  LazyWindow<TForm3> Form3;
  LazyWindow<TForm4> Form4;

  Windows() = default;
  Windows(Windows&&) = default;
  Windows& operator=(Windows&& other) noexcept;
  ~Windows() { Reset(); }

private:
  void Reset();  // side windows go before the main window that points to them
};

Windows CreateWindows();
