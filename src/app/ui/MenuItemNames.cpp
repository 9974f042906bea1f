/*
 * Gives menu items whose captions carry outer blanks an accessible interface that reports the
 * trimmed caption as their name. Once the factory is installed, Qt calls it when an object's
 * interface is asked for; it answers for a padded action in a menu or menu bar and returns null
 * otherwise, which leaves the item to Qt's own interface. The interface stores no caption or
 * state: it reads the action and its owner on each call, so later changes to them show at once.
 */
#include "ui/MenuItemNames.h"

#include <QAccessible>
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStyle>
#include <QWindow>

namespace {

// A caption of nothing but blanks counts as padded too, and its name then comes out empty.
bool Padded(const QString& caption) { return !caption.isEmpty() && caption != caption.trimmed(); }

class PaddedMenuItem final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
  PaddedMenuItem(QWidget* owner, QAction* action) : Owner(owner), Action(action) {}

  bool isValid() const override { return Owner && Action; }
  QObject* object() const override { return Action; }
  QWindow* window() const override { return Owner ? Owner->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(Owner); }
  QAccessibleInterface* child(int index) const override {
    // The submenu, if there is one, is the item's single child, at index 0.
    return index == 0 && Action && Action->menu() ? QAccessible::queryAccessibleInterface(Action->menu()) : nullptr;
  }
  int childCount() const override { return Action && Action->menu() ? 1 : 0; }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child != nullptr && Action && child->object() == Action->menu() ? 0 : -1;
  }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }

  QString text(QAccessible::Text t) const override {
    if (!Action) return {};
    switch (t) {
      case QAccessible::Name: return CaptionName(Action->text());
      case QAccessible::Accelerator: return Action->shortcut().toString(QKeySequence::NativeText);
      default: return {};
    }
  }
  void setText(QAccessible::Text, const QString&) override {}

  QRect rect() const override {
    QRect r;
    if (auto* menu = qobject_cast<QMenu*>(Owner)) r = menu->actionGeometry(Action);
    if (auto* bar = qobject_cast<QMenuBar*>(Owner)) r = bar->actionGeometry(Action);
    // A valid r implies a live Owner, since only a successful cast fills it; the geometry is in
    // the owner's coordinates, while accessibility wants screen ones.
    return r.isValid() ? QRect(Owner->mapToGlobal(r.topLeft()), r.size()) : QRect();
  }
  QAccessible::Role role() const override {
    return Action && Action->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
  }
  QAccessible::State state() const override {
    QAccessible::State s;
    // Past this check both pointers are set, so a null active action below can't match Action.
    if (!isValid()) return s;
    if (!Owner->isVisible() || !Action->isVisible()) s.invisible = true;
    QAction* active = nullptr;
    if (auto* menu = qobject_cast<QMenu*>(Owner)) active = menu->activeAction();
    if (auto* bar = qobject_cast<QMenuBar*>(Owner)) active = bar->activeAction();
    if (active == Action) s.focused = true;
    if (Owner->style()->styleHint(QStyle::SH_Menu_MouseTracking)) s.hotTracked = true;
    if (Action->isSeparator() || !Action->isEnabled()) s.disabled = true;
    s.checkable = Action->isCheckable();
    s.checked = Action->isChecked();
    s.hasPopup = Action->menu() != nullptr;
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType t) override {
    // Qt reaches actionNames and doAction only through this answer.
    return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }

  QStringList actionNames() const override {
    if (!Action || Action->isSeparator() || !Action->isEnabled()) return {};
    return {Action->menu() ? showMenuAction() : pressAction()};
  }
  void doAction(const QString& name) override {
    // Checked again here, as the action may have been disabled since its names were read.
    if (!Action || !Action->isEnabled()) return;
    if (name == pressAction()) Action->trigger();
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
  // Guarded pointers: a client may still hold the interface after the menu or action is deleted,
  // and they then read as null.
  QPointer<QWidget> Owner;
  QPointer<QAction> Action;
};

QAccessibleInterface* PaddedItemFactory(const QString& className, QObject* object) {
  if (className != QLatin1String("QAction")) return nullptr;
  auto* action = qobject_cast<QAction*>(object);
  if (action == nullptr || !Padded(action->text())) return nullptr;
  // The menu (or bar) it is an item of: Qt asks for an item's interface from there.
  for (QObject* o : action->associatedObjects()) {
    if (qobject_cast<QMenu*>(o) != nullptr || qobject_cast<QMenuBar*>(o) != nullptr) {
      // Qt's accessibility cache owns the returned object. An action placed in several menus is
      // tied to the first one found.
      return new PaddedMenuItem(static_cast<QWidget*>(o), action);
    }
  }
  return nullptr;
}

}  // namespace

QString CaptionName(const QString& caption) {
  QString name;
  for (int i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&') {
      // "Save && E&xit  " gives "Save & Exit": the pair yields one '&' and skips its second half,
      // the single mark is dropped. The bound check covers a caption ending in '&'.
      if (i + 1 < caption.size() && caption[i + 1] == '&') {
        name += '&';
        ++i;
      }
      continue;
    }
    name += caption[i];
  }
  // Trimmed last, so blanks that followed a dropped mark go too.
  return name.trimmed();
}

void NameMenuItemsWithoutPadding() {
  // The initialiser of a local static runs on the first call only, so repeated calls add no second
  // factory.
  static const bool installed = [] {
    QAccessible::installFactory(PaddedItemFactory);
    return true;
  }();
  static_cast<void>(installed);
}
