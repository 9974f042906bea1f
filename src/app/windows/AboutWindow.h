#pragma once
// "About": the application's name and version, shown modally.
#include <QDialog>

class QLabel;
class QPushButton;

class TForm4 : public QDialog {
  Q_OBJECT

public:
  explicit TForm4(QWidget* parent = nullptr);

  QLabel* Label3;
  QLabel* Label1;
  QPushButton* OK;
};
