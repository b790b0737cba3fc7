// The benchmark's peer: the smallest Qt window program. It shows an empty
// main window, writes "shown" to the file it is given (as the shell logs
// that its main window is shown) and ends.
#include <QApplication>
#include <QFile>
#include <QMainWindow>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) return 2;
  QMainWindow window;
  window.resize(800, 43);
  window.show();
  QFile file(QString::fromLocal8Bit(argv[1]));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return 3;
  file.write("shown\n");
  return 0;
}
