#include "shell/Startup.h"

Windows& Windows::operator=(Windows&& other) noexcept {
  // Without this test a self-move would destroy its own windows in Reset; member-wise moves alone
  // would replace Form1 before the side windows.
  if (this != &other) {
    Reset();
    Form1 = std::move(other.Form1);
    Form2 = std::move(other.Form2);
    Form3 = std::move(other.Form3);
    Form4 = std::move(other.Form4);
  }
  return *this;
}

void Windows::Reset() {
  Form4.reset();
  Form3.reset();
  Form2.reset();
  Form1.reset();
}

Windows CreateWindows() {
  Windows w;
  w.Form1 = std::make_unique<TForm1>();
  w.Form1->Form2 = w.Form2;
  // The traffic window's capture is of the main window's line, from the window's making on.
  w.Form2.WhenMade([form1 = w.Form1.get()](TForm2& traffic) { traffic.Record(*form1->Comm1); });
  w.Form1->Form3 = w.Form3;
  w.Form1->Form4 = w.Form4;
  return w;
}
