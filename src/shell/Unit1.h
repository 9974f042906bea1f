#pragma once
// TForm1: the main window. It owns the serial port component, the shared buffers and
// counters, and the frame (tool bar, menu, tab pages). Its handlers are defined in the file
// of the subsystem they belong to: shell/, protocol/, controls/, files/, monitor/.

#include <QMainWindow>

#include <functional>

#include "comm/ByteArray.h"
#include "comm/Comm.h"

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QToolBar;
class QToolButton;
class RadioGroup;
class TForm2;
class TForm3;
class TForm4;

class TForm1 : public QMainWindow {
  Q_OBJECT

public:
  // Builds the window, prepares the buffers and runs FormCreate (which opens the port).
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // The side windows, created after this one; the main window's routines write into them.
  TForm2* Form2 = nullptr;
  TForm3* Form3 = nullptr;
  TForm4* Form4 = nullptr;

  // Shared state.
  TComm* Comm1;
  ByteArray CmdPacket;
  ByteArray StdData;
  ByteArray TitleData;
  ByteArray PZoneData;
  ByteArray TxFrame;
  ByteArray RxData;
  ByteArray RxFrame;
  int SendEnabled = 1;
  int ChangeCount = 0;
  int SendLogCount = 1;

  // How File > Exit ends the process; tests replace it.
  std::function<void(int)> EndProcess;

  // Shell.
  void FormCreate(QObject* Sender);
  void rdCOMClick(QObject* Sender);
  void B_RClick(QObject* Sender);
  void Exit1Click(QObject* Sender);

  // Command packet and camera ID.
  void SendCommand();
  void ID_NumExit(QObject* Sender);

  // Key and menu commands.
  void ExitSave1Click(QObject* Sender);
  void Quit1Click(QObject* Sender);

  // Monitor windows.
  void LogCommand();
  void DataToGrid();
  void SendData1Click(QObject* Sender);
  void Datalist1Click(QObject* Sender);
  void About1Click(QObject* Sender);

  // Frame.
  QToolBar* ToolBar1;
  QTabWidget* PageControl1;
  QWidget* TabSheet1;
  RadioGroup* rdCOM;
  RadioGroup* B_R;
  QGroupBox* IDNumber;
  QLabel* Label1;
  QLineEdit* ID_Num;
  QGroupBox* IOOperate;
  QLineEdit* Filename;

  QAction* New1;
  QAction* Open1;
  QAction* Save1;
  QAction* SaveAs1;
  QAction* Exit1;
  QAction* SendData1;
  QAction* Datalist1;
  QAction* ExitSave1;
  QAction* Quit1;
  QAction* Reset1;
  QAction* About1;

protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void BuildMenu();
  void BuildToolBar();
  void BuildPages();
  void BuildKeyControlPage();
  void SendKey(std::uint8_t code);
};
