// orvane-cli: the camera from the command line. Qt Core only: it needs no window system.
#include <unistd.h>

#include <QCoreApplication>

#include <clocale>
#include <iostream>

#include "cli/Cli.h"
#include "cli/Session.h"

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("orvane-cli");
  QCoreApplication::setApplicationVersion(ORVANE_VERSION);
  // Qt takes the user's locale; numbers in the output stay as scripts read them.
  std::setlocale(LC_NUMERIC, "C");
  cli::InstallStopHandlers();
  return cli::Run(argc, argv, cli::Io{std::cout, std::cerr, isatty(STDERR_FILENO) == 1});
}
