#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("Mivora"));
    window.setWindowTitle(QStringLiteral("Mivora"));
    window.show();
    return app.exec();
}
