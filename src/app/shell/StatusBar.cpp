#include "shell/StatusBar.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QResizeEvent>
#include <QTextLayout>

#include <algorithm>

#include "shell/StatusText.h"

namespace {

constexpr int kMargin = 3;
constexpr int kGap = 8;

// A field's name with its whole text ("Port state: open"), whatever part of it fits, and
// the text alone as the value. The name carries the text because the Linux accessibility
// bridge passes on names and descriptions, not the value of a static text.
class StatusFieldAccessible final : public QAccessibleWidget {
public:
  explicit StatusFieldAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::StaticText) {}

  QString text(QAccessible::Text t) const override {
    const auto* field = static_cast<const StatusField*>(widget());
    switch (t) {
      case QAccessible::Name:
        return field->Text().isEmpty() ? field->accessibleName()
                                       : field->accessibleName() + ": " + QString(field->Text()).replace('\n', ' ');
      case QAccessible::Value: return field->Text();
      default: return QAccessibleWidget::text(t);
    }
  }
};

QAccessibleInterface* FieldInterface(const QString& className, QObject* object) {
  // Qt asks with a class name, and the widget check makes the cast to QWidget valid. Null for
  // other classes leaves them to Qt's other factories.
  if (className == QLatin1String("StatusField") && object != nullptr && object->isWidgetType()) {
    return new StatusFieldAccessible(static_cast<QWidget*>(object));
  }
  return nullptr;
}

// The text broken into at most `lines` lines of `width`, the last one elided if more is left.
QString Fitted(const QString& text, const QFont& font, int width, int lines, Qt::TextElideMode elide) {
  const QFontMetrics metrics(font);
  // Only a single line uses the caller's elide mode; wrapped text is cut at its right end.
  if (lines <= 1 || width <= 0) return metrics.elidedText(text, elide, std::max(width, 0));
  QTextLayout layout(text, font);
  layout.beginLayout();
  QStringList out;
  for (int i = 0; i < lines; ++i) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    if (i + 1 == lines) {
      // Takes everything from this line's start, not just what the layout put on it: the elision
      // needs the overflow to know that text was left out.
      out << metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
    } else {
      // Drops the space at which the line broke, so that Fit can match the joined lines with the
      // whole text.
      out << text.mid(line.textStart(), line.textLength()).trimmed();
    }
  }
  layout.endLayout();
  return out.join('\n');
}

}  // namespace

StatusField::StatusField(const QString& name, int lines, Qt::TextElideMode elide, QWidget* parent)
    : QLabel(parent), Lines(lines), Elide(elide) {
  // A static local is initialised once, so the factory is installed once however many fields are
  // made.
  static const bool installed = [] {
    QAccessible::installFactory(FieldInterface);
    return true;
  }();
  (void)installed;
  setAccessibleName(name);
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setFixedHeight(lines * fontMetrics().lineSpacing());
}

void StatusField::SetText(const QString& text) {
  if (text == Full) return;
  Full = text;
  Fit();
  QAccessibleEvent named(this, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&named);
  QAccessibleValueChangeEvent changed(this, Full);
  QAccessible::updateAccessibility(&changed);
}

void StatusField::SetNote(const QString& note) {
  if (note == Note) return;
  Note = note;
  Fit();
}

int StatusField::NaturalWidth() const { return fontMetrics().horizontalAdvance(Full); }

void StatusField::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  Fit();
}

void StatusField::Fit() {
  const QString shown = Fitter ? Fitter(Full, fontMetrics(), width()) : Fitted(Full, font(), width(), Lines, Elide);
  setText(shown);
  const QString whole = QString(Full).replace('\n', ' ');
  const bool cut = QString(shown).replace('\n', ' ') != whole;
  if (Note.isEmpty()) {
    setToolTip(cut ? Full : QString());
  } else {
    setToolTip(Full + "\n" + Note);
  }
}

StatusBar::StatusBar(QWidget* parent) : QStatusBar(parent) {
  setObjectName("StatusBar1");
  setSizeGripEnabled(false);
  Fields = new QWidget(this);
  Fields->setObjectName("StatusFields");
  Port = new StatusField("Port", 1, Qt::ElideMiddle, Fields);
  Port->setObjectName("StatusPort");
  Port->Fitter = [](const QString& text, const QFontMetrics& metrics, int width) {
    return QString::fromStdString(status::FitPortText(text.toStdString(), width, [&metrics](const std::string& s) {
      return metrics.horizontalAdvance(QString::fromStdString(s));
    }));
  };
  Camera = new StatusField("Camera", 1, Qt::ElideRight, Fields);
  Camera->setObjectName("StatusCamera");
  PortState = new StatusField("Port state", 1, Qt::ElideRight, Fields);
  PortState->setObjectName("StatusPortState");
  Action = new StatusField("Last action", 2, Qt::ElideRight, Fields);
  Action->setObjectName("StatusAction");
  const int row = Port->height();
  Fields->setFixedHeight(kMargin + row + Action->height() + kMargin);
  Fields->installEventFilter(this);
  addPermanentWidget(Fields, 1);
}

void StatusBar::ShowPort(const QString& port, const QString& state, const QString& note, const QString& device) {
  Port->SetText(port);
  Port->SetNote(device);
  PortState->SetText(state);
  PortState->SetNote(note);
  Place();
}

void StatusBar::ShowCamera(const QString& text) {
  Camera->SetText(text);
  Place();
}

void StatusBar::ShowAction(const QString& text) { Action->SetText(text); }

bool StatusBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Fields && event->type() == QEvent::Resize) Place();
  return QStatusBar::eventFilter(watched, event);
}

void StatusBar::Place() {
  const int width = Fields->width() - 2 * kMargin;
  const int row = Port->height();
  const int stateWidth = std::min(PortState->NaturalWidth() + 2, width / 2);
  const int cameraWidth = std::min(Camera->NaturalWidth() + 2, std::max(width - stateWidth - 2 * kGap, 0) / 2);
  PortState->setGeometry(kMargin + width - stateWidth, kMargin, stateWidth, row);
  const int cameraLeft = kMargin + width - stateWidth - kGap - cameraWidth;
  Camera->setGeometry(cameraLeft, kMargin, cameraWidth, row);
  Port->setGeometry(kMargin, kMargin, std::max(cameraLeft - kGap - kMargin, 0), row);
  Action->setGeometry(kMargin, kMargin + row, width, Action->height());
}
