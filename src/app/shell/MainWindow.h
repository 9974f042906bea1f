#pragma once
// TForm1: the main window. It owns the serial port component, the shared buffers and
// counters, and the frame (tool bar, menu, tab pages). Its handlers are defined beside it in
// shell/, one file for each subsystem they serve (PacketCommands.cpp, TransferCommands.cpp,
// FileCommands.cpp, ToolsCommands.cpp, ...), and the setting pages' in controls/.

#include <QMainWindow>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>

#include "base/ByteArray.h"
#include "base/LineSession.h"
#include "cameras/CameraResult.h"
#include "comm/Comm.h"
#include "files/DatFile.h"
#include "protocol/BlockTransfer.h"
#include "ui/FileDialogs.h"
#include "ui/LazyWindow.h"

class QAction;
class QCheckBox;
class QDialog;
class QGroupBox;
class QLabel;
class QMenu;
class QLineEdit;
class QPushButton;
class QToolBar;
class QToolButton;
class CameraListDialog;
class ClickGroupBox;
class FocusExit;
class PageControl;
class StatusBar;
class RadioGroup;
class TrackBar;
class TForm2;
class TForm3;
class TForm4;
namespace settings {
struct Setting;
}

class TForm1 : public QMainWindow {
  Q_OBJECT

public:
  // Builds the window, prepares the buffers and runs FormCreate (which opens the port).
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // The side windows, made when first needed; the main window's routines write into them.
  LazyWindow<TForm2> Form2;
  LazyWindow<TForm3> Form3;
  LazyWindow<TForm4> Form4;

  // Shared state.
  TComm* Comm1;
  // The one long step on Comm1's line at a time (a transfer, a scan, a camera list action);
  // while one holds it the window shows it busy.
  LineSession* Line;
  ByteArray CmdPacket;
  ByteArray StdData;
  ByteArray TitleData;
  ByteArray PZoneData;
  ByteArray TxFrame;
  ByteArray RxData;
  ByteArray RxFrame;
  int SendEnabled = 1;
  // Starts where the next track-bar event sends, so that the first user action on a track
  // bar reaches the camera like every later one.
  int ChangeCount = 2;
  int SendLogCount = 1;

  // How File > Exit ends the process; tests replace it.
  std::function<void(int)> EndProcess;

  // Shell.
  void FormCreate(QObject* Sender);
  void rdCOMClick(QObject* Sender);
  void B_RClick(QObject* Sender);
  void Exit1Click(QObject* Sender);

  // Command packet and camera ID. SendCommand returns false when a write failed on the open
  // port (already reported); such a packet is not logged as sent.
  bool SendCommand();
  void ID_NumExit(QObject* Sender);
  // Before a command: a text typed into the ID box and not yet applied is applied as
  // leaving the box would. False when it is no valid ID: the user was told, nothing goes out.
  bool TakeTypedId();

  // The status bar's last-action field.
  void ShowAction(const std::string& text);

  // Setting controls.
  void SYNCClick(QObject* Sender);
  void Edit1Exit(QObject* Sender);
  void TrackBar2Change(QObject* Sender);
  void BitBtn7Click(QObject* Sender);
  void SHUTClick(QObject* Sender);
  void AES_MClick(QObject* Sender);
  void TrackBar1Change(QObject* Sender);
  void TrackBar4Change(QObject* Sender);
  void BLCClick(QObject* Sender);
  void TrackBar3Change(QObject* Sender);
  void AGCClick(QObject* Sender);
  void GAMMAClick(QObject* Sender);
  void TrackBar5Change(QObject* Sender);
  void TrackBar6Change(QObject* Sender);
  void TrackBar7Change(QObject* Sender);
  void TrackBar8Change(QObject* Sender);
  void WBClick(QObject* Sender);
  void ATWClick(QObject* Sender);
  void TrackBar9Change(QObject* Sender);
  void TrackBar10Change(QObject* Sender);
  void SETClick(QObject* Sender);
  void DNClick(QObject* Sender);
  void CKClick(QObject* Sender);
  void BURSTClick(QObject* Sender);
  void DN_LClick(QObject* Sender);
  void DataToControls();

  // Key and menu commands.
  void MenuClick(QObject* Sender);
  void Button1Click(QObject* Sender);
  void Button4Click(QObject* Sender);
  void BitBtn2Click(QObject* Sender);
  void BitBtn3Click(QObject* Sender);
  void BitBtn4Click(QObject* Sender);
  void BitBtn5Click(QObject* Sender);
  void BitBtn6Click(QObject* Sender);
  void ExitSave1Click(QObject* Sender);
  void Quit1Click(QObject* Sender);
  void Reset1Click(QObject* Sender);

  // Monitor windows.
  void LogCommand();
  // Logs a packet other than CmdPacket, under the same fourteen-packet rule.
  void LogPacket(const ByteArray& packet);
  void DataToGrid();
  void SendData1Click(QObject* Sender);
  void Datalist1Click(QObject* Sender);
  void About1Click(QObject* Sender);

  // Tools: finding the serial device and the camera.
  void SerialPorts1Click(QObject* Sender);
  void FindCameras1Click(QObject* Sender);
  // Tools > Check Bus: a verdict on the line, for the camera in use and those found.
  void CheckBus1Click(QObject* Sender);
  // Shows a modal dialog; tests replace it to work the dialog instead of blocking.
  std::function<int(QDialog&)> ExecDialog;
  // Tests replace the bus scan's wait for an answer (empty: the real one).
  std::function<bool(std::uint32_t, const std::function<bool()>&)> ScanWaitForTest;
  // Tools: the cameras of the bus in a list, made at first use and kept with its rows.
  void CameraList1Click(QObject* Sender);
  // Makes a camera the one the tool talks to, as typing its ID and choosing its speed does.
  void UseCamera(int id, TBaudRate speed);
  // After Use: "Read camera 5's settings now?" (Read / Not now), so the pages show what it holds.
  void OfferRead();
  CameraListDialog* CameraList = nullptr;
  // The cameras the last Find Cameras run found, with their speeds.
  std::vector<cameras::Camera> LastScan;

  // Block write and read: the "I/O Operate" group.
  void BitBtn8Click(QObject* Sender);
  void BitBtn9Click(QObject* Sender);
  // Read Data of these blocks, as the button does with the ticked ones.
  void ReadBlocks(BlockSelection blocks);
  QCheckBox* CheckBox1;
  QCheckBox* CheckBox2;
  QCheckBox* CheckBox3;
  QPushButton* BitBtn8;
  QPushButton* BitBtn9;
  // How a transfer waits between its steps; tests replace it. Empty: Delay.
  TransferWait TransferWaitHook;

  // Settings files.
  void New1Click(QObject* Sender);
  void Open1Click(QObject* Sender);
  void Save1Click(QObject* Sender);
  void SaveAs1Click(QObject* Sender);
  // The platform's dialogs; tests put scripted ones in their place.
  std::unique_ptr<FileDialog> OpenDialog1;
  std::unique_ptr<FileDialog> SaveDialog1;
  // Which file Save writes and the Filename box shows.
  DatFileState SettingsFile;

  // Frame.
  QToolBar* ToolBar1;
  StatusBar* StatusBar1;
  PageControl* PageControl1;
  QWidget* TabSheet1;
  RadioGroup* rdCOM;
  RadioGroup* B_R;
  QGroupBox* IDNumber;
  QLabel* Label1;
  QLineEdit* ID_Num;
  QGroupBox* IOOperate;
  QLineEdit* Filename;

  // Key buttons.
  QToolButton* Menu;
  QPushButton* Button3;
  QPushButton* Button4;
  QToolButton* BitBtn2;
  QToolButton* BitBtn3;
  QToolButton* BitBtn4;
  QToolButton* BitBtn5;
  QToolButton* BitBtn6;

  // Setting controls, page by page.
  RadioGroup* SYNC;
  QGroupBox* GroupBox3;
  QLineEdit* Edit1;
  TrackBar* TrackBar2;
  QPushButton* BitBtn7;
  RadioGroup* SHUT;
  RadioGroup* AES_M;
  TrackBar* TrackBar1;
  TrackBar* TrackBar4;
  RadioGroup* BLC;
  ClickGroupBox* GroupBox6;
  TrackBar* TrackBar3;
  RadioGroup* AGC;
  RadioGroup* GAMMA;
  TrackBar* TrackBar5;
  TrackBar* TrackBar6;
  TrackBar* TrackBar7;
  TrackBar* TrackBar8;
  RadioGroup* WB;
  RadioGroup* ATW;
  QGroupBox* GroupBox10;
  TrackBar* TrackBar9;
  TrackBar* TrackBar10;
  QGroupBox* PUSH;
  QPushButton* SET;
  RadioGroup* DN;
  RadioGroup* DN_L;
  RadioGroup* CK;
  RadioGroup* BURST;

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
  QAction* SerialPorts1;
  QAction* FindCameras1;
  QAction* CameraList1;
  QAction* CheckBus1;

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  void BuildMenu();
  void BuildToolsMenu(QMenu* tools);
  void ShowPortDevices();
  // The line of the port in use turns round as Tools > Serial Ports keeps it for that port;
  // a refusal of the driver's mode asked for by name is said as a refused setting.
  void UsePortDirection();
  void BuildToolBar();
  void BuildPages();
  void BuildKeyControlPage();
  void BuildKeyButtons();
  void BuildSettingPages();
  void ConnectSettingHandlers();
  void BuildIOOperate();
  void ConnectFileCommands();
  void BuildStatusBar();
  void NameToolkitButtons();
  void ShowPortState();
  void ShowLineBusy();  // the pages and the camera commands disabled while a step holds the line
  bool LineBusyShown = false;
  QPointer<QWidget> FocusBeforeBusy;
  bool ApplyTypedId(bool forCommand);
  void ID_NumLeft();  // the focus left the ID box
  FocusExit* IdExit = nullptr;
  void ShowCamera();  // the ID in force in the window title and the status bar
  void ShowCameraInUse();  // the status bar's "camera 5 · 9600 bps"

  // What became of a command given: whether it counts as given (it is logged) and whether its
  // bytes went out (a closed port logs the command, yet the camera got nothing).
  struct Given {
    bool Logged = false;
    bool WentOut = false;
  };
  Given GiveCommand();
  // The send step: transmit CmdPacket and log it, only while SendEnabled is 1. True when the
  // bytes went out.
  bool SendStep();
  // After a setting that did not reach the camera: the pages show again what it holds.
  void ShowWhatTheCameraHolds();
  void SendKey(std::uint8_t code);
  // Radio groups and buttons: packet, send step, StdData, grid.
  void SendSetting(const settings::Setting& setting, int value);
  // Thinned track bars: only every second change event (over all of them) sends.
  void ThinnedChange(const TrackBar* bar, const settings::Setting& setting);
  void ApplyWhiteBalanceRule();
  void ApplyDayNightRule();

  // The one block transfer runner, so that a transfer asked for while one runs is refused.
  std::unique_ptr<BlockTransfer> Transfer;
  // The user asked for Check Bus from a "Communication Error" box of the read under way.
  bool CheckBusAfterRead = false;
  // Where the running transfer reports its steps; empty between transfers.
  std::function<void(const TransferProgress&)> ShowTransferProgress;
};
