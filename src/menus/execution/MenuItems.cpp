/*
 * Answers the dispatcher's questions about item entries by key. The key's mode picks the source:
 * built-in help, the temporary preview callback, or the shared and personal clip rows. Preview
 * reads item text from the database only when the record is not cached. Run hands the found row,
 * its category and its table to ItemExecution.
 */
#include "menus/execution/MenuItems.h"

#include "common/Session.h"
#include "menus/construction/MenuKeys.h"
#include "menus/execution/ItemExecution.h"
#include "store/ItemDatabase.h"
#include "store/table/ItemTables.h"

namespace mivora {

MenuItems::MenuItems(ItemTables& tables, ItemDatabase& database, ItemExecution& execution,
                     std::function<QString(qint32 key)> temporaryPreview)
    : m_tables(tables), m_database(database), m_execution(execution),
      m_temporaryPreview(std::move(temporaryPreview)) {
}

std::optional<QString> MenuItems::preview(qint32 key) {
    const DbMode mode = GetDBModeFromKey(key);
    if (mode == kModeBuiltIn) {
        const QString help = m_tables.helpFor(key);
        return help.isEmpty() ? std::nullopt : std::optional(help);
    }
    if (mode == kModeTemporary)
        return m_temporaryPreview ? std::optional(m_temporaryPreview(key)) : std::nullopt;
    if (mode != kModeShared && mode != kModePersonal)
        return std::nullopt;
    const qint32 index = m_tables.GetIndexFromClipKey(key, mode);
    if (index < 0)
        return std::nullopt;
    ClipRecord& item = m_tables.clip(index);
    // The preview is the item's path, a blank line, then its text. A failed read still shows the
    // path, followed by a note.
    const QString path = item.fullyQualifiedName.toString() + QStringLiteral("\r\n\r\n");
    if (!item.bCached && !m_database.DBGetMemoData(item))
        return path + QStringLiteral("(The text could not be read from the database.)");
    return path + item.mUserText;
}

bool MenuItems::run(qint32 key) {
    const DbMode mode = GetDBModeFromKey(key);
    std::vector<ClipRecord>* table = nullptr;
    qint32 index = -1;
    if (mode == kModeTemporary) {
        table = &m_tables.tempRows();
        // Rows 0 through TempCount are searched, so TempCount is the last row index. The first row
        // with the key wins and stops the loop.
        for (qint32 row = 0; row <= m_tables.TempCount && index < 0; ++row)
            if (m_tables.temp(row).lClipKey == key)
                index = row;
    } else if (mode == kModeShared || mode == kModePersonal) {
        table = &m_tables.clipRows();
        index = m_tables.GetIndexFromClipKey(key, mode);
    }
    if (index < 0)
        return false;
    // The row's iTextOrTemplate decides in ExecuteItem whether the text is taken as is or expanded
    // as a template.
    m_execution.ExecuteItem(index, (*table)[index].iTextOrTemplate, *table);
    return true;
}

bool MenuItems::hasProperties(qint32 key) const {
    if (!IsDBKey(key))
        return false;
    const qint32 index = m_tables.GetIndexFromClipKey(key, GetDBModeFromKey(key));
    if (index < 0)
        return false;
    const qint32 category = m_tables.clip(index).iTextOrTemplate;
    return category == kCategoryKnowledge || category == kCategoryTemplate;
}

bool MenuItems::hasTemporaryEntries() const {
    // TempCount + 1 is the row count; for example, TempCount 4 gives 5 rows. Entries exist only
    // when there are more rows than built-in entries.
    return m_tables.TempCount + 1 > menukeys::kTemporaryBuiltInEntries;
}

} // namespace mivora
