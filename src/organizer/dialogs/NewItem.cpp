/*
 * Backs the window that adds a new item. Static helpers decide when OK is usable, and they read
 * and write the remembered Encrypt choice of each database in the program settings. save claims a
 * fresh table row and fills it. It stores the row in the database, and only then fills in the
 * row's path and tells the menus. savedRow is reset to -1 at the start of each save and holds the
 * new row only after success.
 */
#include "organizer/dialogs/NewItem.h"

#include "organizer/tree/FolderEdits.h"
#include "platform/SettingsStore.h"
#include "store/ItemDatabase.h"
#include "store/MenuSync.h"
#include "store/table/ItemTables.h"

namespace mivora {
namespace {

// Any mode other than Shared maps to the Personal key, so callers check the mode first.
QString preferenceKey(DbMode mode) {
    return mode == kModeShared ? QStringLiteral("CryptSharedPref") : QStringLiteral("CryptPersonalPref");
}

} // namespace

NewItem::NewItem(ItemTables& tables, ItemDatabase& database, MenuSync* menus)
    : m_tables(tables), m_database(database), m_menus(menus) {
}

bool NewItem::okEnabled(const QString& title, const ItemDestination& destination) {
    // Only whether a folder was picked counts here, not which database it is in; save checks that.
    return !title.isEmpty() && destination.picked;
}

bool NewItem::encryptPreference(DbMode mode, bool otherwise) {
    if (mode != kModeShared && mode != kModePersonal)
        return otherwise;
    // The default 1 means that a database whose choice was never stored starts with encryption on;
    // any nonzero value counts as on.
    return platform::SettingsStore::readInt(QStringLiteral("Mivora"), QStringLiteral("Crypt"),
                                            preferenceKey(mode), 1) != 0;
}

QString NewItem::noPassphraseHint(DbMode mode) {
    const QString key =
        mode == kModeShared ? QStringLiteral("SHAREDPASSPHRASE") : QStringLiteral("PERSONALPASSPHRASE");
    return QStringLiteral("No passphrase: set %1 in options.dat to encrypt.").arg(key);
}

void NewItem::storeEncryptPreference(DbMode mode, bool encrypt) {
    if (mode != kModeShared && mode != kModePersonal)
        return;
    platform::SettingsStore::write(QStringLiteral("Mivora"), QStringLiteral("Crypt"), preferenceKey(mode),
                                   encrypt ? QStringLiteral("1") : QStringLiteral("0"));
}

NewItem::Outcome NewItem::save(const QString& title, const QString& text, bool encrypt,
                               const ItemDestination& destination) {
    // It is cleared first, so a refused save never leaves the previous item's row in savedRow.
    m_savedRow = -1;
    if (!destination.isDatabaseFolder())
        return Outcome::NoDestination;
    const DbMode mode = destination.mode;
    const qint32 index = m_tables.IncrementClipIndex();
    if (index < 0)
        return Outcome::Failed;
    ClipRecord& row = m_tables.clip(index);
    // The claimed slot is reset to a default record before its fields are set, so no value from an
    // earlier use of the slot carries over.
    row = ClipRecord{};
    row.bCached = true;
    row.lParentKey = destination.parentKey;
    row.itemencrypted = encrypt ? 1 : 0;
    row.bMenuStyle = kStyleText;
    row.sMenuText = title.left(tree::kCaptionLimit);
    row.mUserText = text;
    // The item sits one level below its folder, so a folder at level 2 gives level 3.
    row.iLevel = static_cast<qint16>(destination.parentLevel + 1);
    row.DBMode = mode;
    row.iTextOrTemplate = destination.category;
    row.iversion = 1;
    // The key comes with the stored row; until then no menu shows the item.
    if (!m_database.storeNewItem(index, mode)) {
        // The claimed row is given back, so the table holds no item that the database lacks.
        m_tables.removeRow(index);
        return Outcome::Failed;
    }
    row.fullyQualifiedName = m_tables.storedPath(row.lClipKey, mode);
    if (m_menus)
        m_menus->itemAdded(index);
    m_savedRow = index;
    return Outcome::Saved;
}

} // namespace mivora
