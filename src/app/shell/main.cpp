// orvane: sets up a CCD camera over an RS-485 line.
#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

#include <exception>

#include "comm/PortKinds.h"
#include "comm/SerialPort.h"
#include "discovery/PortSettings.h"
#include "shell/AppIcon.h"
#include "shell/Startup.h"
#include "ui/MessageBoxService.h"
#include "ui/WindowPlacement.h"

namespace {

// Whether the command line asks only for help or the version, in words the parser knows.
// Those are answered without a window system: QApplication cannot start without a display
// (over SSH, in a script). A word the parser does not know may be one of Qt's own
// options (-platform ...), which only QApplication takes, so that line goes on as usual.
bool AsksOnlyForText(QCommandLineParser& parser, const QCommandLineOption& help,
                     const QCommandLineOption& version, int argc, char* argv[]) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  return parser.parse(arguments) &&
         (parser.isSet(help) || parser.isSet(QStringLiteral("help-all")) || parser.isSet(version));
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication::setApplicationName("Orvane");
  QCoreApplication::setApplicationVersion(ORVANE_VERSION);

  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Sets up a CCD video camera over an RS-485 line.\n"
      "COM1 and COM2 stand for /dev/ttyS0 and /dev/ttyS1 unless a device is given.");
  const QCommandLineOption help = parser.addHelpOption();
  const QCommandLineOption version = parser.addVersionOption();
  const QCommandLineOption com1(QStringLiteral("com1"),
                                QString::fromStdString("Device to use as COM1 (e.g. /dev/ttyUSB0, or a serial device server: " +
                                                       serial::AddressForms(", ") + ")."),
                                "DEVICE");
  const QCommandLineOption com2(QStringLiteral("com2"), "Device to use as COM2.", "DEVICE");
  parser.addOption(com1);
  parser.addOption(com2);

  if (AsksOnlyForText(parser, help, version, argc, argv)) {
    QCoreApplication text(argc, argv);
    parser.process(text);  // prints the answer and exits
    return 0;
  }

  // The menu bar stays in the window, as designed; asking the desktop over D-Bus for a
  // global menu bar would also cost the start-up several milliseconds.
  QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
  QApplication app(argc, argv);
  UseAppIcon();
  parser.process(app);
  if (parser.isSet(com1)) serial::Devices().Set(1, parser.value(com1).toStdString());
  if (parser.isSet(com2)) serial::Devices().Set(2, parser.value(com2).toStdString());
  // Devices chosen under Tools > Serial Ports in an earlier run; the command line wins.
  discovery::ApplyStoredAssignment(parser.isSet(com1), parser.isSet(com2));
  serial::OpenFailureHint() = discovery::WhereToChange;

  UseDesignFont();

  MessageBoxService boxes;
  SetMessageService(&boxes);
  try {
    Windows windows = CreateWindows();
    windows.Form1->show();
    return QApplication::exec();
  } catch (const std::exception& e) {
    boxes.ShowError(e.what());
    return 0;
  }
}
