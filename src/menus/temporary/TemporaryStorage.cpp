/*
 * Collects clipboard texts as records of the temporary table and keeps the temporary popup in step
 * with them. AddToTemporaryFromClipboard makes a one-line caption with captionFor and passes it to
 * AddTemporaryEntry, which checks for room and calls append; append writes the record at the next
 * position and hands it to the menu builder. Every method works from m_tables.TempCount, the last
 * filled position: adding raises it, and the lookups and the merge scan up to it. saveEntry copies
 * one entry into a database folder without removing it.
 */
#include "menus/temporary/TemporaryStorage.h"

#include "common/ErrorLog.h"
#include "common/Session.h"
#include "menus/construction/MenuBuilder.h"
#include "menus/construction/MenuKeys.h"
#include "menus/execution/ItemExecution.h"
#include "platform/Clipboard.h"
#include "platform/UserMessages.h"
#include "store/ItemDatabase.h"
#include "store/table/ItemTables.h"

namespace mivora {

using namespace menukeys;

const QString TemporaryStorage::kFullMessage = QStringLiteral(
    "You have exceeded the maximum number of entries allowed in temporary storage.  Please clear the "
    "existing entries.");
const QString TemporaryStorage::kNothingToSave = QStringLiteral("Nothing to save.  ScratchPad is empty.");

namespace {

constexpr qint32 kKeyOffset = 901;
constexpr qint32 kMenuKindColumnBreak = 11;

} // namespace

TemporaryStorage::TemporaryStorage(ItemTables& tables, MenuBuilder& menus, ItemDatabase& database,
                                   ItemExecution& execution, platform::Clipboard& clipboard,
                                   platform::UserMessages& messages,
                                   std::function<void(const QString&)> showText)
    : m_tables(tables), m_menus(menus), m_database(database), m_execution(execution), m_clipboard(clipboard),
      m_messages(messages), m_showText(std::move(showText)) {
}

QString TemporaryStorage::captionFor(const QString& text) {
    QString caption = text.trimmed();
    // The cut comes before line breaks are replaced, and the replacements only shorten the text,
    // so a caption never exceeds 60 characters; a 70-character text keeps its first 60, or 59 when
    // the 60th is the first half of a surrogate pair.
    if (caption.size() > kCaptionLength) {
        qsizetype cut = kCaptionLength;
        // Half of a character outside the basic plane would show as garbage in the menu.
        if (caption.at(cut - 1).isHighSurrogate())
            --cut;
        caption.truncate(cut);
    }
    caption.replace(QLatin1String("\r\n"), QLatin1String(" "));
    // The cut may split a CR LF, and texts from elsewhere may break lines with a lone CR or LF; a tab would
    // push the rest of the caption to the menu's right edge.
    for (QChar& c : caption)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
    // One pass over non-overlapping pairs: two blanks become one, but four become two, so a
    // caption can still hold runs of blanks.
    caption.replace(QLatin1String("  "), QLatin1String(" "));
    return caption;
}

QString TemporaryStorage::listLineFor(qint32 category, const QString& caption) {
    return (category == kCategoryKnowledge ? QStringLiteral("KX> ") : QStringLiteral("T > ")) + caption;
}

bool TemporaryStorage::AddToTemporaryFromClipboard(qint32 category) {
    const platform::ClipboardContent content = m_clipboard.read();
    if (content.kind != platform::ClipboardContent::Kind::Text || content.text.isEmpty())
        return false;
    return AddTemporaryEntry(category, captionFor(content.text), content.text);
}

bool TemporaryStorage::AddTemporaryEntry(qint32 category, const QString& caption, const QString& text) {
    // A column break needs two positions: at count 84 the break goes to 85 and the entry to 86, at
    // count 97 the entry alone takes 98, and at count 98 nothing fits. The table must also have a
    // row for position 98, or every add is refused.
    const bool startsColumn = m_tables.TempCount % kColumnLength == 0;
    if (m_tables.TempCount + (startsColumn ? 2 : 1) > kLastPosition ||
        static_cast<qint32>(m_tables.tempRows().size()) <= kLastPosition) {
        m_messages.message(kFullMessage);
        return false;
    }
    if (startsColumn)
        append(kStyleColumnBreak, kCategoryKnowledge, kMenuKindColumnBreak, QStringLiteral("-"),
               QStringLiteral("-"));
    append(kStyleText, category, kMenuKindTemporary, caption, text);
    // An empty function is allowed; the entry is then stored without a notice.
    if (m_showText)
        m_showText(text);
    return true;
}

void TemporaryStorage::append(qint32 style, qint32 category, qint32 menuKind, const QString& caption,
                              const QString& text) {
    // Raising the count first makes the new record's position equal to the count; the record is
    // reset so nothing of an earlier record at that row remains.
    const qint32 position = ++m_tables.TempCount;
    ClipRecord& entry = m_tables.temp(position);
    entry = ClipRecord{};
    entry.lClipKey = position + kKeyOffset;
    entry.lParentKey = kTemporaryItems;
    entry.bMenuStyle = style;
    entry.iLevel = 0;
    entry.bUndo = 0;
    entry.bCached = true;
    entry.sMenuText = caption;
    entry.mUserText = text;
    entry.iTextOrTemplate = category;
    entry.iMenuKind = menuKind;
    entry.bRootItem = false;
    entry.bUserMenuItems = true;
    entry.DBMode = kModeTemporary;
    m_menus.AddUpdateToMenu(position, false, 0, m_tables.tempRows());
}

bool TemporaryStorage::MergeTemporaryEntries() {
    // Positions below 8 are built-in, so with no stored entry the clipboard is left alone.
    if (m_tables.TempCount < kFirstEntryPosition)
        return false;
    QString merged;
    // Every record from position 8 is taken, column breaks too, so each break adds its "-" as a
    // line of its own.
    for (qint32 position = kFirstEntryPosition; position <= m_tables.TempCount; ++position)
        merged += m_tables.temp(position).mUserText + QStringLiteral("\r\n");
    m_execution.workingText = merged;
    m_execution.SaveToClipboard();
    return true;
}

void TemporaryStorage::ClearTemporaryEntries() {
    DbMode builtInMode = kModeBuiltIn;
    m_menus.DestroyMenuHandle(kTemporaryItems, builtInMode);
    m_menus.clearCache();
    // The root's "Temporary Storage" entry still points at the popup that is gone.
    const qint32 rootRow = m_tables.GetIndexFromClipKey(kTemporaryItems, kModeBuiltIn);
    if (rootRow >= 0)
        m_menus.AddUpdateToMenu(rootRow, true, m_menus.CreateMenuHandle(kRoot, kModeBuiltIn),
                                m_tables.clipRows());
    // The count passed to BuildTemporaryMenus is read only after this reload, so the popup is
    // rebuilt from the reloaded table.
    m_menus.LoadTemporaryMenusFromArray();
    m_menus.BuildTemporaryMenus(0, m_tables.TempCount, m_tables.tempRows());
}

QString TemporaryStorage::GetTemporaryEntryText(qint32 key, qint32* position) const {
    // Scans from row 0, built-in rows included, and takes the first record with the key whatever
    // its database mode.
    for (qint32 row = 0; row <= m_tables.TempCount; ++row) {
        const ClipRecord& entry = m_tables.temp(row);
        if (entry.lClipKey == key) {
            if (position)
                *position = row;
            return entry.mUserText;
        }
    }
    if (position)
        *position = -1;
    return {};
}

qint32 TemporaryStorage::FindTemporaryEntry(qint32 key, DbMode mode) const {
    for (qint32 row = 0; row <= m_tables.TempCount; ++row) {
        const ClipRecord& entry = m_tables.temp(row);
        if (entry.lClipKey == key && entry.DBMode == mode)
            return row;
    }
    return -1;
}

std::vector<TemporaryStorage::ListLine> TemporaryStorage::listLines() const {
    std::vector<ListLine> lines;
    // Only text records are listed, so column breaks and the built-in rows before position 8 never
    // appear.
    for (qint32 position = kFirstEntryPosition; position <= m_tables.TempCount; ++position) {
        const ClipRecord& entry = m_tables.temp(position);
        if (entry.bMenuStyle == kStyleText)
            lines.push_back({entry.lClipKey, listLineFor(entry.iTextOrTemplate, entry.sMenuText)});
    }
    return lines;
}

TemporaryStorage::SaveResult TemporaryStorage::saveEntry(qint32 key, const Destination& destination) {
    // Only records added as temporary entries qualify; the key of a built-in row gives NotFound.
    const qint32 position = FindTemporaryEntry(key, kModeTemporary);
    if (position < 0)
        return SaveResult::NotFound;
    // An item under a folder the table does not know would be stored where no menu or tree shows it.
    if ((destination.mode != kModeShared && destination.mode != kModePersonal) ||
        m_tables.GetIndexFromClipKey(destination.parentKey, destination.mode) < 0) {
        logFailure(LogSite{QStringLiteral("frmAddItem."), "cmdAction_Click"},
                   QStringLiteral("No folder %1 in database %2 to save into")
                       .arg(destination.parentKey)
                       .arg(toNumber(destination.mode)),
                   errors::kSubscriptOutOfRange);
        return SaveResult::Failed;
    }
    // Copies: adding the item may grow the item table, and the entry must stay as it is.
    const ClipRecord entry = m_tables.temp(position);
    const qint32 row = m_database.AddNewItemToTable(entry.sMenuText, entry.mUserText, destination.parentKey,
                                                    destination.mode, destination.category);
    if (row < 0)
        return SaveResult::Failed;
    // The new row takes the destination's category as its menu kind, whatever AddNewItemToTable
    // set there.
    m_tables.clip(row).iMenuKind = destination.category;
    return SaveResult::Saved;
}

} // namespace mivora
