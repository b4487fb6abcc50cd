// The smallest resident Qt tray program: a tray icon and nothing else. The program's idle memory is measured
// beside it, because whatever this one needs is the price of Qt, the X connection and the tray, not ours.
#include <QApplication>
#include <QStyle>
#include <QSystemTrayIcon>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QSystemTrayIcon tray(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon));
    tray.setToolTip(QStringLiteral("bare tray"));
    tray.show();
    return QApplication::exec();
}
