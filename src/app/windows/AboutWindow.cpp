#include "windows/AboutWindow.h"

#include <QLabel>
#include <QPushButton>

#include "ui/WindowPlacement.h"

namespace {

// The labels keep their designed boxes; a face wider than the one they were drawn for steps
// down from 15 pixels until the text fits.
void FitText(QLabel* label, int pixelSize) {
  QFont font = label->font();
  for (; pixelSize > 8; --pixelSize) {
    font.setPixelSize(pixelSize);
    if (QFontMetrics(font).horizontalAdvance(label->text()) <= label->width()) break;
  }
  label->setFont(font);
}

}  // namespace

TForm4::TForm4(QWidget* parent) : QDialog(parent) {
  setObjectName("Form4");
  setWindowTitle("About");
  setModal(true);
  PlaceWindow(this, 287, 240, 370, 117);
  setFixedSize(size());

  Label3 = new QLabel("Orvane Software", this);
  Label3->setObjectName("Label3");
  Label3->setGeometry(52, 20, 140, 16);
  FitText(Label3, 15);
  Label1 = new QLabel("Version 1.2", this);
  Label1->setObjectName("Label1");
  Label1->setGeometry(246, 20, 66, 16);
  FitText(Label1, 15);
  OK = new QPushButton("OK", this);
  OK->setObjectName("OK");
  OK->setGeometry(246, 51, 65, 20);
  OK->setDefault(true);
  OK->setFocus();
  connect(OK, &QPushButton::clicked, this, &QDialog::accept);
}
