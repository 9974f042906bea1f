// The least a Qt Widgets program of the main window's shape costs: a main window with a menu
// bar, a row of tabs with a label on each and a status bar line, nothing else. Started and
// watched like orvane and cutecom by startup_compare.sh, it shows how much of orvane's
// start-up time and memory is the toolkit's own and how much is orvane's.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabWidget>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle("Qt floor");
  window.menuBar()->addMenu("&File")->addAction("E&xit", &app, &QApplication::quit);
  window.menuBar()->addMenu("&Help");
  auto* tabs = new QTabWidget;
  tabs->addTab(new QLabel("Key Control"), "Key Control");
  tabs->addTab(new QLabel("Sync"), "Sync");
  window.setCentralWidget(tabs);
  window.statusBar()->showMessage("Ready");
  window.resize(368, 428);
  window.show();
  return QApplication::exec();
}
