// The camera ID box: the ID commands go to, shown in the box and the window title. A text
// typed into the box takes effect when the box is left, on Enter, or when a command is given
// while the box still holds it: no command goes to an ID other than the one on screen.
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QTimer>

#include <cctype>
#include <optional>
#include <stdexcept>
#include <string>

#include "protocol/CmdPacket.h"
#include "shell/MainWindow.h"
#include "ui/FocusExit.h"
#include "base/MessageService.h"

namespace {

constexpr const char* kIdRule = "Camera ID must be a whole number from 0 to 999.";

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Drops the mouse press now being delivered to a control of `window`. The focus leaves a
// box before the press that took it reaches the control pressed; when the box refused its
// text, that press must not go on to send a command (to the ID still in force). Gone at the
// next pass of the event loop whatever happens.
class DropPress final : public QObject {
public:
  explicit DropPress(QWidget* window) : QObject(window), Window(window) {
    qApp->installEventFilter(this);
    QTimer::singleShot(0, this, [this] { Finish(); });
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (Done || (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)) {
      return false;
    }
    if (!watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != Window) return false;
    Finish();
    return true;
  }

private:
  void Finish() {
    if (Done) return;
    Done = true;
    qApp->removeEventFilter(this);
    deleteLater();
  }

  QWidget* Window;
  bool Done = false;
};

}  // namespace

void TForm1::ID_NumExit(QObject* /*Sender*/) { ApplyTypedId(false); }

void TForm1::ID_NumLeft() {
  // The message box (modal in the program) has closed by now; the press comes next.
  if (!ApplyTypedId(false) && IdExit->Reason() == Qt::MouseFocusReason) new DropPress(this);
}

bool TForm1::TakeTypedId() { return !ID_Num->isModified() || ApplyTypedId(true); }

bool TForm1::ApplyTypedId(bool forCommand) {
  const std::string text = ID_Num->text().toStdString();
  std::optional<int> id;
  bool outOfRange = false;
  std::string notANumber;
  try {
    id = CameraIdFromText(text);
    outOfRange = !id;
  } catch (const std::invalid_argument&) {
    notANumber = Trimmed(text).empty() ? "the box is empty" : "'" + text + "' is not a whole number";
  }
  ID_Num->setModified(false);
  if (id) {
    // The box keeps the text as typed ("000", " 7 ").
    SetCameraId(CmdPacket, *id);
    ShowCamera();
    return true;
  }
  // The box never shows an ID other than the one in force.
  ID_Num->setText(QString::number(CameraId(CmdPacket)));
  std::string message = kIdRule;
  if (forCommand) {
    message += "\nNothing was sent: " + (outOfRange ? Trimmed(text) + " is out of range" : notANumber) + ".";
  } else if (!outOfRange) {
    notANumber[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(notANumber[0])));
    message += "\n" + notANumber + ".";
  }
  Messages().ShowMessage(message);
  return false;
}

void TForm1::ShowCamera() {
  setWindowTitle(QString("Orvane \u2014 camera %1").arg(CameraId(CmdPacket)));
  ShowCameraInUse();
}
