#include "shell/MainWindow.h"


#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include <cstdio>
#include <cstdlib>

#include "discovery/PortSettings.h"
#include "protocol/BlockFrames.h"
#include "protocol/Blocks.h"
#include "protocol/CmdPacket.h"
#include "ui/FocusExit.h"
#include "ui/HandlerGuard.h"
#include "ui/Icons.h"
#include "ui/MenuItemNames.h"
#include "ui/PageControl.h"
#include "ui/RadioGroup.h"
#include "ui/UserInputOnly.h"
#include "ui/WindowPlacement.h"

namespace {

// Ends the process at once: no window is closed and no other handler runs.
void EndProcessNow(int code) {
  // _Exit runs no destructors or atexit handlers and need not flush stdio, so buffered output
  // would be lost without this call; the null argument flushes every open output stream.
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent), EndProcess(EndProcessNow), ExecDialog([](QDialog& d) { return d.exec(); }) {
  setObjectName("Form1");
  setWindowTitle("Orvane");
  PlaceWindow(this, 288, 107, 368, 428);
  Comm1 = new TComm(this);
  // A port or device server that is not there at start is waited for, as one that went away.
  Comm1->Line().SetRetryFirstOpen(true);
  Comm1->Line().SetHoldBus(discovery::LoadHoldBus());
  Comm1->setObjectName("Comm1");
  Line = new LineSession(this);
  Line->setObjectName("Line");
  BuildMenu();
  BuildToolBar();
  BuildPages();
  ShowPortDevices();
  BuildStatusBar();
  NameToolkitButtons();
  // Its keys and buttons send commands: only a user's own keys and clicks may reach them.
  new UserInputOnly(this);

  RxFrame.SetLength(kRxFrameLength);
  CmdPacket = NewCmdPacket();
  ShowCamera();
  InitData(StdData, TitleData, PZoneData);
  RunGuarded([this] { FormCreate(this); });
}

TForm1::~TForm1() = default;

void TForm1::BuildMenu() {
  NameMenuItemsWithoutPadding();
  const auto item = [this](QMenu* menu, const char* name, const char* caption, const QKeySequence& keys) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    action->setShortcut(keys);
    return action;
  };
  QMenu* file = menuBar()->addMenu("&File");
  file->setObjectName("File1");
  New1 = item(file, "New1", "&New", {});
  Open1 = item(file, "Open1", "&Open...", QKeySequence("Ctrl+O"));
  file->addSeparator()->setObjectName("N1");
  Save1 = item(file, "Save1", "&Save", {});
  SaveAs1 = item(file, "SaveAs1", "Save &As...     ", QKeySequence("Ctrl+A"));
  file->addSeparator()->setObjectName("N2");
  Exit1 = item(file, "Exit1", "E&xit", QKeySequence("Ctrl+X"));

  QMenu* view = menuBar()->addMenu("&View");
  view->setObjectName("View1");
  SendData1 = item(view, "SendData1", "&Send Data...    ", QKeySequence("Ctrl+S"));
  Datalist1 = item(view, "Datalist1", "&Byte Data list...", QKeySequence("Ctrl+B"));

  QMenu* command = menuBar()->addMenu("Command");
  command->setObjectName("Command1");
  ExitSave1 = item(command, "ExitSave1", "&Exit / Save    ", QKeySequence("Ctrl+E"));
  Quit1 = item(command, "Quit1", "&Cancel", QKeySequence("Ctrl+Q"));
  Reset1 = item(command, "Reset1", "&Reset", QKeySequence("Ctrl+R"));

  QMenu* tools = menuBar()->addMenu("&Tools");
  tools->setObjectName("Tools1");
  BuildToolsMenu(tools);

  QMenu* help = menuBar()->addMenu("&Help");
  help->setObjectName("Help1");
  About1 = item(help, "About1", "&About...", {});

  connect(Exit1, &QAction::triggered, this, Guarded([this] { Exit1Click(Exit1); }));
  connect(SendData1, &QAction::triggered, this, Guarded([this] { SendData1Click(SendData1); }));
  connect(Datalist1, &QAction::triggered, this, Guarded([this] { Datalist1Click(Datalist1); }));
  connect(ExitSave1, &QAction::triggered, this, Guarded([this] { ExitSave1Click(ExitSave1); }));
  connect(Quit1, &QAction::triggered, this, Guarded([this] { Quit1Click(Quit1); }));
  connect(About1, &QAction::triggered, this, Guarded([this] { About1Click(About1); }));
  ConnectFileCommands();
}

// Needs BuildMenu to have run: each button is connected to an existing QAction.
void TForm1::BuildToolBar() {
  ToolBar1 = addToolBar("ToolBar1");
  ToolBar1->setObjectName("ToolBar1");
  ToolBar1->setMovable(false);
  ToolBar1->setFloatable(false);
  ToolBar1->setFixedHeight(36);
  ToolBar1->setIconSize(QSize(16, 16));
  // Without this, a right click would bring up the main window's own menu, from which the tool bar
  // can be hidden.
  ToolBar1->setContextMenuPolicy(Qt::PreventContextMenu);

  const auto separator = [this](const char* name) {
    auto* gap = new QWidget(ToolBar1);
    gap->setObjectName(name);
    gap->setFixedWidth(8);
    ToolBar1->addWidget(gap);
  };
  // Each tool button runs the handler of the menu item for the same command.
  const auto button = [this](const char* name, const QIcon& picture, const char* hint, QAction* sameAs,
                             int width) {
    auto* b = new QToolButton(ToolBar1);
    b->setObjectName(name);
    b->setIcon(picture);
    b->setToolTip(hint);
    b->setAccessibleName(hint);
    // A click leaves the focus where it is, so text being typed in the ID box is not applied by
    // leaving the box; TakeTypedId applies it before a command instead.
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedSize(width, 31);
    b->setAutoRaise(true);
    connect(b, &QToolButton::clicked, sameAs, &QAction::trigger);
    ToolBar1->addWidget(b);
    return b;
  };
  separator("ToolButton2");
  button("SpeedButton1", icons::BlankPage(), "New File", New1, 33);
  button("SpeedButton2", icons::Folder(), "Open File", Open1, 32);
  button("SpeedButton3", icons::Diskette(), "Save File", Save1, 32);
  separator("ToolButton1");
  button("SpeedButton4", icons::TrafficWindow(), "Send Data", SendData1, 32);
  button("SpeedButton5", icons::PageWithLines(), "Data List", Datalist1, 32);
  separator("ToolButton4");
  // Camera commands, drawn so that none passes for a dialog's OK or Cancel or for "refresh".
  button("SpeedButton6", icons::MenuExitSave(), "Exit & Save", ExitSave1, 32);
  button("SpeedButton7", icons::MenuCancel(), "Cancel", Quit1, 32);
  button("SpeedButton8", icons::Factory(), "Reset", Reset1, 32);
  separator("ToolButton3");
  // Exit leaves the program: a door, not a cross that could pass for Cancel.
  button("SpeedButton9", icons::Door(), "Exit", Exit1, 32);
}

void TForm1::BuildPages() {
  PageControl1 = new PageControl(this);
  PageControl1->setObjectName("PageControl1");
  setCentralWidget(PageControl1);
  const char* captions[] = {"Key Control", "Sync",          "Shutter",      "Bright",       "BLC",
                            "Configure 1", "Configure 2",   "White Balance", "Day / Night 1"};
  // The bound must match the number of captions. Page names count from 1: i = 0 gives TabSheet1,
  // "Key Control", and i = 8 gives TabSheet9, "Day / Night 1".
  for (int i = 0; i < 9; ++i) {
    auto* page = new QWidget(PageControl1);
    page->setObjectName(QString("TabSheet%1").arg(i + 1));
    PageControl1->addTab(page, captions[i]);
  }
  // Set before BuildKeyControlPage, which uses it as the parent of its controls.
  TabSheet1 = PageControl1->widget(0);
  BuildKeyControlPage();
  BuildSettingPages();
  ConnectSettingHandlers();
  PageControl1->setCurrentIndex(0);
}

void TForm1::BuildKeyControlPage() {
  rdCOM = new RadioGroup("Port", {"COM1", "COM2"}, 1, TabSheet1);
  rdCOM->setObjectName("rdCOM");
  rdCOM->setGeometry(13, 13, 105, 59);
  rdCOM->SetItemIndex(0);
  connect(rdCOM, &RadioGroup::Click, this, Guarded([this] { rdCOMClick(rdCOM); }));

  B_R = new RadioGroup("Baud Rate", {"4800 bps", "9600 bps"}, 1, TabSheet1);
  B_R->setObjectName("B_R");
  B_R->setGeometry(124, 13, 104, 59);
  B_R->SetItemIndex(1);
  connect(B_R, &RadioGroup::Click, this, Guarded([this] { B_RClick(B_R); }));

  IDNumber = new QGroupBox("ID Number", TabSheet1);
  IDNumber->setObjectName("IDNumber");
  IDNumber->setGeometry(234, 13, 105, 59);
  Label1 = new QLabel("0 ~ 999", IDNumber);
  Label1->setObjectName("Label1");
  Label1->setGeometry(33, 20, 50, 13);
  ID_Num = new QLineEdit("000", IDNumber);
  ID_Num->setObjectName("ID_Num");
  ID_Num->setGeometry(20, 33, 65, 21);
  QFont bold = ID_Num->font();
  bold.setBold(true);
  ID_Num->setFont(bold);
  ID_Num->setAccessibleName("ID Number");
  ID_Num->setAccessibleDescription("0 ~ 999");
  IdExit = new FocusExit(ID_Num, [this] { RunGuarded([this] { ID_NumLeft(); }); });
  // Enter applies the ID as leaving the box does; the box keeps the focus.
  connect(ID_Num, &QLineEdit::returnPressed, this, Guarded([this] { ID_NumExit(ID_Num); }));

  // Frames behind the key buttons: the Menu/Title/P Zone row and the arrow cross.
  const auto frame = [this](const char* name, int left, int top, int width, int height) {
    auto* f = new QFrame(TabSheet1);
    f->setObjectName(name);
    f->setFrameShape(QFrame::StyledPanel);
    f->setFrameShadow(QFrame::Raised);
    f->setGeometry(left, top, width, height);
  };
  frame("KeyFrame", 13, 78, 163, 59);
  frame("ArrowFrame", 13, 143, 163, 137);
  BuildKeyButtons();

  IOOperate = new QGroupBox("I/O Operate", TabSheet1);
  IOOperate->setObjectName("IOOperate");
  IOOperate->setGeometry(189, 78, 150, 170);
  IOOperate->setStyleSheet("QGroupBox { font-weight: bold; } QGroupBox::title { color: navy; }");
  BuildIOOperate();

  Filename = new QLineEdit("New.dat", TabSheet1);
  Filename->setObjectName("Filename");
  Filename->setGeometry(189, 260, 150, 21);
  Filename->setEnabled(false);
  // It has no caption of its own: screen readers need to be told what the name is of.
  Filename->setAccessibleName("Settings file");
}

// The buttons Qt puts in a bar for what does not fit (shown only then) are check boxes to a
// screen reader, and nameless.
void TForm1::NameToolkitButtons() {
  if (auto* more = ToolBar1->findChild<QWidget*>("qt_toolbar_ext_button")) more->setAccessibleName("More tool buttons");
  if (auto* more = menuBar()->findChild<QWidget*>("qt_menubar_ext_button")) more->setAccessibleName("More menus");
  // A group's caption padded with blanks ("Backlight Windows ") is named without them, as a
  // menu item's is.
  for (QGroupBox* group : findChildren<QGroupBox*>()) {
    if (group->title() != group->title().trimmed() && group->accessibleName().isEmpty()) {
      group->setAccessibleName(CaptionName(group->title()));
    }
  }
}

void TForm1::FormCreate(QObject* /*Sender*/) {
  if (Comm1->PortOpen()) {
    Messages().ShowMessage("Port have been opened!");
    return;
  }
  Comm1->SetCommPort(rdCOM->ItemIndex() == 0 ? TComPortNumber::pnCOM1 : TComPortNumber::pnCOM2);
  Comm1->SetBaudRate(B_R->ItemIndex() == 0 ? 4800 : 9600);
  UsePortDirection();
  Comm1->SetPortOpen(true);
  Comm1->SetDTRStatus(true);
  Comm1->SetRTSStatus(true);
  // The open error said what is wrong and where to change it; a start-up packet on the port
  // that did not open would only add a second box. A device server is opened beside the
  // window, which shows meanwhile: the packet goes out once it is open.
  if (Comm1->Line().Connecting()) {
    connect(
        Comm1, &TComm::OpenEnded, this,
        [this, startup = ByteArray(CmdPacket.ToVector())] {
          if (Comm1->PortOpen()) RunGuarded([this, &startup] { Comm1->OutputByte(startup); });
        },
        Qt::SingleShotConnection);
  } else if (Comm1->PortOpen()) {
    SendCommand();
  }
}

void TForm1::rdCOMClick(QObject* /*Sender*/) {
  const TComPortNumber port = rdCOM->ItemIndex() == 0 ? TComPortNumber::pnCOM1 : TComPortNumber::pnCOM2;
  if (port == Comm1->CommPort()) return;
  Comm1->SetCommPort(port);
  // The chosen port replaces the one in use, with the current settings and DTR and RTS on.
  if (Comm1->PortOpen()) Comm1->SetPortOpen(false);
  UsePortDirection();
  Comm1->SetPortOpen(true);
  Comm1->SetDTRStatus(true);
  Comm1->SetRTSStatus(true);
}

void TForm1::B_RClick(QObject* /*Sender*/) {
  // The speed changes without closing the port here. Index 0 gives 4800, any other index 9600.
  Comm1->SetBaudRate(B_R->ItemIndex() == 0 ? 4800 : 9600);
  Comm1->SetDTRStatus(true);
  Comm1->SetRTSStatus(true);
  ShowCameraInUse();
}

void TForm1::Exit1Click(QObject* /*Sender*/) {
  // Closed by hand because EndProcess normally ends the process without running Comm1's
  // destructor.
  if (Comm1->PortOpen()) Comm1->SetPortOpen(false);
  Comm1->SetDTRStatus(false);
  Comm1->SetRTSStatus(false);
  EndProcess(0);
}

void TForm1::closeEvent(QCloseEvent* event) {
  // Closing the main window ends the application; the side windows go with it.
  event->accept();
  // Asked for explicitly, as a side window still open would otherwise keep the program running.
  QApplication::quit();
}
