#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace Ui {
class frmReplace;
}

namespace mivora {

namespace platform {
class Clipboard;
}

/// What the replace window works with; the program fills it in.
struct ReplaceParts {
    platform::Clipboard& clipboard;
    /// The input form's message (the main window comes forward first).
    std::function<void(const QString&)> showInputMessage;
    /// Makes the text the working text and puts it on the clipboard.
    std::function<void(const QString&)> deliver;
};

/// "Replace": every occurrence of a text, or of a control character picked by name, replaced in the text the
/// clipboard held when the window opened. Each Replace starts again from that text, so settings can be tried
/// one after the other; the window stays until Cancel. The texts typed into the lists come back next time.
class frmReplace : public QWidget {
    Q_OBJECT
public:
    explicit frmReplace(ReplaceParts parts, QWidget* parent = nullptr);
    ~frmReplace() override;

    /// Takes the clipboard's text as the source and shows the window; without plain text there, says so and
    /// closes.
    void launch();

    static const QString kOnlyPlainText;

private:
    void Form_Load();
    void fillLists();
    void listChanged(int index);
    void cmdReplace_Click(int index);
    void Replace();

    ReplaceParts m_parts;
    std::unique_ptr<Ui::frmReplace> m_ui;
    QList<QComboBox*> m_lists;
    QList<QLineEdit*> m_asciiValue;
    QList<QPushButton*> m_cmdReplace;
    QString m_source;
};

} // namespace mivora
