#include "windows/ByteListWindow.h"

#include <QEvent>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "windows/LogFormat.h"
#include "protocol/Registers.h"
#include "ui/TableFocus.h"
#include "ui/WindowPlacement.h"

namespace {
constexpr int kWidths[] = {33, 117, 79, 64};  // as designed
constexpr int kClientWidth = 335 - 16;         // the designed window's inside
}

// The grid keeps the classic layout in its cells: row 0 holds the header texts and rows 1..62
// the registers, so a cell's row is the register's row number. Row 0 is shown through the
// table's own header, which stays in view while the rows scroll.
TForm3::TForm3(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("Form3");
  setWindowTitle("Byte data list");
  PlaceWindow(this, 657, 107, 335, 428);

  StringGrid1 = new QTableWidget(kRowCount, 4, this);
  KeepFocusInTable(StringGrid1);
  StringGrid1->setObjectName("StringGrid1");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(StringGrid1);
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  StringGrid1->verticalHeader()->hide();
  StringGrid1->verticalHeader()->setDefaultSectionSize(20);
  StringGrid1->setStyleSheet("QTableWidget { background: white; }");
  for (int c = 0; c < 4; ++c) StringGrid1->setColumnWidth(c, kWidths[c]);
  StringGrid1->viewport()->installEventFilter(this);
  for (int r = 0; r < kRowCount; ++r) {
    for (int c = 0; c < 4; ++c) StringGrid1->setItem(r, c, new QTableWidgetItem());
  }

  for (const RegisterInfo& r : StdRegisters()) SetCell(r.Index + 1, 1, r.Label);
  for (const RegisterInfo& r : TitleRegisters()) SetCell(r.Index + kTitleFirstRow, 1, r.Label);
  FormCreate();

  QStringList header;
  for (int c = 0; c < 4; ++c) header << StringGrid1->item(0, c)->text();
  StringGrid1->setHorizontalHeaderLabels(header);
  StringGrid1->setRowHidden(0, true);
}

bool TForm3::eventFilter(QObject* watched, QEvent* event) {
  if (watched == StringGrid1->viewport() && event->type() == QEvent::Resize) StretchColumns();
  return QWidget::eventFilter(watched, event);
}

void TForm3::StretchColumns() {
  int designed = 0;
  for (int w : kWidths) designed += w;
  // At the designed size the columns keep their designed widths; what the window has beyond it
  // goes to them.
  const int extra = std::max(width() - kClientWidth, 0);
  int given = 0;
  for (int c = 0; c < 4; ++c) {
    // The last column takes what rounding left, so the columns fill the width exactly.
    const int share = c < 3 ? extra * kWidths[c] / designed : extra - given;
    given += share;
    StringGrid1->setColumnWidth(c, kWidths[c] + share);
  }
}

void TForm3::FormCreate() {
  SetCell(0, 1, "Function");
  SetCell(0, 2, "Address");
  SetCell(0, 3, "Data");
  for (const RegisterInfo& r : StdRegisters()) {
    SetCell(r.Index + 1, 0, std::to_string(r.Index + 1));
    SetCell(r.Index + 1, 2, HexCellText(r.Address));
  }
  for (const RegisterInfo& r : TitleRegisters()) {
    SetCell(r.Index + kTitleFirstRow, 0, std::to_string(r.Index + 1));
    SetCell(r.Index + kTitleFirstRow, 2, HexCellText(r.Address));
  }
}

void TForm3::SetCell(int row, int column, const std::string& text) {
  StringGrid1->item(row, column)->setText(QString::fromStdString(text));
}

void TForm3::DataToGrid(const ByteArray& StdData, const ByteArray& TitleData) {
  // Bounds follow the blocks' lengths; their last two bytes have no row.
  for (std::size_t i = 0; i + 2 < StdData.Length(); ++i) {
    SetCell(static_cast<int>(i) + 1, 3, HexCellText(StdData[i]));
  }
  for (std::size_t i = 0; i + 2 < TitleData.Length(); ++i) {
    SetCell(static_cast<int>(i) + kTitleFirstRow, 3, HexCellText(TitleData[i]));
  }
}
