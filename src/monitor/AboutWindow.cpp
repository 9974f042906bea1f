/*
 * Builds a small fixed-size modal box with two labels and an OK button that closes it.
 */
#include "monitor/AboutWindow.h"

#include <QLabel>
#include <QPushButton>

#include "ui/WindowPlacement.h"

TForm4::TForm4(QWidget* parent) : QDialog(parent) {
  setObjectName("Form4");
  setWindowTitle("About");
  setModal(true);
  PlaceWindow(this, 287, 240, 370, 117);
  // Locks the size the window has at this moment, so it has to come after PlaceWindow.
  setFixedSize(size());

  QFont big = font();
  big.setPixelSize(15);
  Label3 = new QLabel("Orvane Software", this);
  Label3->setObjectName("Label3");
  Label3->setFont(big);
  Label3->setGeometry(52, 20, 140, 16);
  Label1 = new QLabel("Version 1.2", this);
  Label1->setObjectName("Label1");
  Label1->setFont(big);
  Label1->setGeometry(246, 20, 66, 16);
  OK = new QPushButton("OK", this);
  OK->setObjectName("OK");
  OK->setGeometry(246, 51, 65, 20);
  // Enter presses OK, even before the user has clicked anything.
  OK->setDefault(true);
  OK->setFocus();
  connect(OK, &QPushButton::clicked, this, &QDialog::accept);
}
