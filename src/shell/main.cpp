// orvane: sets up a CCD camera over an RS-485 line.
#include <QApplication>
#include <QCommandLineParser>
#include <QFont>

#include <exception>

#include "comm/SerialPort.h"
#include "shell/Startup.h"
#include "ui/MessageBoxService.h"

// The order of the steps counts: devices, font and message service are all set before the windows
// are created.
int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Orvane");
  QApplication::setApplicationVersion(ORVANE_VERSION);

  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Sets up a CCD video camera over an RS-485 line.\n"
      "COM1 and COM2 stand for /dev/ttyS0 and /dev/ttyS1 unless a device is given.");
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption com1(QStringLiteral("com1"), "Device to use as COM1 (e.g. /dev/ttyUSB0).", "DEVICE");
  const QCommandLineOption com2(QStringLiteral("com2"), "Device to use as COM2.", "DEVICE");
  parser.addOption(com1);
  parser.addOption(com2);
  // Ends the program here for --help, --version or an unknown option.
  parser.process(app);
  // Has to be done before CreateWindows, since constructing the main window opens the port.
  if (parser.isSet(com1)) serial::Devices().Set(1, parser.value(com1).toStdString());
  if (parser.isSet(com2)) serial::Devices().Set(2, parser.value(com2).toStdString());

  // The windows are laid out for an 8-point face at 96 dots per inch.
  QFont font = QApplication::font();
  // 8 points at 96 dots per inch are 8 * 96 / 72 = 10.7 pixels, rounded to 11; a size in pixels
  // does not change with the screen's resolution.
  font.setPixelSize(11);
  QApplication::setFont(font);

  // Declared outside the try block so that it is still there for the catch below.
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
