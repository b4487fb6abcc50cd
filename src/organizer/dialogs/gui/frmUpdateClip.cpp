/*
 * Edits one item's text and properties, moves it under another folder, opens its history, or hands
 * it over for deletion. ShowItem resets the controls through prepinterface, loads the item through
 * ItemProperties and fills the tabs. TabStrip1_Click switches the stacked page and turns OK into
 * Move on the third tab. cmdOK_Click either moves the item to the destination kept by
 * itemselected, or gathers the edited fields into ItemProperties::Edited and saves them.
 * m_loadedText holds the text as loaded, so an unchanged description is stored exactly as read and
 * a restored history version can replace it.
 */
#include "organizer/dialogs/gui/frmUpdateClip.h"

#include "organizer/dialogs/HandlerGuard.h"
#include "organizer/history/gui/frmHistory.h"
#include "platform/Clipboard.h"
#include "platform/UserMessages.h"
#include "platform/gui/DialogKeys.h"
#include "platform/gui/WindowPlacement.h"
#include "store/table/ItemTables.h"
#include "ui_frmUpdateClip.h"

namespace mivora {
namespace {

const QString kModule = QStringLiteral("frmUpdateClip.");
// Index of the "Move" tab, the third tab added by prepinterface; it also selects the third page of
// stkEdit.
constexpr int kMoveTab = 2;

platform::WindowPlacement placement() {
    return platform::WindowPlacement(QStringLiteral("frmUpdateClip"), 6720, 5085);
}

} // namespace

frmUpdateClip::frmUpdateClip(const ItemDialogParts& parts, QWidget* parent)
    : QWidget(parent, Qt::Window), m_ui(std::make_unique<Ui::frmUpdateClip>()), m_parts(parts),
      m_properties(parts.tables, parts.database, parts.menus, parts.move) {
    m_ui->setupUi(this);
    platform::bindDialogKeys(*this, m_ui->cmdOK, m_ui->cmdCancel);
    // Qt deletes the widget after each close, so every exit path below ends this window's life.
    setAttribute(Qt::WA_DeleteOnClose);
    attachPicker(*m_ui->ctlItemSelect1, this, parts,
                 [this](DbMode mode, qint32 key, qint16 level, qint16 category) {
                     itemselected(mode, key, level, category);
                 });
    connect(m_ui->TabStrip1, &QTabBar::currentChanged, this, &frmUpdateClip::TabStrip1_Click);
    connect(m_ui->cmdOK, &QPushButton::clicked, this, &frmUpdateClip::cmdOK_Click);
    connect(m_ui->cmdCancel, &QPushButton::clicked, this, &QWidget::close);
    connect(m_ui->cmdDelete, &QPushButton::clicked, this, &frmUpdateClip::cmdDelete_Click);
    connect(m_ui->cmdHistory, &QPushButton::clicked, this, &frmUpdateClip::cmdHistory_Click);
    // The placement is restored once, at construction, before any item is shown.
    platform::keepPlacement(*this, placement());
}

frmUpdateClip::~frmUpdateClip() = default;

void frmUpdateClip::prepinterface() {
    // Tab signals are blocked while the tabs are rebuilt, so removing and adding them does not
    // reach TabStrip1_Click; the explicit call at the end makes up for that.
    const QSignalBlocker quiet(m_ui->TabStrip1);
    while (m_ui->TabStrip1->count() > 0)
        m_ui->TabStrip1->removeTab(0);
    const char* tabs[][2] = {{"Description", "a"}, {"System Properties", "b"}, {"Move", "c"}};
    for (const auto& tab : tabs) {
        const int index = m_ui->TabStrip1->addTab(QString::fromLatin1(tab[0]));
        // The tab data is a short tag only; pages are chosen by tab index.
        m_ui->TabStrip1->setTabData(index, QString::fromLatin1(tab[1]));
    }
    m_ui->cmbDatabase->clear();
    m_ui->cmbDatabase->addItems(ItemProperties::databaseEntries());
    m_ui->cmbMenuStyle->clear();
    m_ui->cmbMenuStyle->addItems(ItemProperties::styleEntries());
    // Index -1 leaves the box empty until ShowItem selects the item's own position.
    m_ui->cmbMenuStyle->setCurrentIndex(-1);
    m_ui->cmbCategory->clear();
    m_ui->cmbCategory->addItems(ItemProperties::categoryEntries());
    m_ui->cmbCategory->setCurrentIndex(-1);
    m_ui->txtDescription->clear();
    m_ui->txtLevel->clear();
    m_ui->chkCached->setChecked(false);
    m_ui->chkRootItem->setChecked(false);
    m_ui->chkMenuItem->setChecked(false);
    m_ui->cmdDelete->setEnabled(false);
    m_ui->cmdOK->setEnabled(false);
    // Forgets the last destination, so the Move check starts from an empty pick for each item
    // shown.
    m_destination = {};
    m_ui->TabStrip1->setCurrentIndex(0);
    TabStrip1_Click(0);
}

void frmUpdateClip::ShowItem(qint32 lItemKey, bool forcedUse, DbMode idbsavemode) {
    Q_UNUSED(forcedUse);
    runGuarded(kModule, QStringLiteral("ShowItem"), [&] {
        prepinterface();
        const std::optional<ItemProperties::Shown> shown = m_properties.open(lItemKey, idbsavemode);
        // An item that cannot be opened closes the window without a message; the widget is deleted
        // afterwards.
        if (!shown) {
            close();
            return;
        }
        m_shownKey = shown->key;
        m_shownMode = idbsavemode;
        // History is offered only for items in kModeShared or kModePersonal.
        m_ui->cmdHistory->setEnabled(idbsavemode == kModeShared || idbsavemode == kModePersonal);
        m_ui->txtItemKey->setText(QString::number(shown->key));
        m_ui->txtItemName->setText(shown->caption);
        m_ui->txtParentKey->setText(QString::number(shown->parentKey));
        m_ui->txtParentName->setText(shown->path);
        m_ui->cmbDatabase->setCurrentIndex(shown->databasePosition);
        m_ui->chkEncrypt->setChecked(shown->encrypted);
        m_ui->cmbCategory->setCurrentIndex(shown->categoryPosition);
        m_ui->cmbMenuStyle->setCurrentIndex(shown->stylePosition);
        m_ui->txtLevel->setText(shown->level);
        m_ui->chkMenuItem->setChecked(shown->menuItem);
        m_ui->chkRootItem->setChecked(shown->rootItem);
        m_ui->chkCached->setChecked(shown->cached);
        // m_loadedText keeps the stored line ends while the box shows system line ends; editedText
        // converts back only when the two differ.
        m_loadedText = shown->text;
        m_ui->txtDescription->setPlainText(platform::toSystemLineEnds(m_loadedText));
        // A text that could not be read is kept as stored: it can be neither edited nor re-enciphered here.
        m_ui->txtDescription->setReadOnly(!shown->textLoaded);
        m_ui->chkEncrypt->setEnabled(shown->textLoaded);
        if (!shown->textLoaded)
            m_ui->txtDescription->setPlaceholderText(
                QStringLiteral("The text could not be read from the database; it stays as it is stored."));
        m_ui->ctlItemSelect1->launch();
        // Re-applies the current tab, so the OK caption and the Move check match the item just
        // loaded.
        TabStrip1_Click(m_ui->TabStrip1->currentIndex());
        showInFront(m_parts, *this);
        m_ui->txtItemName->setFocus();
    });
}

void frmUpdateClip::TabStrip1_Click(int tab) {
    // An index of -1, reported when the bar has no current tab, is ignored.
    if (tab < 0)
        return;
    // m_frame records the tab, so itemselected and cmdOK_Click know whether Move is active.
    m_frame = tab;
    m_ui->stkEdit->setCurrentIndex(tab);
    if (tab == kMoveTab) {
        m_ui->cmdOK->setText(QStringLiteral("Move"));
        m_ui->cmdDelete->setEnabled(false);
        evaluateMove();
    } else {
        m_ui->cmdOK->setText(QStringLiteral("OK"));
        m_ui->cmdOK->setEnabled(true);
        m_ui->cmdDelete->setEnabled(true);
    }
}

void frmUpdateClip::itemselected(DbMode itemtype, qint32 lSelectedKey, qint16 iLevel, qint16 itexttype) {
    m_destination.pick(itemtype, lSelectedKey, iLevel, itexttype);
    // On another tab a pick only updates the destination; evaluateMove runs once the Move tab is
    // opened.
    if (m_frame == kMoveTab)
        evaluateMove();
}

void frmUpdateClip::evaluateMove() {
    m_ui->cmdOK->setEnabled(m_properties.moveAllowed(m_destination));
}

QString frmUpdateClip::editedText() const {
    const QString shown = m_ui->txtDescription->toPlainText();
    // Example: if nothing was typed, the box still equals toSystemLineEnds(m_loadedText) and
    // m_loadedText is returned unchanged, with no round trip through both conversions. Any edit
    // sends the whole box through toProgramLineEnds.
    return shown == platform::toSystemLineEnds(m_loadedText) ? m_loadedText
                                                             : platform::toProgramLineEnds(shown);
}

void frmUpdateClip::cmdOK_Click() {
    // Disabled first so a second click cannot start a second save; each path that keeps the window
    // open enables it again, either directly or through evaluateMove.
    m_ui->cmdOK->setEnabled(false);
    runGuarded(kModule, QStringLiteral("cmdOK_Click"), [this] {
        if (m_frame == kMoveTab) {
            const MoveOutcome outcome = m_properties.move(m_destination);
            if (outcome == MoveOutcome::Done || outcome == MoveOutcome::SourceGone) {
                close();
                return;
            }
            // Other outcomes keep the window open without a message; evaluateMove then decides
            // whether Move can be pressed again.
            if (outcome == MoveOutcome::TextNotLoaded || outcome == MoveOutcome::Failed)
                m_parts.messages.message(
                    QStringLiteral("The item could not be moved; it stays where it was."));
            evaluateMove();
            return;
        }
        ItemProperties::Edited edited;
        edited.categoryPosition = m_ui->cmbCategory->currentIndex();
        edited.stylePosition = m_ui->cmbMenuStyle->currentIndex();
        edited.level = m_ui->txtLevel->text();
        edited.cached = m_ui->chkCached->isChecked();
        edited.rootItem = m_ui->chkRootItem->isChecked();
        edited.menuItem = m_ui->chkMenuItem->isChecked();
        edited.caption = m_ui->txtItemName->text();
        edited.text = editedText();
        edited.encrypted = m_ui->chkEncrypt->isChecked();
        // Saved and Gone both close the window. A bad level or a failed save shows a message and
        // leaves the fields as typed for another try.
        switch (m_properties.save(edited)) {
        case ItemProperties::SaveOutcome::Saved:
        case ItemProperties::SaveOutcome::Gone:
            close();
            return;
        case ItemProperties::SaveOutcome::BadLevel:
            m_parts.messages.message(
                QStringLiteral("The level must be a whole number from -32768 to 32767."));
            break;
        case ItemProperties::SaveOutcome::Failed:
            m_parts.messages.message(QStringLiteral("The item could not be saved; it is as it was."));
            break;
        }
        m_ui->cmdOK->setEnabled(true);
    });
}

void frmUpdateClip::cmdHistory_Click() {
    runGuarded(kModule, QStringLiteral("cmdHistory_Click"), [this] {
        // A child window: it closes with this one.
        auto* history = new frmHistory(m_parts.tables, m_parts.database, m_parts.messages, this);
        // restored lets this window replace an unedited description with the version the history
        // window put back.
        connect(history, &frmHistory::restored, this, &frmUpdateClip::showRestoredText);
        history->launch(m_shownMode, m_shownKey);
    });
}

// An unedited text becomes the restored one, so that OK cannot store the replaced text over it. An edited one
// stays as typed: OK then stores it as a newer version, and the restored one stays in the history.
void frmUpdateClip::showRestoredText() {
    if (editedText() != m_loadedText)
        return;
    // The restored text is read back from the tables by the shown key and mode; if no row is
    // found, the window is left as it is.
    const qint32 row = m_parts.tables.GetIndexFromClipKey(m_shownKey, m_shownMode);
    if (row < 0)
        return;
    m_loadedText = m_parts.tables.clip(row).mUserText;
    m_ui->txtDescription->setPlainText(platform::toSystemLineEnds(m_loadedText));
}

void frmUpdateClip::cmdDelete_Click() {
    runGuarded(kModule, QStringLiteral("cmdDelete_Click"), [this] {
        // Key and mode are read before close(), because the deletion callback runs after this
        // window has begun closing.
        const qint32 key = m_properties.key();
        const DbMode mode = m_properties.mode();
        // The folder-delete window may open from here; this one is done either way.
        close();
        // deleteItem may be empty in the shared parts; Delete then only closes the window.
        if (m_parts.deleteItem)
            m_parts.deleteItem(key, mode);
    });
}

} // namespace mivora
