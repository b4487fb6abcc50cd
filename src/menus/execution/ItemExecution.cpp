/*
 * Holds the working text that commands and items act on. GetFromClip fills it from the clipboard,
 * and write puts it back for both SaveToClipboard and Undo. Each successful text read also keeps
 * an undo copy of the text and the clipboard's raw bytes, which Undo restores. ExecuteItem loads
 * an item's text from the database when the record has none. It then either takes that text as the
 * working text or expands it as a template over the clipboard text, and writes the result back.
 * Notices go through the optional showText callback, so without one they are silent.
 */
#include "menus/execution/ItemExecution.h"

#include "common/ErrorLog.h"
#include "platform/Clipboard.h"
#include "store/ItemDatabase.h"
#include "store/table/ItemTables.h"
#include "text/TemplateExpansion.h"

namespace mivora {

namespace {
const QString kNoText = QStringLiteral("No text found in the clipboard!");
const QString kNotWritten =
    QStringLiteral("The text could not be put on the clipboard: it holds what it held before.");
const QString kItemUnreadable = QStringLiteral(
    "The item could not be read from its database (it may be busy): the clipboard is left as it was.");
} // namespace

ItemExecution::ItemExecution(ItemDatabase& database, platform::Clipboard& clipboard, WorkBuffers& buffers,
                             std::function<void(const QString&)> showText,
                             std::function<void()> resetAutoHide)
    : m_database(database), m_clipboard(clipboard), m_buffers(buffers), m_showText(std::move(showText)),
      m_resetAutoHide(std::move(resetAutoHide)) {
}

void ItemExecution::showText(const QString& text) {
    if (m_showText)
        m_showText(text);
}

bool ItemExecution::GetFromClip(bool acceptFiles) {
    try {
        const platform::ClipboardContent content = m_clipboard.read();
        if (content.kind == platform::ClipboardContent::Kind::Text) {
            workingText = content.text;
            // An empty text clears the undo copy, so a later Undo says there is nothing to put
            // back instead of restoring an empty clipboard.
            if (content.text.isEmpty())
                m_undo.reset();
            else
                m_undo = UndoCopy{content.text, content.undecodedBytes};
            return true;
        }
        // A file list keeps the previous working text. With acceptFiles false it falls through to
        // the no-text notice like any other content.
        if (content.kind == platform::ClipboardContent::Kind::Files && acceptFiles)
            return true;
        showText(kNoText);
    } catch (const std::exception& error) {
        logFailure({QStringLiteral("MivoraCommon."), QStringLiteral("GetFromClip")}, describe(error));
    }
    return false;
}

bool ItemExecution::write(const QString& text, const QByteArray& bytes) {
    QString failure;
    try {
        // Raw bytes, when given, are written instead of the text, so an undo copy that was no
        // valid UTF-8 comes back unchanged.
        if (!(bytes.isEmpty() ? m_clipboard.setText(text) : m_clipboard.setTextBytes(bytes)))
            failure = QStringLiteral("The clipboard could not be written.");
    } catch (const std::exception& error) {
        failure = describe(error);
    }
    if (!failure.isEmpty()) {
        logFailure({QStringLiteral("MivoraCommon."), QStringLiteral("SaveToClipboard")}, failure);
        showText(kNotWritten);
        return false;
    }
    // The notice shows the decoded text even when the raw bytes were what went on the clipboard.
    showText(text);
    return true;
}

bool ItemExecution::SaveToClipboard() {
    return write(workingText);
}

void ItemExecution::Undo() {
    if (!m_undo) {
        showText(QStringLiteral("Nothing to undo: the clipboard keeps what it holds."));
        return;
    }
    workingText = m_undo->text;
    write(workingText, m_undo->bytes);
}

void ItemExecution::ExecuteItem(qint32 index, qint32 category, std::vector<ClipRecord>& table) {
    ClipRecord& record = table[index];
    // A database that is locked or gone must not look like an item without text: the user chose something
    // and would otherwise paste whatever the clipboard held before.
    if (record.mUserText.isEmpty() && !m_database.DBGetMemoData(record)) {
        showText(kItemUnreadable);
        return;
    }
    const QString text = record.mUserText;
    if (category == kCategoryKnowledge) {
        workingText = text;
    } else if (category == kCategoryTemplate) {
        // Without clipboard text there is nothing to expand, and nothing may replace what the clipboard
        // holds.
        if (!GetFromClip(false))
            return;
        try {
            workingText = ExpandTemplate(text, workingText, m_buffers);
        } catch (const Failure&) {
            showText(
                QStringLiteral("The template's result does not fit the work buffer: the clipboard is left as "
                               "it was."));
            // The notice comes first, and the rethrow skips the write below, so the clipboard
            // keeps its content while the caller logs the failure.
            throw;
        }
    }
    if (m_resetAutoHide)
        m_resetAutoHide();
    // An empty result, or an item at index 0, is not written back, but the auto-hide reset above
    // has already happened.
    if (!workingText.isEmpty() && index > 0)
        SaveToClipboard();
}

} // namespace mivora
