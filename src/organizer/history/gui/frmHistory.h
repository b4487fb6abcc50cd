#pragma once

#include "common/DbMode.h"
#include "store/history/ItemHistory.h"

#include <QWidget>
#include <memory>
#include <vector>

namespace Ui {
class frmHistory;
}

namespace mivora {

class ItemDatabase;
class ItemTables;
namespace platform {
class UserMessages;
}

/// "History - <item>": the versions of a text item, newest first, a preview of the chosen one with its
/// differences to the current text, and Restore, which makes it current as a new version. It closes with
/// the item's window or by itself and is deleted then.
class frmHistory : public QWidget {
    Q_OBJECT
public:
    frmHistory(ItemTables& tables, ItemDatabase& database, platform::UserMessages& messages,
               QWidget* parent = nullptr);
    ~frmHistory() override;

    /// Lists the versions of the item of that key and shows the window; says why when they cannot be read.
    void launch(DbMode mode, qint32 key);

signals:
    /// A version was made current again.
    void restored();

private:
    void reload();
    void showVersion();
    void restore();

    std::unique_ptr<Ui::frmHistory> m_ui;
    ItemTables& m_tables;
    ItemHistory m_history;
    platform::UserMessages& m_messages;
    std::vector<ItemVersion> m_versions;
    DbMode m_mode = kModeBuiltIn;
    qint32 m_key = 0;
};

} // namespace mivora
