#include "menus/execution/ItemExecution.h"

#include "text/TemplateExpansion.h"
#include "platform/Clipboard.h"
#include "common/ErrorLog.h"
#include "store/ItemDatabase.h"
#include "store/table/ItemTables.h"

namespace mivora {

ItemExecution::ItemExecution(ItemDatabase& database, platform::Clipboard& clipboard,
                             std::function<void(const QString&)> showText, std::function<void()> resetAutoHide)
    : m_database(database), m_clipboard(clipboard), m_showText(std::move(showText)),
      m_resetAutoHide(std::move(resetAutoHide)) {}

bool ItemExecution::GetFromClip() {
    try {
        const platform::ClipboardContent content = m_clipboard.read();
        if (content.kind == platform::ClipboardContent::Kind::Text) {
            workingText = content.text;
            undoCopy = content.text;
            return true;
        }
        if (content.kind == platform::ClipboardContent::Kind::Files)
            return true;
        if (m_showText)
            m_showText(QStringLiteral("No text found in the clipboard!"));
    } catch (const std::exception& error) {
        HandleError(QStringLiteral("MivoraCommon."), QStringLiteral("GetFromClip"), 0,
                    QString::fromUtf8(error.what()), 0);
    }
    return false;
}

void ItemExecution::SaveToClipboard() {
    // Each step is tried even when one before it failed.
    try {
        m_clipboard.clear();
    } catch (...) {
    }
    try {
        if (m_showText)
            m_showText(workingText);
    } catch (...) {
    }
    try {
        m_clipboard.setText(workingText);
    } catch (...) {
    }
}

void ItemExecution::ExecuteItem(qint32 index, qint32, qint32 category, qint32, std::vector<ClipRecord>& table) {
    ClipRecord& record = table[index];
    if (record.mUserText.isEmpty())
        m_database.DBGetMemoData(record);
    const QString text = record.mUserText;
    if (category == kCategoryKnowledge) {
        workingText = text;
    } else if (category == kCategoryTemplate) {
        if (GetFromClip())
            // Throws when the result does not fit the work buffer; the clipboard then keeps what it had.
            workingText = ExpandTemplate(text, workingText);
        else if (m_showText)
            m_showText(QStringLiteral("No text found in the clipboard"));
    }
    if (m_resetAutoHide)
        m_resetAutoHide();
    if (!workingText.isEmpty() && index > 0)
        SaveToClipboard();
}

} // namespace mivora
