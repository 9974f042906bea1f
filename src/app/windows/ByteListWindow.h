#pragma once
// "Byte data list": one row per register of the standard and title blocks.

#include <QWidget>

#include "base/ByteArray.h"

class QTableWidget;

class TForm3 : public QWidget {
  Q_OBJECT

public:
  static constexpr int kRowCount = 63;  // row 0 is the header row
  static constexpr int kTitleFirstRow = 28;

  explicit TForm3(QWidget* parent = nullptr);

  // Rewrites the value column from the blocks' current contents.
  void DataToGrid(const ByteArray& StdData, const ByteArray& TitleData);

  QTableWidget* StringGrid1;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void StretchColumns();  // the designed widths, and any room beyond them shared out in their proportions
  void FormCreate();
  void SetCell(int row, int column, const std::string& text);
};
