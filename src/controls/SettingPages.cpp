// The eight setting pages: their groups, choices and track bars, with the start values and
// enabled states the camera's defaults give.
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "shell/MainWindow.h"
#include "ui/ClickGroupBox.h"
#include "ui/PageControl.h"
#include "ui/RadioGroup.h"
#include "ui/TrackBar.h"

namespace {

// Group captions are bold, what is inside them is not.
void BoldCaption(QGroupBox* group) {
  // Starts from the group's own font, so family and size stay as they are and only the weight
  // differs.
  QFont plain = group->font();
  plain.setBold(false);  // set explicitly, or the children would inherit the bold
  QFont bold = plain;
  bold.setBold(true);
  group->setFont(bold);
  // Reaches only the direct children that exist at this moment, so it is called once a group is
  // filled. A child added later would take the bold from the group.
  for (QWidget* child : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->setFont(plain);
}

// The layout installs itself on the page, and the helpers below find the page again through
// layout->parentWidget(). A page therefore gets its layout here before any group is made for it.
QVBoxLayout* PageLayout(QWidget* page) {
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->setSpacing(6);
  return layout;
}

// `selected` counts from 0: 6 in the AGC list starts on "34 dB", 4 in the AES MAX list on "1/50k".
RadioGroup* Radio(QVBoxLayout* layout, const char* name, const QString& caption, const QStringList& items,
                  int columns, int selected) {
  auto* group = new RadioGroup(caption, items, columns, layout->parentWidget());
  group->setObjectName(name);
  group->SetItemIndex(selected);
  BoldCaption(group);
  layout->addWidget(group);
  return group;
}

// The lower end is fixed at 0 and `maximum` is itself a position, so a maximum of 8 gives nine
// positions with 4 in the middle.
TrackBar* Bar(QWidget* parent, const char* name, const QString& accessible, int maximum, int position) {
  auto* bar = new TrackBar(0, maximum, position, parent);
  bar->setObjectName(name);
  bar->setAccessibleName(accessible);
  return bar;
}

// The text doubles as the object name. "Low" and "High" thus occur in several groups, and a lookup
// by those names has to start from the group.
QLabel* Plain(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(text);
  return label;
}

// One or more labelled bars with one "Low" / "High" pair under them.
void BarRows(QGroupBox* group, const std::vector<std::pair<QString, TrackBar*>>& rows) {
  auto* grid = new QGridLayout(group);
  grid->setContentsMargins(8, 4, 8, 4);
  grid->setVerticalSpacing(2);
  int r = 0;
  for (const auto& [label, bar] : rows) {
    // An empty label leaves column 0 without a widget; single bars use this, as the group's
    // caption already names them.
    if (!label.isEmpty()) {
      QLabel* rowLabel = Plain(label, group);
      rowLabel->setBuddy(bar);
      grid->addWidget(rowLabel, r, 0);
    }
    // `r` moves on once per bar, so after the loop it is the row under the last one: the two
    // Aperture bars take rows 0 and 1, and the Low / High pair row 2, in the bars' column.
    grid->addWidget(bar, r++, 1);
  }
  auto* ends = new QHBoxLayout;
  ends->addWidget(Plain("Low", group));
  ends->addStretch();
  ends->addWidget(Plain("High", group));
  grid->addLayout(ends, r, 1);
  BoldCaption(group);
}

// Box needs a constructor taking caption and parent. The group comes back empty and without its
// bold caption; whoever fills it calls BoldCaption afterwards, directly or through BarRows.
template <class Box = QGroupBox>
Box* Group(QVBoxLayout* layout, const char* name, const QString& caption) {
  auto* group = new Box(caption, layout->parentWidget());
  group->setObjectName(name);
  layout->addWidget(group);
  return group;
}

}  // namespace

// Fills pages 1 to 8 of PageControl1, which must exist by then, and leaves page 0 alone. It can
// run only once per window, since a widget that has a layout refuses a second one. The widgets
// belong to their Qt parents, so the members kept here are not deleted by hand.
void TForm1::BuildSettingPages() {
  // Sync.
  QVBoxLayout* page = PageLayout(PageControl1->widget(1));
  SYNC = Radio(page, "SYNC", "Sync", {"INT", "Line Lock"}, 2, 0);
  GroupBox3 = Group(page, "GroupBox3", "V - Phase");
  {
    auto* grid = new QGridLayout(GroupBox3);
    grid->setContentsMargins(8, 4, 8, 6);
    Edit1 = new QLineEdit("000", GroupBox3);
    Edit1->setObjectName("Edit1");
    Edit1->setFixedWidth(50);
    Edit1->setAccessibleName("V - Phase");
    Edit1->setAccessibleDescription("0 ~ 280");
    QLabel* range = Plain("0 ~ 280", GroupBox3);
    range->setBuddy(Edit1);
    BitBtn7 = new QPushButton(style()->standardIcon(QStyle::SP_DialogApplyButton), "OK", GroupBox3);
    BitBtn7->setObjectName("BitBtn7");
    auto* entry = new QHBoxLayout;
    entry->addWidget(Edit1);
    entry->addWidget(range);
    entry->addStretch();
    entry->addWidget(BitBtn7);
    // Spans all three columns, so the entry row does not widen the "Low" column of the bar's row
    // below.
    grid->addLayout(entry, 0, 0, 1, 3);
    // The same limit as settings::kVPhaseMax. Positions above 255 need the second byte:
    // ToVPhaseBytes splits 280 into 24 and 1.
    TrackBar2 = Bar(GroupBox3, "TrackBar2", "V - Phase track bar", 280, 0);
    TrackBar2->setPageStep(2);
    grid->addWidget(Plain("Low", GroupBox3), 1, 0);
    grid->addWidget(TrackBar2, 1, 1);
    grid->addWidget(Plain("High", GroupBox3), 1, 2);
    BoldCaption(GroupBox3);
  }
  // Disabling the group greys everything in it. The bar is disabled on its own account as well, so
  // enabling the group later brings back Edit1 and BitBtn7, while TrackBar2 needs its own
  // setEnabled(true).
  GroupBox3->setEnabled(false);
  TrackBar2->setEnabled(false);
  // The stretch takes the height left over and keeps the groups at the top; each page ends with
  // one.
  page->addStretch();

  // Shutter.
  page = PageLayout(PageControl1->widget(2));
  SHUT = Radio(page, "SHUT", "Shutter",
               {"1/60 (1/50)", "1/100 (1/120)", "1/250", "1/500", "1/1k", "1/2k", "1/4k", "1/10k", "AES"}, 3, 0);
  AES_M = Radio(page, "AES_M", "AES MAX", {"1/2k", "1/5k", "1/10k", "1/20k", "1/50k", "1/100k"}, 3, 4);
  // The shutter starts on "1/60 (1/50)" and not on "AES", so this choice is shown with its start
  // value but cannot be changed yet.
  AES_M->setEnabled(false);
  page->addStretch();

  // Bright.
  page = PageLayout(PageControl1->widget(3));
  QGroupBox* day = Group(page, "GroupBox4", "Bright Level - Day");
  TrackBar1 = Bar(day, "TrackBar1", "Bright Level - Day", 18, 7);
  BarRows(day, {{QString(), TrackBar1}});
  QGroupBox* night = Group(page, "GroupBox5", "Bright Level - Night");
  // Same range as the day bar, but it starts at the upper end, where the day bar starts at 7.
  TrackBar4 = Bar(night, "TrackBar4", "Bright Level - Night", 18, 18);
  BarRows(night, {{QString(), TrackBar4}});
  page->addStretch();

  // BLC.
  page = PageLayout(PageControl1->widget(4));
  BLC = Radio(page, "BLC", "Backlight Windows ",
              {"OFF", "CENTER 1", "CENTER 2", "DOOR WAY 1", "DOOR WAY 2", "LOW HALF", "UP HALF"}, 2, 0);
  GroupBox6 = Group<ClickGroupBox>(page, "GroupBox6", "Backlight  Level");
  TrackBar3 = Bar(GroupBox6, "TrackBar3", "Backlight  Level", 8, 4);
  BarRows(GroupBox6, {{QString(), TrackBar3}});
  // Only the bar is disabled. The ClickGroupBox around it stays enabled and can still get mouse
  // events, which Qt withholds from a disabled widget.
  TrackBar3->setEnabled(false);
  page->addStretch();

  // Configure 1.
  page = PageLayout(PageControl1->widget(5));
  AGC = Radio(page, "AGC", "AGC",
              {"OFF", "18 dB", "22 dB", "26 dB", "30 dB", "32 dB", "34 dB", "36 dB", "SENS UP"}, 3, 6);
  GAMMA = Radio(page, "GAMMA", "Gamma", {"0.45", "0.8", "1"}, 3, 0);
  page->addStretch();

  // Configure 2.
  page = PageLayout(PageControl1->widget(6));
  QGroupBox* aperture = Group(page, "GroupBox7", "Aperture");
  TrackBar5 = Bar(aperture, "TrackBar5", "H-APT", 8, 4);
  TrackBar6 = Bar(aperture, "TrackBar6", "V-APT", 8, 4);
  BarRows(aperture, {{"H-APT", TrackBar5}, {"V-APT", TrackBar6}});
  QGroupBox* pedestal = Group(page, "GroupBox8", "Pedestal");
  TrackBar7 = Bar(pedestal, "TrackBar7", "Pedestal", 8, 4);
  BarRows(pedestal, {{QString(), TrackBar7}});
  QGroupBox* chroma = Group(page, "GroupBox9", "Chroma");
  TrackBar8 = Bar(chroma, "TrackBar8", "Chroma", 8, 4);
  BarRows(chroma, {{QString(), TrackBar8}});
  page->addStretch();

  // White Balance.
  page = PageLayout(PageControl1->widget(7));
  WB = Radio(page, "WB", "White Balance", {"ATW", "MWB", "PUSH"}, 3, 0);
  ATW = Radio(page, "ATW", "ATW", {"2700k ~ 9100k", "2500k ~ 15000k"}, 2, 0);
  GroupBox10 = Group(page, "GroupBox10", "MWB");
  TrackBar9 = Bar(GroupBox10, "TrackBar9", "R-Gain", 16, 8);
  TrackBar10 = Bar(GroupBox10, "TrackBar10", "B-Gain", 16, 8);
  BarRows(GroupBox10, {{"R-Gain", TrackBar9}, {"B-Gain", TrackBar10}});
  // White balance starts on "ATW", so the two gains and the SET button start disabled one by one,
  // while their groups stay enabled. Code that switches the mode has to enable these widgets
  // themselves.
  TrackBar9->setEnabled(false);
  TrackBar10->setEnabled(false);
  PUSH = Group(page, "PUSH", "Push");
  {
    auto* row = new QHBoxLayout(PUSH);
    row->setContentsMargins(8, 4, 8, 6);
    SET = new QPushButton("SET", PUSH);
    SET->setObjectName("SET");
    row->addWidget(SET);
    row->addStretch();
    BoldCaption(PUSH);
  }
  SET->setEnabled(false);
  page->addStretch();

  // Day / Night 1, top to bottom.
  page = PageLayout(PageControl1->widget(8));
  DN = Radio(page, "DN", "DN", {"Fuzzy", "IR Pass", "IR Cut"}, 3, 0);
  DN_L = Radio(page, "DN_L", "Day / Night Level", {"High", "Low"}, 2, 0);
  CK = Radio(page, "CK", "Color Killer", {"OFF", "Auto"}, 2, 1);
  // The item order differs from the Color Killer above: index 1 is "OFF" here but "Auto" there.
  BURST = Radio(page, "BURST", "Burst", {"ON", "OFF"}, 2, 1);
  BURST->setEnabled(false);
  page->addStretch();
}
