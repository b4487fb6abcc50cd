#pragma once

#include "text/source/ErrorHandling.h"

#include <QList>
#include <QWidget>
#include <functional>
#include <memory>

class QFrame;
class QListWidgetItem;
class QPushButton;

namespace Ui {
class frmError;
}

namespace mivora {

/// "Add Error Handling": the procedures of a source text to pick on one page, the header and footer texts
/// on the other. Start puts the text with the insertions on the clipboard and closes the window; closing it
/// any other way delivers nothing.
class frmError : public QWidget {
    Q_OBJECT
public:
    struct Parts {
        /// Shows a notice to the user (a declaration that cannot be read).
        std::function<void(const QString&)> notice;
        /// Makes the text the working text and puts it on the clipboard.
        std::function<void(const QString&)> deliver;
        /// Where the preview and the result are assembled.
        WorkBuffers& buffers;
    };

    explicit frmError(Parts parts, QWidget* parent = nullptr);
    ~frmError() override;

    /// Lists the procedures of the lines (numbered from 1, `lLinesFound` of them) anew.
    void launch(const QStringList& sAllLinesFound, qint32 lLinesFound);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
    void TabStrip1_Click(int index);
    void Command1_Click(int index);
    void Command2_Click(int index);
    void List1_Click(QListWidgetItem* item);
    void selectionChanged();
    void SizeControls(int x);
    void SizeControls2(int y);
    bool dragSplitter(QFrame& bar, bool vertical, QEvent* event);
    int px(qint32 twips) const;
    qint32 tw(int pixels) const;

    std::unique_ptr<Ui::frmError> m_ui;
    Parts m_parts;
    ErrorHandling m_handling;
    QList<QFrame*> m_pages;
    QList<QPushButton*> m_selectButtons;
    QList<QPushButton*> m_actionButtons;
    int m_splitX = 0; ///< left edge of the vertical splitter, in pixels inside its page
    int m_splitY = 0; ///< top edge of the horizontal splitter, in pixels inside its page
};

} // namespace mivora
