#pragma once

#include "text/InputFormSettings.h"

#include <QWidget>
#include <memory>

class QTabBar;

namespace Ui {
class frmInput;
}

namespace mivora {

namespace platform {
class WaitEvent;
}

/// The "User Input Form": shows what `records` asks for, and when it closes (OK, Cancel or the window's close
/// box) writes the user's choices back into `records` and sets `closed`. It stays above other windows, so
/// that it is seen although the program's main window is hidden.
class frmInput : public QWidget {
    Q_OBJECT
public:
    frmInput(InputFormRecords& records, platform::WaitEvent& closed, QWidget* parent = nullptr);
    ~frmInput() override;

    /// Fills the controls from the records and gives the window its remembered placement.
    void load();

public slots:
    void ok();
    void cancel();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showPage(int page);
    void focusFirstBox();
    void tabChanged(int index);
    void applyEnumerationRules();
    void leaveStart();
    void copyBack();

    std::unique_ptr<Ui::frmInput> m_ui;
    QTabBar* m_tabs;
    InputFormRecords& m_records;
    platform::WaitEvent& m_closed;
    /// The files as the caller gave them: the list shows only their names, and the text box that showed
    /// them may have been edited by the time the form closes.
    QString m_files;
    bool m_okPressed = false;
    bool m_closedOnce = false;
};

} // namespace mivora
