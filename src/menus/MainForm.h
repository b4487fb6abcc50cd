#pragma once

#include <QWidget>
#include <functional>

namespace mivora {

struct Session;
class ItemTables;

/// The hidden main window. After a login it does the program's start-up work; the menus, hot keys, tray icon and
/// timers join it as they are built. For now it loads the items of every database in use into the item table.
class frmMainForm : public QWidget {
    Q_OBJECT
public:
    frmMainForm(Session& session, ItemTables& tables, QWidget* parent = nullptr);

    /// The start-up work after a successful login.
    void startUp();

private:
    Session& m_session;
    ItemTables& m_tables;
};

} // namespace mivora
