// The eight setting pages, built from the settings table: each setting on the page its row
// names, from top to bottom in the table's order, with the table's captions, items, columns,
// ranges and start values; then the enabled states the camera's defaults give.
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <optional>
#include <set>
#include <utility>
#include <vector>
#include <stdexcept>

#include "protocol/Settings.h"
#include "shell/MainWindow.h"
#include "ui/ClickGroupBox.h"
#include "ui/Icons.h"
#include "ui/PageControl.h"
#include "ui/RadioGroup.h"
#include "ui/TrackBar.h"

namespace {

QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Group captions are bold, what is inside them is not.
void BoldCaption(QGroupBox* group) {
  QFont plain = group->font();
  plain.setBold(false);  // set explicitly, or the children would inherit the bold
  QFont bold = plain;
  bold.setBold(true);
  group->setFont(bold);
  for (QWidget* child : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->setFont(plain);
}

QVBoxLayout* PageLayout(QWidget* page) {
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->setSpacing(6);
  return layout;
}

QLabel* Plain(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(text);
  return label;
}

TrackBar* Bar(const settings::Setting& s, QWidget* parent) {
  auto* bar = new TrackBar(0, s.Maximum, s.Start, parent);
  bar->setObjectName(Text(s.Control));
  bar->setAccessibleName(Text(s.Caption));
  bar->SetCaption(Text(s.Caption));
  return bar;
}

// The bar's value beside it, numbered as the status bar and the lists number it; wide enough
// for the largest, so that the bar does not move as the number grows.
QLabel* ValueBeside(const settings::Setting& s, TrackBar* bar) {
  const auto text = [&s](int position) { return Text(settings::ValueText(s, settings::ValueOfPosition(s, position))); };
  auto* label = new QLabel(text(bar->Position()), bar->parentWidget());
  label->setObjectName(bar->objectName() + "Value");
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label->setMinimumWidth(label->fontMetrics().horizontalAdvance(text(bar->maximum())) + 2);
  // A label's text does not reach screen readers on Linux, its name does: the number goes
  // into the name too ("Chroma value: 12"), as the status bar's fields do.
  const QString name = Text(s.Caption) + " value: ";
  label->setAccessibleName(name + label->text());
  QObject::connect(bar, &QSlider::valueChanged, label, [label, text, name](int position) {
    label->setText(text(position));
    label->setAccessibleName(name + label->text());
  });
  return label;
}

// Builds one page's controls into its layout.
class PageBuilder {
public:
  PageBuilder(std::string_view name, QVBoxLayout* layout, QStyle* style)
      : PageName(name), Layout(layout), Style(style) {}

  std::string_view Name() const { return PageName; }

  void Add(const settings::Setting& s) {
    if (s.Type != settings::Kind::Level || s.Group != BarGroupName) EndBarGroup();
    switch (s.Type) {
      case settings::Kind::Choice: AddChoice(s); break;
      case settings::Kind::Level: AddBar(s); break;
      case settings::Kind::Phase: AddPhase(s); break;
      case settings::Kind::Action: AddButton(s); break;
    }
  }

  void End() {
    EndBarGroup();
    Layout->addStretch();
  }

private:
  QWidget* Page() const { return Layout->parentWidget(); }

  QGroupBox* Group(const settings::Setting& s) {
    // Such a group reports clicks on itself; the backlight level's is the one with a handler.
    auto* group = new ClickGroupBox(Text(s.GroupCaption), Page());
    group->setObjectName(Text(s.Group));
    Layout->addWidget(group);
    return group;
  }

  void AddChoice(const settings::Setting& s) {
    QStringList items;
    for (std::string_view item : s.Items) items << Text(item);
    auto* group = new RadioGroup(Text(s.Caption), items, s.Columns, Page());
    group->setObjectName(Text(s.Control));
    group->SetItemIndex(s.Start);
    BoldCaption(group);
    Layout->addWidget(group);
  }

  // Bars of one group share one "Low" / "High" pair under them; a bar in a shared group has
  // its caption as a row label.
  void AddBar(const settings::Setting& s) {
    if (BarGroup == nullptr) {
      BarGroup = Group(s);
      BarGroupName = s.Group;
    }
    Rows.push_back({&s, Bar(s, BarGroup)});
  }

  void EndBarGroup() {
    if (BarGroup == nullptr) return;
    auto* grid = new QGridLayout(BarGroup);
    grid->setContentsMargins(8, 4, 8, 4);
    grid->setVerticalSpacing(2);
    int row = 0;
    for (const auto& [s, bar] : Rows) {
      if (s->Caption != s->GroupCaption) {
        QLabel* rowLabel = Plain(Text(s->Caption), BarGroup);
        rowLabel->setBuddy(bar);
        grid->addWidget(rowLabel, row, 0);
      }
      grid->addWidget(bar, row, 1);
      grid->addWidget(ValueBeside(*s, bar), row++, 2);
    }
    auto* ends = new QHBoxLayout;
    ends->addWidget(Plain("Low", BarGroup));
    ends->addStretch();
    ends->addWidget(Plain("High", BarGroup));
    grid->addLayout(ends, row, 1);
    BoldCaption(BarGroup);
    BarGroup = nullptr;
    BarGroupName = {};
    Rows.clear();
  }

  // The phase is typed into a box beside its range and sent by OK; its bar mirrors the box.
  void AddPhase(const settings::Setting& s) {
    QGroupBox* group = Group(s);
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(8, 4, 8, 6);
    auto* edit = new QLineEdit("000", group);
    edit->setObjectName("Edit1");
    edit->setFixedWidth(50);
    const QString range = QString("0 ~ %1").arg(s.Maximum);
    edit->setAccessibleName(Text(s.Caption));
    edit->setAccessibleDescription(range);
    QLabel* rangeLabel = Plain(range, group);
    rangeLabel->setBuddy(edit);
    auto* ok = new QPushButton(icons::Tick(), "OK", group);
    ok->setObjectName("BitBtn7");
    auto* entry = new QHBoxLayout;
    entry->addWidget(edit);
    entry->addWidget(rangeLabel);
    entry->addStretch();
    entry->addWidget(ok);
    grid->addLayout(entry, 0, 0, 1, 3);
    TrackBar* bar = Bar(s, group);
    bar->setAccessibleName(Text(s.Caption) + " track bar");
    bar->setPageStep(2);
    grid->addWidget(Plain("Low", group), 1, 0);
    grid->addWidget(bar, 1, 1);
    grid->addWidget(Plain("High", group), 1, 2);
    BoldCaption(group);
  }

  void AddButton(const settings::Setting& s) {
    QGroupBox* group = Group(s);
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(8, 4, 8, 6);
    auto* button = new QPushButton(Text(s.Caption), group);
    button->setObjectName(Text(s.Control));
    row->addWidget(button);
    row->addStretch();
    BoldCaption(group);
  }

  std::string_view PageName;
  QVBoxLayout* Layout;
  QStyle* Style;
  QGroupBox* BarGroup = nullptr;
  std::string_view BarGroupName;
  std::vector<std::pair<const settings::Setting*, TrackBar*>> Rows;
};

}  // namespace

void TForm1::BuildSettingPages() {
  // The table runs page by page, each page's settings together.
  std::optional<PageBuilder> builder;
  std::set<std::string_view> done;
  for (const settings::Setting& s : settings::All()) {
    if (!builder || builder->Name() != s.Page) {
      if (builder) builder->End();
      if (!done.insert(s.Page).second) throw std::logic_error("page \"" + std::string(s.Page) + "\" split");
      int index = 0;
      while (index < PageControl1->count() && PageControl1->tabText(index) != Text(s.Page)) ++index;
      if (index == PageControl1->count()) throw std::logic_error("no page \"" + std::string(s.Page) + "\"");
      builder.emplace(s.Page, PageLayout(PageControl1->widget(index)), style());
    }
    builder->Add(s);
  }
  if (builder) builder->End();

  const auto find = [this]<class W>(W*& member, const char* name) {
    member = findChild<W*>(name);
    if (member == nullptr) throw std::logic_error(std::string("no control ") + name);
  };
  find(SYNC, "SYNC");
  find(GroupBox3, "GroupBox3");
  find(Edit1, "Edit1");
  find(TrackBar2, "TrackBar2");
  find(BitBtn7, "BitBtn7");
  find(SHUT, "SHUT");
  find(AES_M, "AES_M");
  find(TrackBar1, "TrackBar1");
  find(TrackBar4, "TrackBar4");
  find(BLC, "BLC");
  find(GroupBox6, "GroupBox6");
  find(TrackBar3, "TrackBar3");
  find(AGC, "AGC");
  find(GAMMA, "GAMMA");
  find(TrackBar5, "TrackBar5");
  find(TrackBar6, "TrackBar6");
  find(TrackBar7, "TrackBar7");
  find(TrackBar8, "TrackBar8");
  find(WB, "WB");
  find(ATW, "ATW");
  find(GroupBox10, "GroupBox10");
  find(TrackBar9, "TrackBar9");
  find(TrackBar10, "TrackBar10");
  find(PUSH, "PUSH");
  find(SET, "SET");
  find(DN, "DN");
  find(DN_L, "DN_L");
  find(CK, "CK");
  find(BURST, "BURST");

  // What the enabling rules give for the start items: "INT", not "AES", backlight "OFF",
  // white balance "ATW", day/night "Fuzzy".
  GroupBox3->setEnabled(false);
  TrackBar2->setEnabled(false);
  AES_M->setEnabled(false);
  TrackBar3->setEnabled(false);
  TrackBar9->setEnabled(false);
  TrackBar10->setEnabled(false);
  SET->setEnabled(false);
  BURST->setEnabled(false);
}
