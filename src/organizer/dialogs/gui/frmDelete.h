#pragma once

#include "organizer/dialogs/FolderDeletion.h"
#include "organizer/dialogs/ItemDestination.h"
#include "organizer/dialogs/gui/ItemDialogParts.h"

#include <QList>
#include <QWidget>
#include <memory>

class QRadioButton;

namespace Ui {
class frmDelete;
}

namespace mivora {

/// "Delete - <folder>": a folder that still has children is either deleted with everything below it
/// ("Delete Items") or moved, children and all, under a folder picked in `ctlItemSelect1` ("Re-Assign
/// Items"). It closes itself after its work and is deleted then.
class frmDelete : public QWidget {
    Q_OBJECT
public:
    explicit frmDelete(const ItemDialogParts& parts, QWidget* parent = nullptr);
    ~frmDelete() override;

    /// Shows the window for the folder.
    void launch(qint32 lClipSourceKey, DbMode idbsavemode);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
    void chooseOption(int index);
    void Command1_Click(int index);
    void SaveAndExit();
    void itemselected(DbMode itemtype, qint32 lSelectedKey, qint16 iLevel, qint16 itexttype);
    bool reassigning() const;
    void evaluateOk();

    std::unique_ptr<Ui::frmDelete> m_ui;
    ItemDialogParts m_parts;
    FolderDeletion m_folders;
    ItemDestination m_destination;
    QList<QRadioButton*> m_options;
    qint32 m_key = 0;
    DbMode m_mode = kModeBuiltIn;
};

} // namespace mivora
