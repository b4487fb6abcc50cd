#pragma once

#include "common/DbMode.h"
#include "menus/temporary/TemporaryStorage.h"

#include <QList>
#include <QWidget>
#include <functional>
#include <memory>

class QPushButton;

namespace Ui {
class frmCopyItems;
}

namespace mivora {

struct Session;
class ItemTables;
class ItemDatabase;
class MenuSync;
namespace platform {
class UserMessages;
}
namespace tree {
struct PickerMemory;
}

/// The window that saves temporary entries permanently: the entries in `lstJunkItems`, the folder picker
/// `ctlItemSelect1`, and OK (`cmdAction_0`), which saves the selected entries into the picked folder, and
/// Cancel (`cmdAction_1`). Not modal; it remembers its placement. OK is enabled only while a folder is picked
/// and at least one line is selected.
class frmCopyItems : public QWidget {
    Q_OBJECT
public:
    /// `showInputMessage` shows a notice in the input form and waits until it is closed.
    frmCopyItems(TemporaryStorage& storage, Session& session, ItemTables& tables, ItemDatabase& database,
                 MenuSync* menus, tree::PickerMemory& memory, platform::UserMessages& messages,
                 std::function<void(const QString&)> showInputMessage, QWidget* parent = nullptr);
    ~frmCopyItems() override;

    /// Clears the location, restores the placement, lists the stored entries, starts the picker and shows
    /// the window in front.
    void load();

public slots:
    void cmdAction_Click(int index);

private:
    void folderPicked(DbMode mode, qint32 key, qint16 level, qint16 category, qint32 row);
    void databaseChosen(DbMode mode);
    void updateOk();
    void saveSelected();

    std::unique_ptr<Ui::frmCopyItems> m_ui;
    QList<QPushButton*> m_cmdAction;
    TemporaryStorage& m_storage;
    ItemTables& m_tables;
    platform::UserMessages& m_messages;
    std::function<void(const QString&)> m_showInputMessage;
    TemporaryStorage::Destination m_destination;
    bool m_folderPicked = false;
};

} // namespace mivora
