// orvane-cli: the camera from the command line. Qt Core only: it needs no window system.
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>

#include <clocale>
#include <iostream>

#include "cli/Cli.h"
#include "cli/Session.h"

int main(int argc, char* argv[]) {
  // Started with standard output closed (">&-"): the next file opened, the serial port among
  // them, would get its number and receive the results. Hold the number with /dev/null, and
  // say that standard output cannot be written.
  bool outClosed = false;
  if (fcntl(STDOUT_FILENO, F_GETFD) == -1) {
    const int fd = open("/dev/null", O_WRONLY);
    outClosed = fd == STDOUT_FILENO;
    if (fd >= 0 && fd != STDOUT_FILENO) close(fd);
  }
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("orvane-cli");
  QCoreApplication::setApplicationVersion(ORVANE_VERSION);
  // Qt takes the user's locale; numbers in the output stay as scripts read them.
  std::setlocale(LC_NUMERIC, "C");
  cli::InstallStopHandlers();
  return cli::Run(argc, argv, cli::Io{std::cout, std::cerr, isatty(STDERR_FILENO) == 1, outClosed});
}
