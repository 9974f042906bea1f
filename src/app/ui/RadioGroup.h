#pragma once
// A captioned group of radio buttons with an item index (-1 = none; an index beyond the last
// item selects the last item). Click is emitted on every change of the selected item, by the
// user or by code; not when the selected item is picked again and not when code clears the
// selection.

#include <QButtonGroup>
#include <QGroupBox>
#include <QStringList>

class QGridLayout;
class QRadioButton;

class RadioGroup : public QGroupBox {
  Q_OBJECT

public:
  RadioGroup(const QString& caption, const QStringList& items, int columns, QWidget* parent);

  int ItemIndex() const { return Current; }
  void SetItemIndex(int index);
  int Count() const { return static_cast<int>(Buttons.buttons().size()); }
  QRadioButton* Item(int index) const;

signals:
  void Click();

private:
  void Toggled(int id, bool checked);
  void FixTabStop();

  QButtonGroup Buttons;
  int Current = -1;
};
