#include "ui/RadioGroup.h"

#include <QGridLayout>
#include <QRadioButton>

RadioGroup::RadioGroup(const QString& caption, const QStringList& items, int columns, QWidget* parent)
    : QGroupBox(caption, parent) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(8, 2, 4, 2);
  grid->setHorizontalSpacing(4);
  grid->setVerticalSpacing(0);
  // Items run down the first column, then the next, like the classic radio group.
  const int perColumn = (static_cast<int>(items.size()) + columns - 1) / columns;
  for (int i = 0; i < items.size(); ++i) {
    auto* button = new QRadioButton(items[i], this);
    button->setObjectName(items[i]);
    Buttons.addButton(button, i);
    grid->addWidget(button, i % perColumn, i / perColumn);
  }
  connect(&Buttons, &QButtonGroup::idToggled, this, &RadioGroup::Toggled);
  FixTabStop();
}

// Tab into the group lands on the selected item (the first when none is), not on whichever
// comes first, where Space would quietly change the choice; the arrow keys move among them.
void RadioGroup::FixTabStop() {
  QAbstractButton* stop = Buttons.checkedButton() ? Buttons.checkedButton() : Buttons.button(0);
  for (QAbstractButton* b : Buttons.buttons()) {
    b->setFocusPolicy(b == stop ? Qt::StrongFocus : Qt::FocusPolicy(Qt::StrongFocus & ~Qt::TabFocus));
  }
}

QRadioButton* RadioGroup::Item(int index) const {
  return qobject_cast<QRadioButton*>(Buttons.button(index));
}

void RadioGroup::SetItemIndex(int index) {
  // Beyond the last item means the last item; below 0 means none.
  if (index >= Count()) index = Count() - 1;
  if (index == Current) return;
  if (index < 0) {
    // Clearing the selection is silent.
    Buttons.setExclusive(false);
    if (QAbstractButton* checked = Buttons.checkedButton()) checked->setChecked(false);
    Buttons.setExclusive(true);
    Current = -1;
    FixTabStop();
    return;
  }
  Buttons.button(index)->setChecked(true);
}

void RadioGroup::Toggled(int id, bool checked) {
  if (!checked || id == Current) return;
  Current = id;
  FixTabStop();
  emit Click();
}
