/*
 * Runs the Organizer window: a folder tree on the left and, on the right, either the list of a
 * folder's children or a text editor for one item. It also offers a context menu, search, rename,
 * add, delete, cut, copy, paste, and drag and drop. The window keeps the chosen items in
 * m_selection and the shown node in m_currentFolder, and menu commands, edits and drags act on
 * those. OrganizerCommands decides and stores, and clsDragDrop carries out moves and copies. Label
 * edits go through tmrLabelEdit, so that afterlabeledit runs outside the tree editor's own signal.
 * Form_Load must run before use, since it sets the timers, placement and tree, and
 * settleUnsavedEdit guards every node change and close.
 */
#include "organizer/window/gui/frmOrganizer.h"

#include "common/ErrorLog.h"
#include "common/Session.h"
#include "menus/construction/MenuKeys.h"
#include "organizer/dragdrop/clsDragDrop.h"
#include "organizer/gui/ItemList.h"
#include "organizer/gui/ItemTree.h"
#include "organizer/history/gui/frmHistory.h"
#include "organizer/tree/NodeKey.h"
#include "platform/SettingsStore.h"
#include "platform/UserMessages.h"
#include "platform/gui/WindowHome.h"
#include "platform/gui/WindowPlacement.h"
#include "store/ItemDatabase.h"
#include "store/deletion/ItemDeletion.h"
#include "store/table/ItemTables.h"
#include "ui_frmOrganizer.h"

#include <QCloseEvent>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <tuple>

namespace mivora {

namespace {

// Section name under which the splitter and timer settings are stored.
const QString kApplication = QStringLiteral("Mivora");
const QString kModule = QStringLiteral("frmOrganizer.");
/// Drags carry this type only between the Organizer's own tree and list; nothing from outside is taken.
const QString kDragType = QStringLiteral("application/x-mivora-organizer-items");
// Key texts of the placeholder node that addEntry inserts, one for a new folder and one for a new
// item. isPlaceholder keeps nodes with these keys out of selections, menus and drags.
const QString kFolderPlaceholder = QStringLiteral("FAKE1");
const QString kItemPlaceholder = QStringLiteral("FAKE2");
/// The scroll zones at the tree's edges while dragging, in twips.
constexpr qint32 kScrollUpZone = 100;
constexpr qint32 kScrollDownZone = 375;
// Smallest default width and height of the window, in the same twip units as the screen size it is
// compared with.
constexpr qint32 kMinimumSize = 7000;

// Whether an Organizer window is open. All instances share it: Form_Load sets it, and closing or
// destroying the window clears it.
bool s_open = false;

bool isPlaceholder(const QString& key) {
    return key == kFolderPlaceholder || key == kItemPlaceholder;
}

// Tree nodes and list rows carry key texts made from their rows, so the mode is always there.
DbMode modeOfKey(const QString& key) {
    // A key text without a mode falls back to the built-in database.
    return tree::modeFromNodeKey(key).value_or(kModeBuiltIn);
}

} // namespace

frmOrganizer::frmOrganizer(Session& session, ItemTables& tables, ItemDatabase& database, MenuSync& menus,
                           platform::UserMessages& messages, OrganizerCommands::FolderQuestion askFolder,
                           QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::frmOrganizer>()), m_session(session), m_tables(tables),
      m_database(database), m_menus(menus), m_messages(messages), m_askFolder(std::move(askFolder)) {
    m_ui->setupUi(this);
    // ItemDeletion is created before the commands and the drag object, because both take it by
    // reference.
    m_deletion = std::make_unique<ItemDeletion>(tables, database, menus);
    m_mover = std::make_unique<ItemMove>(tables, database, menus, messages);
    m_commands = std::make_unique<OrganizerCommands>(session, tables, database, *m_deletion, &menus);
    m_drag = new clsDragDrop(tables, database, *m_deletion, *m_mover, this);
    m_tree = new ItemTree(m_ui->tvMenuNode, tables);
    ItemTree::TVSetStyle(m_ui->tvMenuNode);
    ItemTree::TVRemoveToolTips(m_ui->tvMenuNode);

    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_tmrLabelEdit = new QTimer(this);
    m_tmrLabelEdit->setObjectName(QStringLiteral("tmrLabelEdit"));
    // Single shot, so each start gives exactly one deferred step of the label edit.
    m_tmrLabelEdit->setSingleShot(true);
    buildOptionsMenu();

    QTreeWidget* tv = m_ui->tvMenuNode;
    QTreeWidget* lv = m_ui->lvItems;
    connect(tv, &QTreeWidget::currentItemChanged, this,
            [this, tv](QTreeWidgetItem* node, QTreeWidgetItem* previous) {
                // While a rename is being edited, node changes are ignored, so the editor stays
                // with its own node.
                if (m_renaming)
                    return;
                if (!settleUnsavedEdit()) {
                    // The user stays with the edit: the node it belongs to stays the current one.
                    const QSignalBlocker quiet(tv);
                    // The tree's signals are blocked while the previous node is restored, so this
                    // handler does not run again for that change.
                    tv->setCurrentItem(previous);
                    return;
                }
                showNode(node);
            });
    connect(tv, &QWidget::customContextMenuRequested, this,
            [this, tv](const QPoint& at) { openOptionsMenu(true, tv->viewport()->mapToGlobal(at)); });
    connect(lv, &QWidget::customContextMenuRequested, this,
            [this, lv](const QPoint& at) { openOptionsMenu(false, lv->viewport()->mapToGlobal(at)); });
    connect(lv, &QTreeWidget::itemSelectionChanged, this, [this] { selectListRows(); });
    // A click on a list row shows the path of the shown folder plus the row's caption, joined by a
    // backslash.
    connect(lv, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* row) {
        setStatus(pathOf(m_ui->tvMenuNode->currentItem()) + QLatin1Char('\\') + row->text(0));
    });
    connect(lv, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* row) {
        // A double click opens the row's own node in the tree and shows it, for example descending
        // into a subfolder.
        showNode(m_tree->TVSelectNodeByKey(row->data(0, ItemList::KeyRole).toString()));
    });
    connect(m_ui->richText, &QTextEdit::textChanged, this, [this] {
        // The first change after loading enables Save, Cancel and the encryption box, but only
        // while the editor is enabled. Loading a text fires this too, which is why
        // settleUnsavedEdit compares with m_loadedText.
        if (!m_ui->cmdEditAction_0->isEnabled() && m_ui->richText->isEnabled()) {
            setEditButtons(true);
            m_ui->chkEncrypt->setEnabled(true);
        }
    });
    connect(m_ui->cmdEditAction_0, &QPushButton::clicked, this, [this] { editAction(0); });
    connect(m_ui->cmdEditAction_1, &QPushButton::clicked, this, [this] { editAction(1); });
    connect(m_ui->txtSearch, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_ui->cmdNext->setEnabled(!text.isEmpty());
        // Any new search text makes the next search start again from position 1.
        m_searchStart = 1;
    });
    connect(m_ui->cmdNext, &QPushButton::clicked, this, [this] { findNext(); });
    connect(m_tree, &ItemTree::labelEditEnded, this, &frmOrganizer::labelEditEnded);
    // One timer serves two steps. With m_labelStarting set, it opens the editor on the placeholder
    // node. Otherwise an edit has just ended, and afterlabeledit processes it.
    connect(m_tmrLabelEdit, &QTimer::timeout, this, [this] {
        if (m_labelStarting) {
            m_labelStarting = false;
            m_tree->startLabelEdit(m_placeholder);
        } else {
            afterlabeledit();
        }
    });
    // A mouse release stops Timer1 in eventFilter, so only a button still held when it fires
    // starts a drag.
    connect(m_timer1, &QTimer::timeout, this, [this] { startDrag(); });
    // The splitter position is stored in twips, converted with the horizontal DPI, which is the
    // unit Form_Load reads back.
    connect(m_ui->splitPPPVertWht, &QSplitter::splitterMoved, this, [this](int position) {
        platform::SettingsStore::write(kApplication, QStringLiteral("splitPPPVertWht"),
                                       QStringLiteral("Left"),
                                       QString::number(platform::twips::fromPixels(position, logicalDpiX())));
    });

    // The drag object unlocks the tree through this signal when a drag or paste no longer needs it
    // disabled.
    connect(m_drag, &clsDragDrop::unlockform, this, [tv] { tv->setEnabled(true); });
    connect(m_drag, &clsDragDrop::updatestatusbar, this, &frmOrganizer::setStatus);
    connect(m_drag, &clsDragDrop::removeitemtreeview, this, &frmOrganizer::removeNode);
    connect(m_drag, &clsDragDrop::SelectTVItem, this, [this](const QString& key) {
        try {
            showNode(m_tree->TVSelectNodeByKey(key));
        } catch (const std::exception& error) {
            logFailure(LogSite{kModule, "m_objDragDrop_SelectTVItem"}, describe(error));
        }
    });
    connect(m_drag, &clsDragDrop::dragCancelled, this, &frmOrganizer::clearDropHighlight);
    connect(m_drag, &clsDragDrop::itemPlaced, this, &frmOrganizer::itemPlaced);

    // The viewports get the mouse and drop events, and the tree widget itself gets the key
    // presses, which is where eventFilter looks for Escape.
    tv->viewport()->installEventFilter(this);
    lv->viewport()->installEventFilter(this);
    tv->installEventFilter(this);
    tv->viewport()->setAcceptDrops(true);
}

frmOrganizer::~frmOrganizer() {
    s_open = false;
}

bool frmOrganizer::isOpen() {
    return s_open;
}

// Actions are found again by object name with findChild in Form_Load, openOptionsMenu, cutOrCopy
// and paste, so the names here must stay in step with those calls.
void frmOrganizer::buildOptionsMenu() {
    m_options = new QMenu(this);
    m_options->setObjectName(QStringLiteral("mnuOptions1"));
    auto add = [this](const char* name, const QString& text, void (frmOrganizer::*slot)()) {
        QAction* action = m_options->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        // Entries built with a null slot are connected by the caller to a lambda instead. The
        // caption entry mnuText stays without any handler.
        if (slot)
            connect(action, &QAction::triggered, this, slot);
        return action;
    };
    add("mnuText", {}, nullptr);
    m_options->addSeparator();
    connect(add("mnuAddFolder", QStringLiteral("Add Folder"), nullptr), &QAction::triggered, this,
            [this] { addEntry(true); });
    connect(add("mnuAddItem", QStringLiteral("Add Item"), nullptr), &QAction::triggered, this,
            [this] { addEntry(false); });
    add("mnuEdit", QStringLiteral("Rename"), &frmOrganizer::rename);
    m_options->addSeparator();
    add("mnuDelete", QStringLiteral("Delete"), &frmOrganizer::deleteSelection);
    m_options->addSeparator();
    connect(add("mnuCut", QStringLiteral("Cut"), nullptr), &QAction::triggered, this,
            [this] { cutOrCopy(MoveKind::Move); });
    connect(add("mnuCopy", QStringLiteral("Copy"), nullptr), &QAction::triggered, this,
            [this] { cutOrCopy(MoveKind::Copy); });
    add("mnuPaste", QStringLiteral("Paste"), &frmOrganizer::paste);
    m_options->addSeparator();
    add("mnuHistory", QStringLiteral("History..."), &frmOrganizer::openHistory);
    m_options->addSeparator();
    // Each export action captures its own export key by value and hands it to exportSelection.
    for (const auto& [name, text, exportKey] :
         {std::tuple{"mnuExportTable", "Export to Table", menukeys::kExportTable},
          std::tuple{"mnuExportTableStruct", "Export to Table (structured)", menukeys::kExportTableStructure},
          std::tuple{"mnuExportMatrix", "Export to Matrix", menukeys::kExportMatrix}})
        connect(add(name, QString::fromLatin1(text), nullptr), &QAction::triggered, this,
                [this, key = exportKey] { exportSelection(key); });
}

void frmOrganizer::Form_Load() {
    try {
        s_open = true;
        m_timer1->stop();
        m_tmrLabelEdit->stop();
        // The drag delay comes from the settings, 1000 by default, as a QTimer interval in
        // milliseconds.
        m_timer1->setInterval(platform::SettingsStore::readInt(kApplication, QStringLiteral("frmOrganizer."),
                                                               QStringLiteral("Timer Master"), 1000));
        // The rename editor opens 200 ms after addEntry, and afterlabeledit runs 200 ms after an
        // edit ends.
        m_tmrLabelEdit->setInterval(200);
        m_ui->lblNoEncryption->hide();
        // Paste is off at each load and is enabled only by a later cut or copy.
        findChild<QAction*>(QStringLiteral("mnuPaste"))->setEnabled(false);

        const platform::TwipSize screen = platform::WindowPlacement::screenSize(this);
        // The default size is half the screen in each direction, but never below kMinimumSize.
        const qint32 width = std::max(kMinimumSize, screen.width / 2);
        const qint32 height = std::max(kMinimumSize, screen.height / 2);
        platform::keepPlacement(*this,
                                platform::WindowPlacement(QStringLiteral("frmOrganizer"), width, height));
        // Without a stored value, the split defaults to half the window. At 96 dpi an 800 pixel
        // window gives 400 pixels, stored as 6000 twips and converted back to 400, leaving 400 for
        // the right pane. The right pane always gets at least 1 pixel.
        const qint32 split = platform::SettingsStore::readInt(
            kApplication, QStringLiteral("splitPPPVertWht"), QStringLiteral("Left"),
            platform::twips::fromPixels(this->width() / 2, logicalDpiX()));
        const int left = platform::twips::toPixels(split, logicalDpiX());
        m_ui->splitPPPVertWht->setSizes({left, std::max(1, this->width() - left)});

        setEditButtons(false);
        m_ui->fraLeft->setTitle({});
        m_ui->fraRight->setTitle({});
        m_ui->txtSearch->clear();
        m_ui->richText->clear();
        m_loadedText.clear();
        m_ui->cmdNext->setEnabled(false);
        ItemList::LVSetColumns(m_ui->lvItems);
        // The drag object receives Timer1 here, before any mouse press can reach it.
        m_drag->init(QStringLiteral("tvMenuNode"), m_timer1);
        // The tree is filled before showNode reads its current node.
        m_tree->TVLoadOrganizerTree(m_session.options.bSharedUse);
        showNode(m_ui->tvMenuNode->currentItem());
        platform::bringToFront(*this);
    } catch (const std::exception& error) {
        logFailure(LogSite{kModule, "Form_Load"}, describe(error));
    }
}

void frmOrganizer::closeEvent(QCloseEvent* event) {
    // An unsaved edit that the user keeps open cancels the close.
    if (!settleUnsavedEdit()) {
        event->ignore();
        return;
    }
    s_open = false;
    QWidget::closeEvent(event);
}

// Returns true when leaving the current item is allowed: nothing was edited, the user saved
// successfully, or the user discarded the edit. Cancel returns false, and the caller keeps the
// current node or window open.
bool frmOrganizer::settleUnsavedEdit() {
    // Loading a text enables Save as well, so what counts is whether the text differs from the one loaded.
    if (!m_ui->cmdEditAction_0->isEnabled() || m_selection.empty() ||
        m_ui->richText->toPlainText() == m_loadedText)
        return true;
    const auto& edited = m_selection.entries.front();
    const qint32 row = m_tables.GetIndexFromClipKey(edited.key, edited.mode);
    // If the item's row is gone, the question shows an empty caption.
    const QString caption = row >= 0 ? m_tables.clip(row).sMenuText : QString();
    switch (
        m_messages.askToSave(QStringLiteral("The text of \"%1\" has changed. Save the change?").arg(caption),
                             QStringLiteral("Organizer"))) {
    case platform::UserMessages::SaveAnswer::Save:
        editAction(0);
        // A text that could not be saved is still in the editor; leaving it now would lose it after all.
        return !m_ui->cmdEditAction_0->isEnabled();
    case platform::UserMessages::SaveAnswer::Discard:
        // Disabling the buttons makes a second call return true at once, without asking again.
        setEditButtons(false);
        return true;
    case platform::UserMessages::SaveAnswer::Cancel:
        break;
    }
    return false;
}

void frmOrganizer::setStatus(const QString& text) {
    m_ui->StatusBar1->showMessage(text);
}

void frmOrganizer::setEditButtons(bool enabled) {
    m_ui->cmdEditAction_0->setEnabled(enabled);
    m_ui->cmdEditAction_1->setEnabled(enabled);
}

QString frmOrganizer::pathOf(QTreeWidgetItem* node) const {
    // Captions are collected from the node up through its parents, so the result reads from the
    // root down, for example Root\Folder\Item.
    QStringList names;
    for (; node; node = node->parent())
        names.prepend(node->text(0));
    return names.join(QLatin1Char('\\'));
}

// Null and placeholder nodes are ignored. m_selection takes the node even when its row is missing,
// while m_currentFolder changes only for a row that is found, folder or Text item alike.
void frmOrganizer::showNode(QTreeWidgetItem* node) {
    if (!node)
        return;
    const QString nodeKey = ItemTree::keyOf(node);
    if (isPlaceholder(nodeKey))
        return;
    const qint32 key = tree::keyFromNodeKey(nodeKey);
    const DbMode mode = modeOfKey(nodeKey);
    m_selection.entries = {{key, mode, nodeKey}};
    const qint32 row = m_tables.GetIndexFromClipKey(key, mode);
    if (row < 0) {
        setStatus(QStringLiteral("Invalid key."));
        return;
    }
    const ClipRecord& item = m_tables.clip(row);
    m_currentFolder = nodeKey;
    if (item.bMenuStyle == kStyleFolder) {
        m_ui->lblNoEncryption->hide();
        m_ui->chkEncrypt->hide();
        // Tells the drag object which folder the list shows. listFolder later compares new items'
        // parents with it.
        m_drag->LVIsShowing(nodeKey);
        m_ui->lvItems->show();
        m_ui->richText->hide();
        m_ui->richText->setEnabled(false);
        m_ui->richText->clear();
        setStatus(pathOf(node));
        setEditButtons(false);
        m_ui->lvItems->clear();
        // Scans from ClipCount down to just above SystemItemBoundary, adding each direct child of
        // the folder. Rows at or below the boundary are never listed.
        for (qint32 r = m_tables.ClipCount; r > m_tables.SystemItemBoundary; --r)
            if (m_tables.clip(r).lParentKey == key)
                ItemList::LVAddItem(m_tables, r, m_ui->lvItems);
        return;
    }
    const qint16 encrypted = item.itemencrypted;
    m_ui->lvItems->hide();
    m_ui->richText->show();
    m_ui->chkEncrypt->show();
    // Without a passphrase for this database, the notice label takes the place of the encryption
    // box.
    const bool passphrase = m_commands->hasPassphrase(mode);
    m_ui->lblNoEncryption->setVisible(!passphrase);
    m_ui->chkEncrypt->setVisible(passphrase);
    setEditButtons(false);
    // The box shows the stored state but stays disabled until the text is edited.
    m_ui->chkEncrypt->setEnabled(false);
    m_ui->chkEncrypt->setChecked(encrypted != 0);
    QString text;
    if (!m_commands->storedText(key, mode, text)) {
        // An editor showing nothing could be saved over the text: it stays closed until the text loads.
        m_ui->richText->setEnabled(false);
        m_ui->richText->clear();
        setStatus(QStringLiteral("The text of this item could not be read."));
        return;
    }
    m_ui->richText->setEnabled(true);
    setStatus(pathOf(node));
    m_ui->richText->setPlainText(text);
    // The loaded text is read back from the editor rather than taken from text, so
    // settleUnsavedEdit compares like with like.
    m_loadedText = m_ui->richText->toPlainText();
    m_ui->richText->setFocus();
}

void frmOrganizer::selectListRows() {
    dragdrop::ItemSelection selection;
    for (QTreeWidgetItem* row : m_ui->lvItems->selectedItems()) {
        const QString key = row->data(0, ItemList::KeyRole).toString();
        // Placeholder rows are skipped, and at most 1000 rows are taken. Further selected rows are
        // left out of m_selection.
        if (isPlaceholder(key) || selection.count() >= 1000)
            continue;
        selection.entries.push_back({tree::keyFromNodeKey(key), modeOfKey(key), key});
    }
    m_selection = selection;
}

// Returns false when no menu was shown, either because the tree has no real current node or
// because the selected item is gone.
bool frmOrganizer::openOptionsMenu(bool onTree, const QPoint& at) {
    m_menuOnTree = onTree;
    if (onTree) {
        QTreeWidgetItem* node = m_ui->tvMenuNode->currentItem();
        const QString key = ItemTree::keyOf(node);
        if (!node || isPlaceholder(key))
            return false;
        m_selection.entries = {{tree::keyFromNodeKey(key), modeOfKey(key), key}};
    } else {
        selectListRows();
    }
    // Paste is offered only when the move buffer holds items, and export only when an export
    // handler is set.
    const OptionsMenuState state = m_commands->optionsMenu(m_selection, m_moveBuffer.empty(), bool(m_export));
    if (!state.opens)
        return false;
    auto set = [this](const char* name, bool enabled) {
        findChild<QAction*>(QString::fromLatin1(name))->setEnabled(enabled);
    };
    findChild<QAction*>(QStringLiteral("mnuText"))->setText(state.text);
    set("mnuAddFolder", state.addFolder);
    set("mnuAddItem", state.addItem);
    set("mnuEdit", state.rename);
    set("mnuDelete", state.remove);
    set("mnuCut", state.cut);
    set("mnuCopy", state.copy);
    set("mnuPaste", state.paste);
    set("mnuExportTable", state.exportTable);
    set("mnuExportTableStruct", state.exportTableStruct);
    set("mnuExportMatrix", state.exportMatrix);
    set("mnuHistory", state.history);
    m_options->popup(at);
    return true;
}

// The history window is created on first use, parented to this window, and reused after that.
void frmOrganizer::openHistory() {
    if (m_selection.empty())
        return;
    const auto entry = m_selection.entries.front();
    if (!m_history)
        m_history = new frmHistory(m_tables, m_database, m_messages, this);
    m_history->launch(entry.mode, entry.key);
}

// Only the first selected entry is exported. The handler receives the chosen export key and the
// rows from exportRows.
void frmOrganizer::exportSelection(qint32 exportKey) {
    if (m_selection.empty() || !m_export)
        return;
    const auto entry = m_selection.entries.front();
    m_export(exportKey, m_commands->exportRows(entry.key, entry.mode));
}

// Index 0 is Save and index 1 is Cancel. Either one stores the encryption box as the database's
// preference for new items.
void frmOrganizer::editAction(int index) {
    if (m_selection.empty())
        return;
    const auto entry = m_selection.entries.front();
    OrganizerCommands::setEncryptionPreference(entry.mode, m_ui->chkEncrypt->isChecked());
    if (index == 0) {
        if (!m_commands->saveText(entry.key, entry.mode, m_ui->richText->toPlainText(),
                                  m_ui->chkEncrypt->isChecked())) {
            // The edited text stays in the editor, so the user can try again.
            setStatus(QStringLiteral("The text could not be saved."));
            return;
        }
    } else {
        // Cancel reloads the stored text. If the read fails, the edited text and the enabled
        // buttons stay as they were.
        QString text;
        if (!m_commands->storedText(entry.key, entry.mode, text)) {
            setStatus(QStringLiteral("The text of this item could not be read."));
            return;
        }
        m_ui->richText->setPlainText(text);
    }
    // After success the baseline is reset and the buttons are disabled, so settleUnsavedEdit finds
    // nothing to ask.
    m_loadedText = m_ui->richText->toPlainText();
    setEditButtons(false);
    m_ui->chkEncrypt->setEnabled(false);
}

void frmOrganizer::rename() {
    QTreeWidgetItem* node = m_ui->tvMenuNode->currentItem();
    if (!m_menuOnTree) {
        // A list row is renamed on its tree node, which shows the same caption.
        QTreeWidgetItem* row = m_ui->lvItems->currentItem();
        if (!row)
            return;
        node = m_tree->TVFindNodeByKey(row->data(0, ItemList::KeyRole).toString());
    }
    if (!node)
        return;
    // Pending edit 1 marks a rename for afterlabeledit, and m_renaming blocks node changes until
    // the edit is processed.
    m_pendingEdit = 1;
    m_renaming = true;
    // The key and the old caption are kept because the node's text changes while it is being
    // edited.
    m_editedKey = ItemTree::keyOf(node);
    m_editedText = node->text(0);
    m_tree->startLabelEdit(node);
}

void frmOrganizer::addEntry(bool folder) {
    // Pending edit 2 is a new folder and 3 a new item. Any earlier placeholder is removed first,
    // so at most one exists.
    m_pendingEdit = folder ? 2 : 3;
    delete m_placeholder;
    m_placeholder = nullptr;
    if (!m_menuOnTree) {
        const auto rows = m_ui->lvItems->selectedItems();
        if (rows.size() == 1) {
            const QString key = rows.front()->data(0, ItemList::KeyRole).toString();
            // A single selected folder in the list becomes the shown node, so the new entry goes
            // inside it.
            const qint32 row = m_tables.GetIndexFromClipKey(tree::keyFromNodeKey(key), modeOfKey(key));
            if (row >= 0 && m_tables.clip(row).bMenuStyle == kStyleFolder)
                showNode(m_tree->TVSelectNodeByKey(key));
        }
        m_ui->lvItems->clearSelection();
    }
    QTreeWidgetItem* parent = m_tree->TVFindNodeByKey(m_currentFolder);
    if (!parent)
        return;
    // Beside a Text item, below a folder: where the new entry will be stored.
    if (ItemTree::imageOf(parent) == tree::kImageText && parent->parent())
        parent = parent->parent();
    m_placeholder = new QTreeWidgetItem(parent, {OrganizerCommands::kPlaceholder});
    m_placeholder->setData(0, ItemTree::KeyRole, folder ? kFolderPlaceholder : kItemPlaceholder);
    m_placeholder->setData(0, ItemTree::ImageRole, int(tree::kImageText));
    m_placeholder->setIcon(0, ItemTree::image(tree::kImageText));
    m_placeholder->setFlags(m_placeholder->flags() | Qt::ItemIsEditable);
    m_ui->tvMenuNode->scrollToItem(m_placeholder);
    // The editor is opened by tmrLabelEdit 200 ms later, not here.
    m_labelStarting = true;
    m_tmrLabelEdit->start();
}

void frmOrganizer::labelEditEnded(QTreeWidgetItem* node, bool changed, const QString& text) {
    // Only the outcome is kept. The timer defers afterlabeledit until the editor's own signal has
    // finished.
    Q_UNUSED(node);
    m_editChanged = changed;
    m_newText = text;
    m_labelStarting = false;
    m_tmrLabelEdit->start();
}

void frmOrganizer::afterlabeledit() {
    try {
        // The pending kind is cleared first, so a second timer firing finds nothing to do.
        const int pending = m_pendingEdit;
        m_pendingEdit = 0;
        m_renaming = false;
        if (pending == 1) {
            // An edit that was cancelled, blank, or different only by surrounding blanks stores
            // nothing.
            if (!m_editChanged || !OrganizerCommands::renameChanges(m_editedText, m_newText))
                return;
            const qint32 key =
                m_commands->rename(tree::keyFromNodeKey(m_editedKey), modeOfKey(m_editedKey), m_newText);
            if (key == 0) {
                setStatus(QStringLiteral("The new name could not be stored."));
                return;
            }
            const qint32 row = m_tables.GetIndexFromClipKey(key, modeOfKey(m_editedKey));
            // The caption is read back from the row because the stored one can differ from what
            // was typed, for example by trimming.
            const QString caption = m_tables.clip(row).sMenuText;
            m_tree->TVSetNodeText(m_editedKey, caption);
            // A list row for the same item shows the same caption, so it is updated too.
            for (int i = 0; i < m_ui->lvItems->topLevelItemCount(); ++i)
                if (m_ui->lvItems->topLevelItem(i)->data(0, ItemList::KeyRole).toString() == m_editedKey)
                    m_ui->lvItems->topLevelItem(i)->setText(0, caption);
            return;
        }
        if (pending != 2 && pending != 3)
            return;
        // The placeholder is removed whether or not anything gets stored.
        delete m_placeholder;
        m_placeholder = nullptr;
        if (!m_editChanged || !OrganizerCommands::namesNewEntry(m_newText))
            return;
        // The reference is the shown folder or Text item. addItem puts the new entry below a
        // folder or beside a Text item.
        const QString reference = m_currentFolder;
        const qint32 row = m_commands->addItem(tree::keyFromNodeKey(reference), modeOfKey(reference),
                                               m_newText, pending == 2);
        if (row < 0) {
            setStatus(QStringLiteral("The new item could not be stored."));
            return;
        }
        const ClipRecord& added = m_tables.clip(row);
        // The list gets the new row only when it is showing the new item's parent folder.
        if (m_drag->listFolder() == tree::nodeKey(added.DBMode, added.lParentKey))
            ItemList::LVAddItem(m_tables, row, m_ui->lvItems);
        const QString addedKey = tree::nodeKey(added.DBMode, added.lClipKey);
        m_tree->TVAddItem(false, row);
        // From the tree menu the new entry becomes the shown node. From the list menu the
        // reference is shown again, which refreshes the list.
        if (m_menuOnTree)
            showNode(m_tree->TVSelectNodeByKey(addedKey));
        else
            showNode(m_tree->TVSelectNodeByKey(reference));
    } catch (const std::exception& error) {
        logFailure(LogSite{kModule, "afterlabeledit"}, describe(error));
    }
}

void frmOrganizer::deleteSelection() {
    if (m_selection.empty())
        return;
    // The selection is copied because showNode, called at the end, replaces m_selection.
    const dragdrop::ItemSelection chosen = m_selection;
    QString question;
    // One item, or any tree menu, names the shown caption in the question. Several list rows are
    // named by their count.
    if (chosen.count() == 1 || m_menuOnTree) {
        QTreeWidgetItem* shown =
            m_menuOnTree ? m_ui->tvMenuNode->currentItem() : m_ui->lvItems->currentItem();
        question = OrganizerCommands::deleteQuestion(shown ? shown->text(0) : QString());
    } else {
        question = OrganizerCommands::deleteQuestion(chosen.count());
    }
    if (!m_messages.question(question, OrganizerCommands::kDeleteTitle))
        return;
    // The move buffer is emptied so that no later paste can refer to deleted items.
    m_moveBuffer.clear();
    m_drag->setCopyItems({});
    bool asked = false;
    OrganizerCommands::FolderQuestion ask;
    // m_askFolder is wrapped so the window knows whether the folder dialog ran.
    if (m_askFolder)
        ask = [this, &asked](qint32 key, DbMode mode) {
            asked = true;
            m_askFolder(key, mode);
        };
    const std::vector<QString> gone = m_commands->deleteItems(chosen, ask);
    const QString shownKey = m_currentFolder;
    for (const QString& key : gone)
        removeNode(key);
    if (asked)
        m_tree->TVLoadOrganizerTree(m_session.options.bSharedUse);
    // Fewer gone keys than chosen entries means at least one item is still there.
    if (static_cast<qint32>(gone.size()) < chosen.count())
        setStatus(QStringLiteral("Some of the items could not be deleted."));
    // The previously shown node is shown again if it survived. Otherwise the tree's current node
    // is shown.
    QTreeWidgetItem* node = m_tree->TVFindNodeByKey(shownKey);
    showNode(node ? m_tree->TVSelectNodeByKey(shownKey) : m_ui->tvMenuNode->currentItem());
}

void frmOrganizer::cutOrCopy(MoveKind kind) {
    // The buffer holds the selection as it is now, and MoveKind decides at paste time whether the
    // items move or are copied.
    m_moveBuffer = m_selection;
    m_bufferKind = kind;
    m_drag->setCopyItems(m_moveBuffer);
    findChild<QAction*>(QStringLiteral("mnuPaste"))->setEnabled(true);
}

void frmOrganizer::paste() {
    if (m_moveBuffer.empty())
        return;
    // The target is the shown node. A paste empties the buffer, so each cut or copy pastes once.
    const QString target = m_currentFolder;
    m_drag->setCopyItems(m_moveBuffer);
    m_drag->Paste(m_bufferKind, target);
    findChild<QAction*>(QStringLiteral("mnuPaste"))->setEnabled(false);
    m_moveBuffer.clear();
    // The status is read after Paste and before showNode replaces it with the path.
    const QString status = m_ui->StatusBar1->currentMessage();
    if (QTreeWidgetItem* node = m_tree->TVFindNodeByKey(target))
        showNode(node);
    // What the paste reported stays readable.
    if (status != pathOf(m_tree->TVFindNodeByKey(target)))
        setStatus(status);
}

void frmOrganizer::findNext() {
    // The search starts from m_searchStart, which a change of search text resets to 1.
    if (QTreeWidgetItem* node = m_tree->TVFindNextByText(m_ui->txtSearch->text(), m_searchStart))
        showNode(node);
}

void frmOrganizer::removeNode(const QString& key) {
    m_tree->TVRemoveNodeByKey(key);
    ItemList::LVRemoveItemByKey(m_ui->lvItems, key);
}

// Adds a moved or copied item to the list, when the list shows its parent, and adds the item and
// its whole subtree to the tree.
void frmOrganizer::itemPlaced(qint32 key, DbMode mode) {
    try {
        const qint32 row = m_tables.GetIndexFromClipKey(key, mode);
        if (row < 0)
            return;
        const ClipRecord& item = m_tables.clip(row);
        if (m_drag->listFolder() == tree::nodeKey(mode, item.lParentKey))
            ItemList::LVAddItem(m_tables, row, m_ui->lvItems);
        // Parents before children: each node needs its parent's node to be there.
        std::vector<qint32> pending{key};
        while (!pending.empty()) {
            const qint32 next = pending.back();
            pending.pop_back();
            const qint32 r = m_tables.GetIndexFromClipKey(next, mode);
            // A node that could not be added is not descended into, since its children would have
            // no parent node.
            if (r < 0 || !m_tree->TVAddItem(false, r))
                continue;
            std::vector<qint32> children;
            if (m_tables.GetChildIndexes(next, mode, children) < 0)
                continue;
            // The children are pushed after their parent's node exists, so each is added later
            // from the stack with its parent already present.
            for (qint32 child : children)
                pending.push_back(m_tables.clip(child).lClipKey);
        }
        if (QTreeWidgetItem* node = m_tree->TVFindNodeByKey(tree::nodeKey(mode, key)))
            m_ui->tvMenuNode->scrollToItem(node);
    } catch (const std::exception& error) {
        // Failures are logged under the drag object's site, which placed the item.
        logFailure(LogSite{QStringLiteral("clsDragDrop."), "loadallforkey"}, describe(error));
    }
}

void frmOrganizer::NotifiedOfNewItem(qint32 row, DbMode mode) {
    Q_UNUSED(mode);
    // Only the tree learns of the new row. The list is not refreshed here.
    m_tree->TVAddItem(false, row);
}

void frmOrganizer::NotifiedOfChangedItem(qint32 row, DbMode mode) {
    // Rows outside 0 to ClipCount are ignored, and only the node's caption is updated.
    if (row < 0 || row > m_tables.ClipCount)
        return;
    const ClipRecord& item = m_tables.clip(row);
    m_tree->TVSetNodeText(tree::nodeKey(mode, item.lClipKey), item.sMenuText);
}

// The drag: Timer1 starts it while the button is still down; the tree's viewport takes drops only of
// this window's own kind.

void frmOrganizer::startDrag() {
    // The timer is stopped so that one held press starts at most one drag.
    m_timer1->stop();
    QWidget* source = m_dragFromTree ? static_cast<QWidget*>(m_ui->tvMenuNode) : m_ui->lvItems;
    if (m_dragFromTree) {
        const QString key = ItemTree::keyOf(m_ui->tvMenuNode->currentItem());
        // Without a real current node, such as an empty tree or a placeholder, no drag starts.
        if (key.isEmpty() || isPlaceholder(key))
            return;
        m_selection.entries = {{tree::keyFromNodeKey(key), modeOfKey(key), key}};
    } else {
        selectListRows();
    }
    // The dragged items become the move buffer as a move, which the drag object uses on drop.
    m_moveBuffer = m_selection;
    m_bufferKind = MoveKind::Move;
    m_drag->setCopyItems(m_moveBuffer);
    if (!m_drag->Startdragging(m_dragFromTree))
        return;
    auto* drag = new QDrag(source);
    auto* data = new QMimeData;
    // The payload is the source widget's name, which drop hands to DragDrop to tell a tree drag
    // from a list drag.
    data->setData(kDragType, source->objectName().toUtf8());
    drag->setMimeData(data);
    // exec blocks until the drag ends. Any drop is handled by eventFilter during this call.
    drag->exec(Qt::MoveAction);
    // The drop has run inside the drag loop, or the drag ended without one.
    if (m_drag->isDragging())
        m_drag->CancelDragClip();
}

// Returns true for drag events on the tree, which it consumes. All other events are passed on
// unchanged.
bool frmOrganizer::eventFilter(QObject* watched, QEvent* event) {
    QWidget* treeViewport = m_ui->tvMenuNode->viewport();
    const bool onTree = watched == treeViewport;
    const bool onList = watched == m_ui->lvItems->viewport();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if ((onTree || onList) && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            m_dragFromTree = onTree;
            m_drag->mouseDown();
        }
        break;
    case QEvent::MouseButtonRelease:
        if (onTree || onList) {
            m_timer1->stop();
            m_drag->mouseUp();
        }
        break;
    case QEvent::KeyPress:
        if (watched == m_ui->tvMenuNode)
            m_drag->KeyDown(static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape ? 27 : 0);
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove:
        if (onTree)
            return dragOver(event);
        break;
    case QEvent::DragLeave:
        if (onTree) {
            clearDropHighlight();
            return true;
        }
        break;
    case QEvent::Drop:
        if (onTree)
            return drop(event);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

bool frmOrganizer::dragOver(QEvent* event) {
    auto* move = static_cast<QDragMoveEvent*>(event);
    // A drag without this window's type is refused but still consumed, so the tree's own drag
    // handling never sees it.
    if (!move->mimeData()->hasFormat(kDragType)) {
        move->ignore();
        return true;
    }
    try {
        QTreeWidget* tv = m_ui->tvMenuNode;
        const QPoint at = move->position().toPoint();
        // The position is converted to twips to compare with the zones. At 96 dpi the top zone is
        // about 7 pixels and the bottom zone 25 pixels.
        const qint32 y = platform::twips::fromPixels(at.y(), logicalDpiY());
        const qint32 height = platform::twips::fromPixels(tv->viewport()->height(), logicalDpiY());
        // Over the scroll zones, the tree scrolls one step per move event instead of aiming at a
        // node.
        if (y > 0 && y < kScrollUpZone) {
            tv->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        } else if (y > height - kScrollDownZone) {
            tv->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        } else {
            QTreeWidgetItem* node = tv->itemAt(at);
            // The highlight follows the node under the pointer, and the previous highlight is
            // cleared first.
            if (node != m_dropNode) {
                clearDropHighlight();
                m_dropNode = node;
                if (node)
                    node->setBackground(0, tv->palette().highlight());
            }
            // A collapsed node with children opens when the pointer rests on it, so the drag can
            // reach its children.
            if (node && node->childCount() > 0 && !node->isExpanded()) {
                node->setExpanded(true);
                m_expandedNode = node;
            }
            // DragOverFeedback is asked only when the pointer reaches a new node. Its answer is
            // kept for the moves that follow over the same node.
            if (node != m_feedbackNode) {
                m_feedbackNode = node;
                m_feedbackAllowed =
                    node && m_drag->DragOverFeedback(ItemTree::keyOf(node),
                                                     node->parent() ? node->parent()->text(0) : QString());
            }
        }
    } catch (const std::exception& error) {
        logFailure(LogSite{QStringLiteral("clsDragDrop."), "tvMenuNode_DragOver"}, describe(error));
        m_feedbackAllowed = false;
    }
    move->setDropAction(Qt::MoveAction);
    // A drag has to be taken on entering for the moves over the nodes to arrive at all.
    if (m_feedbackAllowed || event->type() == QEvent::DragEnter)
        move->accept();
    else
        move->ignore();
    return true;
}

// The target is the last highlighted node from dragOver, not the drop position. With no node, the
// target and parent are empty strings.
bool frmOrganizer::drop(QEvent* event) {
    auto* dropEvent = static_cast<QDropEvent*>(event);
    if (!dropEvent->mimeData()->hasFormat(kDragType)) {
        dropEvent->ignore();
        return true;
    }
    const QString source = QString::fromUtf8(dropEvent->mimeData()->data(kDragType));
    QTreeWidgetItem* node = m_dropNode;
    const QString target = node ? ItemTree::keyOf(node) : QString();
    // isText tells the drag object whether the target is a Text item rather than a folder.
    const bool isText = node && ItemTree::imageOf(node) == tree::kImageText;
    const QString parent = node && node->parent() ? ItemTree::keyOf(node->parent()) : QString();
    m_drag->DragDrop(source, target, isText, parent);
    dropEvent->setDropAction(Qt::MoveAction);
    dropEvent->accept();
    return true;
}

void frmOrganizer::clearDropHighlight() {
    // The background is reset only when a lookup by the node's key still returns this very node,
    // so a node already removed from the tree is not touched.
    if (m_dropNode && m_tree->TVFindNodeByKey(ItemTree::keyOf(m_dropNode)) == m_dropNode)
        m_dropNode->setBackground(0, QBrush());
    // Forgetting the feedback node makes the next move over any node ask DragOverFeedback again.
    m_dropNode = nullptr;
    m_feedbackNode = nullptr;
    m_expandedNode = nullptr;
    m_feedbackAllowed = false;
}

} // namespace mivora
