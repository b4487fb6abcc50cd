/*
 * Backs the item properties window. open finds one item's row by key and mode, reads its text from
 * the database only when the row holds none, and turns the row into list positions and strings for
 * display. open remembers the key, the mode and whether the text was read, and save and move act
 * on that remembered item. save writes the edited fields into the table row and asks the database
 * to store it; if the database refuses, it puts the row back and refreshes the menus.
 */
#include "organizer/dialogs/ItemProperties.h"

#include "organizer/tree/FolderEdits.h"
#include "store/ItemDatabase.h"
#include "store/MenuSync.h"
#include "store/table/ItemTables.h"

#include <limits>

namespace mivora {

ItemProperties::ItemProperties(ItemTables& tables, ItemDatabase& database, MenuSync* menus, ItemMove& move)
    : m_tables(tables), m_database(database), m_menus(menus), m_move(move) {
}

QStringList ItemProperties::databaseEntries() {
    return {QStringLiteral("Shared DB"), QStringLiteral("Personal DB")};
}

QStringList ItemProperties::styleEntries() {
    return {QStringLiteral("Text"), QStringLiteral("Bar Break"), QStringLiteral("Column Break"),
            QStringLiteral("Folder"), QStringLiteral("Disabled")};
}

QStringList ItemProperties::categoryEntries() {
    return {QStringLiteral("Clipboard Item"), QStringLiteral("Template Item"),
            QStringLiteral("SendKey Item"),   QStringLiteral("System Item"),
            QStringLiteral("Search Item"),    QStringLiteral("Main Menu Item")};
}

std::optional<ItemProperties::Shown> ItemProperties::open(qint32 key, DbMode mode) {
    // A negative index means no such item for that mode; nothing is remembered then, so save and
    // move still act on the item opened before.
    const qint32 index = m_tables.GetIndexFromClipKey(key, mode);
    if (index < 0)
        return std::nullopt;
    m_key = key;
    m_mode = mode;
    ClipRecord& row = m_tables.clip(index);
    // The text counts as read unless the lookup below is needed and fails; a cached row with an
    // empty text counts as read.
    m_textLoaded = true;
    // An empty text may only be one not read yet; reading it keeps it for the menus too.
    if (row.mUserText.isEmpty() && !row.bCached)
        m_textLoaded = m_database.DBGetMemoData(row);

    Shown shown;
    shown.key = row.lClipKey;
    shown.caption = row.sMenuText;
    shown.parentKey = row.lParentKey;
    shown.path = row.fullyQualifiedName.toString();
    // Positions follow databaseEntries: Shared is 0, Personal is 1, and any other mode selects
    // nothing.
    shown.databasePosition = mode == kModeShared ? 0 : mode == kModePersonal ? 1 : -1;
    shown.encrypted = row.itemencrypted != 0;
    // The category list starts at kCategoryKnowledge. A stored value of kCategoryKnowledge + 2
    // shows as position 2, "SendKey Item"; values outside the six entries select nothing.
    const int category = row.iTextOrTemplate - kCategoryKnowledge;
    shown.categoryPosition = category >= 0 && category < categoryEntries().size() ? category : -1;
    // The style value is itself the list position, so 3 shows as "Folder".
    shown.stylePosition = row.bMenuStyle >= 0 && row.bMenuStyle < styleEntries().size() ? row.bMenuStyle : -1;
    shown.level = QString::number(row.iLevel);
    shown.menuItem = row.bUserMenuItems;
    shown.rootItem = row.bRootItem;
    shown.cached = row.bCached;
    shown.text = m_textLoaded ? row.mUserText : QString();
    shown.textLoaded = m_textLoaded;
    return shown;
}

std::optional<qint16> ItemProperties::parseLevel(const QString& text) {
    bool ok = false;
    // Only base 10 is accepted, after trimming. " 42 " gives 42, while "0x10" and "" fail; 40000
    // parses but fails the range check, because qint16 ends at 32767.
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok || value < std::numeric_limits<qint16>::min() || value > std::numeric_limits<qint16>::max())
        return std::nullopt;
    return static_cast<qint16>(value);
}

ItemProperties::SaveOutcome ItemProperties::save(const Edited& edited) {
    const std::optional<qint16> level = parseLevel(edited.level);
    if (!level)
        return SaveOutcome::BadLevel;
    // The index is looked up again from the remembered key rather than kept from open.
    const qint32 index = m_tables.GetIndexFromClipKey(m_key, m_mode);
    if (index < 0)
        return SaveOutcome::Gone;
    ClipRecord& row = m_tables.clip(index);
    // This full copy, taken before any change, shows whether the caption changed and restores the
    // row on failure.
    const ClipRecord before = row;

    if (edited.categoryPosition >= 0)
        row.iTextOrTemplate = edited.categoryPosition + kCategoryKnowledge;
    if (edited.stylePosition >= 0)
        row.bMenuStyle = edited.stylePosition;
    row.iLevel = *level;
    row.bCached = edited.cached;
    row.bRootItem = edited.rootItem;
    row.bUserMenuItems = edited.menuItem;
    row.sMenuText = edited.caption.left(tree::kCaptionLimit);
    // By default every column is written; the body flag is dropped below when the text was not
    // read.
    qint32 flags = kUpdateAll;
    if (m_textLoaded) {
        row.mUserText = edited.text;
        row.itemencrypted = edited.encrypted ? 1 : 0;
    } else {
        // The stored text is the only copy: without it in hand it can be neither replaced nor re-enciphered.
        flags &= ~kUpdateBody;
    }
    if (m_database.SaveItemAndMenu(index, flags, m_mode)) {
        // The path is fetched again from the store only when the caption changed; otherwise the
        // row keeps the path it has.
        if (row.sMenuText != before.sMenuText)
            row.fullyQualifiedName = m_tables.storedPath(row.lClipKey, m_mode);
        return SaveOutcome::Saved;
    }
    // The menu entry already shows the new caption; both go back to what the database still holds.
    row = before;
    if (m_menus)
        m_menus->itemUpdated(index);
    return SaveOutcome::Failed;
}

bool ItemProperties::moveAllowed(const ItemDestination& destination) const {
    if (!destination.isDatabaseFolder())
        return false;
    return !m_move.IsWithinItSelf(m_key, m_mode, destination.parentKey, destination.mode);
}

MoveOutcome ItemProperties::move(const ItemDestination& destination) {
    // A folder that is not a database folder yields Failed, so only a real folder lying inside the
    // item yields IntoItself.
    if (!destination.isDatabaseFolder())
        return MoveOutcome::Failed;
    if (!moveAllowed(destination))
        return MoveOutcome::IntoItself;
    // forMove places the item one level below the picked folder; only the move result's outcome is
    // passed back.
    return m_move.MoveOrCopyItem(MoveKind::Move, m_key, m_mode, destination.forMove()).outcome;
}

} // namespace mivora
