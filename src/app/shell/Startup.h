#pragma once
// Start-up: the main window (which opens the port and greets the camera), then the three
// side windows, hidden, in this order.

#include <memory>

#include "windows/TrafficWindow.h"
#include "windows/ByteListWindow.h"
#include "windows/AboutWindow.h"
#include "shell/MainWindow.h"

struct Windows {
  std::unique_ptr<TForm1> Form1;
  std::unique_ptr<TForm2> Form2;
  std::unique_ptr<TForm3> Form3;
  std::unique_ptr<TForm4> Form4;

  Windows() = default;
  Windows(Windows&&) = default;
  Windows& operator=(Windows&& other) noexcept;
  ~Windows() { Reset(); }

private:
  void Reset();  // side windows go before the main window that points to them
};

Windows CreateWindows();
