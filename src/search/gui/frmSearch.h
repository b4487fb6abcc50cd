#pragma once

#include "search/SearchFiles.h"
#include "search/SearchState.h"

#include <QDialog>
#include <QList>
#include <memory>

class QPushButton;
class QTreeWidgetItem;

namespace Ui {
class frmSearch;
}

namespace mivora {

struct Session;
class ItemTables;
class ItemTree;
namespace platform {
class Clipboard;
class UserMessages;
} // namespace platform

/// "Find": the search text (typed, picked from the recent ones, or the clipboard's), the folders to search
/// in ticked in the item tree, and nine named sets of ticked folders. Hands its choice over in the
/// `SearchState` it was given.
class frmSearch : public QDialog {
    Q_OBJECT
public:
    frmSearch(Session& session, ItemTables& tables, platform::Clipboard& clipboard,
              platform::UserMessages& messages, SearchState& state, const QString& dataFolder,
              QWidget* parent = nullptr);
    ~frmSearch() override;

    /// Fills the window and shows it; `exec` then waits for the user.
    void load();

    ItemTree& tree() { return *m_tree; }
    /// Unticks every node, then ticks those a filter file names; a missing file leaves them all unticked.
    void loadrestrictions(const QString& suffix);
    /// Writes the ticked nodes as a filter and hands their rows to the search; only when the tree has more
    /// than one node.
    void saveexistingrestrictions(const QString& suffix, const QString& name);

protected:
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void Command1_Click(int index);
    void cmdLoad_Click(int index);
    void cmdSave_Click(int index);
    void cmdUnCheck_Click();

private:
    void prepareFilterButtons();
    void showFilterButton(int index);
    void setAllUnticked();
    QList<QTreeWidgetItem*> tickedNodes() const;

    std::unique_ptr<Ui::frmSearch> ui;
    Session& m_session;
    ItemTables& m_tables;
    platform::Clipboard& m_clipboard;
    platform::UserMessages& m_messages;
    SearchState& m_state;
    SearchFiles m_files;
    ItemTree* m_tree = nullptr;
    QList<QPushButton*> cmdLoad;
    QList<QPushButton*> cmdSave;
    QList<QPushButton*> Command1;
    bool m_closing = false;
};

} // namespace mivora
