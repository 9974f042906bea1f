// orvane-cli: the camera from the command line. Qt Core only: it needs no window system.
#include <QCoreApplication>

#include <clocale>
#include <iostream>

#include "cli/Cli.h"
#include "cli/Platform.h"
#include "cli/Session.h"

int main(int argc, char* argv[]) {
  // Before any file is opened: a closed standard output must not be taken over by the
  // serial port; and bytes pass as they are. Then say that standard output cannot be written.
  const bool outClosed = cli::PrepareStandardStreams();
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("orvane-cli");
  QCoreApplication::setApplicationVersion(ORVANE_VERSION);
  // Qt takes the user's locale; numbers in the output stay as scripts read them.
  std::setlocale(LC_NUMERIC, "C");
  cli::InstallStopHandlers();
  return cli::Run(argc, argv, cli::Io{std::cout, std::cerr, cli::ErrorsToTerminal(), outClosed});
}
