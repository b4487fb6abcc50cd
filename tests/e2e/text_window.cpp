// A plain text window standing for the program the user types into: it keeps its text in the file named by
// its one argument, so an end-to-end test can read what arrived.
#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    QPlainTextEdit editor;
    editor.setWindowTitle(QStringLiteral("mivora-e2e-text-window"));
    QObject::connect(&editor, &QPlainTextEdit::textChanged, [&] {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(editor.toPlainText().toUtf8());
    });
    editor.resize(400, 200);
    editor.show();
    return app.exec();
}
