/*
 * Implements the modal Find dialog, which holds the search text, a tree of folders to tick, and
 * numbered slots of saved folder filters. The constructor connects the numbered button arrays and
 * both text fields. `load` must run before `exec`, because it fills the combo, the tree and the
 * filter buttons from `SearchFiles`. Closing through `Command1_Click` writes the outcome into the
 * caller's `SearchState`: the text, whether to search, and the rows of the ticked folders, which
 * are also saved as the default filter. `m_closing` ensures that only the first close does this
 * work.
 */
#include "search/gui/frmSearch.h"

#include "common/ErrorLog.h"
#include "common/Session.h"
#include "organizer/gui/ItemTree.h"
#include "organizer/tree/NodeKey.h"
#include "organizer/tree/TreePlan.h"
#include "platform/Clipboard.h"
#include "platform/UserMessages.h"
#include "platform/gui/WindowHome.h"
#include "platform/gui/WindowPlacement.h"
#include "search/SearchTree.h"
#include "store/table/ItemTables.h"
#include "ui_frmSearch.h"

#include <QLineEdit>
#include <QTimer>
#include <QTreeWidgetItemIterator>

namespace mivora {

namespace {

const QString kModule = QStringLiteral("frmSearch.");

platform::WindowPlacement placement() {
    return platform::WindowPlacement(QStringLiteral("frmSearch"), 10455, 6585);
}

// Collects the buttons named name_0, name_1 and so on in order, stopping at the first missing
// number. With cmdLoad_0, cmdLoad_1 and cmdLoad_3 present, only the first two are found.
template <typename Button> QList<Button*> controlArray(QWidget& window, const QString& name) {
    QList<Button*> controls;
    while (auto* control =
               window.findChild<Button*>(name + QLatin1Char('_') + QString::number(controls.size())))
        controls << control;
    return controls;
}

} // namespace

frmSearch::frmSearch(Session& session, ItemTables& tables, platform::Clipboard& clipboard,
                     platform::UserMessages& messages, SearchState& state, const QString& dataFolder,
                     QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::frmSearch>()), m_session(session), m_tables(tables),
      m_clipboard(clipboard), m_messages(messages), m_state(state), m_files(dataFolder) {
    ui->setupUi(this);
    m_tree = new ItemTree(ui->tvMenuNode, m_tables);
    ItemTree::TVSetStyle(ui->tvMenuNode);
    cmdLoad = controlArray<QPushButton>(*this, QStringLiteral("cmdLoad"));
    cmdSave = controlArray<QPushButton>(*this, QStringLiteral("cmdSave"));
    Command1 = controlArray<QPushButton>(*this, QStringLiteral("Command1"));
    // Each lambda captures its button's position, which equals the number in the button's name, so
    // one slot serves the whole array.
    for (int i = 0; i < cmdLoad.size(); ++i)
        connect(cmdLoad[i], &QPushButton::clicked, this, [this, i] { cmdLoad_Click(i); });
    for (int i = 0; i < cmdSave.size(); ++i)
        connect(cmdSave[i], &QPushButton::clicked, this, [this, i] { cmdSave_Click(i); });
    for (int i = 0; i < Command1.size(); ++i)
        connect(Command1[i], &QPushButton::clicked, this, [this, i] { Command1_Click(i); });
    connect(ui->cmdUnCheck, &QPushButton::clicked, this, &frmSearch::cmdUnCheck_Click);
    // Return in the search combo acts as button 0 and searches for the typed text. Return in the
    // clipboard field acts as button 2 and searches for the clipboard text.
    connect(ui->Combo1->lineEdit(), &QLineEdit::returnPressed, this, [this] { Command1_Click(0); });
    connect(ui->txtClipboard, &QLineEdit::returnPressed, this, [this] { Command1_Click(2); });
    // Both fields are filtered so that gaining focus selects their whole text; see eventFilter.
    ui->Combo1->lineEdit()->installEventFilter(this);
    ui->txtClipboard->installEventFilter(this);
}

frmSearch::~frmSearch() = default;

void frmSearch::load() {
    // step records how far the first block got, so a logged failure names the step that threw. The
    // later steps pass their own numbers from 4 to 7.
    qint16 step = 1;
    try {
        // The request is cleared before anything else, so a load that fails partway still leaves
        // the state saying no search was asked for.
        m_state.SearchRequested = false;
        ui->Combo1->setEditText(m_state.LastSearchText);
        ui->txtClipboard->clear();
        step = 2;
        platform::keepPlacement(*this, placement());
        step = 3;
        m_tree->fill(search::searchTree(m_tables, m_session.options.bSharedUse));
        setAllUnticked();
        m_state.SearchRequested = false;
    } catch (const std::exception& error) {
        logFailure(LogSite{kModule, "Form_Load"}, describe(error), 0, step);
        // A failure in the first block ends load entirely: no recent searches, no filters and no
        // clipboard text are filled in.
        return;
    }
    // From here on each step goes ahead whatever the one before it did.
    auto attempt = [](qint16 step, auto&& work) {
        try {
            work();
        } catch (const std::exception& error) {
            logFailure(LogSite{kModule, "Form_Load"}, describe(error), 0, step);
        }
    };
    attempt(4, [this] {
        const QString text = ui->Combo1->currentText();
        // Adding items can change the edit text, so the text set from LastSearchText is kept aside
        // and set again afterwards.
        ui->Combo1->addItems(m_files.loadresentsearches());
        ui->Combo1->setEditText(text);
    });
    // An empty suffix loads the filter that Command1_Click saves under the name Default. The tree
    // therefore starts ticked as it was at the last search.
    attempt(5, [this] { loadrestrictions(QString()); });
    attempt(6, [this] { prepareFilterButtons(); });
    attempt(7, [this] {
        // Only text on the clipboard fills txtClipboard; any other kind leaves the field empty, as
        // cleared above.
        const platform::ClipboardContent content = m_clipboard.read();
        if (content.kind == platform::ClipboardContent::Kind::Text)
            ui->txtClipboard->setText(content.text);
        if (!m_state.LastSearchText.isEmpty())
            ui->Combo1->lineEdit()->selectAll();
        platform::bringToFront(*this);
        ui->Combo1->setFocus();
    });
}

void frmSearch::prepareFilterButtons() {
    // The loop runs over the load buttons; a save button is labelled only where one exists at the
    // same index.
    for (int i = 0; i < cmdLoad.size(); ++i) {
        if (i < cmdSave.size())
            cmdSave[i]->setText(QStringLiteral("Save"));
        showFilterButton(i);
    }
}

void frmSearch::showFilterButton(int index) {
    QPushButton* button = cmdLoad[index];
    QFont font = button->font();
    const auto records = m_files.loadrestrictions(SearchFiles::slotSuffix(index));
    // With no records, for example when the filter file is missing, the button is left plain and
    // unnamed. A file with no records shows a bold button with an empty name. Otherwise the button
    // shows the first record's name, cut to kButtonNameLength.
    if (!records) {
        button->setText(QString());
        button->setToolTip(QStringLiteral("Load Search Filter"));
        font.setBold(false);
        button->setFont(font);
        return;
    }
    const QString name = records->empty() ? QString() : records->front().name;
    font.setBold(true);
    button->setFont(font);
    button->setToolTip(QStringLiteral("Load search filters for ") + name);
    button->setText(name.left(SearchFiles::kButtonNameLength));
}

void frmSearch::setAllUnticked() {
    // The blocker keeps the tree from emitting a change signal for every node while all the ticks
    // are reset.
    const QSignalBlocker quiet(ui->tvMenuNode);
    for (QTreeWidgetItemIterator it(ui->tvMenuNode); *it; ++it) {
        (*it)->setFlags((*it)->flags() | Qt::ItemIsUserCheckable);
        (*it)->setCheckState(0, Qt::Unchecked);
    }
}

QList<QTreeWidgetItem*> frmSearch::tickedNodes() const {
    QList<QTreeWidgetItem*> ticked;
    // The Checked filter walks the whole tree, so ticked nodes under unticked parents are
    // included.
    for (QTreeWidgetItemIterator it(ui->tvMenuNode, QTreeWidgetItemIterator::Checked); *it; ++it)
        ticked << *it;
    return ticked;
}

void frmSearch::loadrestrictions(const QString& suffix) {
    setAllUnticked();
    const auto records = m_files.loadrestrictions(suffix);
    if (!records)
        return;
    const QSignalBlocker quiet(ui->tvMenuNode);
    for (const FilterRecord& record : *records) {
        QTreeWidgetItem* node = m_tree->TVFindNodeByKey(record.key);
        // A node is ticked only when its key is found and its current mode matches the stored tag.
        // A stored key whose mode differs is ignored.
        if (node && QString::number(toNumber(ItemTree::modeOf(node))) == record.tag)
            node->setCheckState(0, Qt::Checked);
    }
}

void frmSearch::saveexistingrestrictions(const QString& suffix, const QString& name) {
    int nodes = 0;
    // Counting stops at two, which is all the check below needs.
    for (QTreeWidgetItemIterator it(ui->tvMenuNode); *it && nodes < 2; ++it)
        ++nodes;
    // With fewer than two nodes, nothing is written and the state keeps its earlier folder rows.
    if (nodes < 2)
        return;
    m_state.SearchFolderIndexes.clear();
    std::vector<FilterRecord> records;
    for (QTreeWidgetItem* node : tickedNodes()) {
        const QString key = ItemTree::keyOf(node);
        // Each node key is split into an item key and a mode, and a key without a mode counts as
        // built-in. The table row found for that pair is handed to the search.
        m_state.SearchFolderIndexes.push_back(m_tables.GetIndexFromClipKey(
            tree::keyFromNodeKey(key), tree::modeFromNodeKey(key).value_or(kModeBuiltIn)));
        records.push_back({key, QString::number(toNumber(ItemTree::modeOf(node))), name});
    }
    // The count is the last index, so it is -1 when nothing is ticked and 2 when three folders are
    // ticked.
    m_state.SearchFolderCount = static_cast<qint32>(m_state.SearchFolderIndexes.size()) - 1;
    // A failed write is only logged; the state above has already been updated.
    if (!m_files.saveexistingrestrictions(suffix, records))
        logFailure(LogSite{kModule, "saveexistingrestrictions"},
                   m_files.filterPath(suffix) + QStringLiteral(" could not be written."), 0, 2);
}

void frmSearch::Command1_Click(int index) {
    // Once a close has begun, further clicks and Return presses do nothing, and reject below
    // closes the dialog directly.
    if (m_closing)
        return;
    try {
        for (QPushButton* button : Command1)
            button->setEnabled(false);
        m_closing = true;
        // Index 1 is Cancel and asks for no search. Index 0 searches for the combo's text and
        // index 2 for the clipboard field's text.
        if (index == 1) {
            m_state.SearchRequested = false;
        } else {
            m_state.LastSearchText = index == 2 ? ui->txtClipboard->text() : ui->Combo1->currentText();
            m_state.SearchRequested = true;
            QStringList known;
            for (int i = 0; i < ui->Combo1->count(); ++i)
                known << ui->Combo1->itemText(i);
            // The recent list always records the combo's text, even when the search text came from
            // the clipboard field.
            if (!m_files.saveexistingsearch(ui->Combo1->currentText(), known))
                logFailure(LogSite{kModule, "Command1_Click"},
                           m_files.recentSearchesPath() + QStringLiteral(" could not be written."), 0, 1);
            // The ticked folders are saved as the default filter. At the same step they become the
            // state's folder rows for this search.
            saveexistingrestrictions(QString(), QStringLiteral("Default"));
        }
    } catch (const std::exception& error) {
        logFailure(LogSite{kModule, "Command1_Click"}, describe(error));
    }
    // The dialog closes even when the steps above threw: Cancel rejects and both searches accept.
    if (index == 1)
        QDialog::reject();
    else
        accept();
}

void frmSearch::reject() {
    // Escape and the window's close box cancel like the Cancel button.
    if (!m_closing)
        Command1_Click(1);
    else
        QDialog::reject();
}

void frmSearch::cmdLoad_Click(int index) {
    loadrestrictions(SearchFiles::slotSuffix(index));
}

void frmSearch::cmdSave_Click(int index) {
    const auto name = m_messages.input(QStringLiteral("Please enter a short name for this filter"),
                                       QStringLiteral("Mivora"));
    // When the input gives no name, the user cancelled, and nothing is saved.
    if (!name)
        return;
    saveexistingrestrictions(SearchFiles::slotSuffix(index), *name);
    // The button is redrawn so that it shows the new name in bold.
    showFilterButton(index);
}

void frmSearch::cmdUnCheck_Click() {
    setAllUnticked();
}

bool frmSearch::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn)
        if (auto* edit = qobject_cast<QLineEdit*>(watched))
            QTimer::singleShot(0, edit, &QLineEdit::selectAll);
    return QDialog::eventFilter(watched, event);
}

} // namespace mivora
