/*
 * Decides what dragging one item onto another does and how it is described. dropKind maps the two
 * menu styles and the move kind to a DropKind. isValidDrop rejects operations that change nothing
 * or put an item inside itself. feedbackText builds the status line for a valid target, and
 * mergedText builds the combined text for a Merge. refusesDrag refuses fixed entries and any node
 * without a database key.
 */
#include "organizer/dragdrop/DragRules.h"

#include "organizer/tree/NodeKey.h"
#include "store/table/ItemTables.h"

#include <QLocale>

namespace mivora::dragdrop {

namespace {

// Every menu style other than Text and Folder counts as Other.
enum class Style { Text, Folder, Other };

Style styleOf(qint32 menuStyle) {
    if (menuStyle == kStyleText)
        return Style::Text;
    return menuStyle == kStyleFolder ? Style::Folder : Style::Other;
}

} // namespace

// Example: Text on Text is Merge, Text on a folder is IntoFolder, a folder on Text is
// FolderBeside, and a folder on a folder is FolderCopy when kind is Copy and FolderIntoFolder
// otherwise; the move kind matters only in that last case.
DropKind dropKind(qint32 sourceStyle, qint32 targetStyle, MoveKind kind) {
    const Style source = styleOf(sourceStyle);
    const Style target = styleOf(targetStyle);
    if (source == Style::Other || target == Style::Other)
        return DropKind::Invalid;
    if (source == Style::Text)
        return target == Style::Text ? DropKind::Merge : DropKind::IntoFolder;
    if (target == Style::Text)
        return DropKind::FolderBeside;
    return kind == MoveKind::Copy ? DropKind::FolderCopy : DropKind::FolderIntoFolder;
}

bool isValidDrop(DropKind kind, const ClipRecord& source, const ClipRecord& target,
                 const QString& sourceNodeKey, const QString& targetNodeKey,
                 const std::function<bool(const ClipRecord&, const ClipRecord&)>& withinItself) {
    // Equal node keys mean the item was dropped on itself.
    if (kind == DropKind::Invalid || sourceNodeKey == targetNodeKey)
        return false;
    switch (kind) {
    case DropKind::IntoFolder:
    case DropKind::FolderIntoFolder:
        if (source.lParentKey == target.lClipKey)
            return false;
        break;
    case DropKind::FolderBeside:
        // The folder would join the Text item's parent, which is already its own parent, so
        // nothing would change.
        if (source.lParentKey == target.lParentKey)
            return false;
        break;
    default:
        break;
    }
    // The subtree test runs last, only after the cheaper key checks have passed.
    return !withinItself(source, target);
}

QString feedbackText(DropKind kind, const ClipRecord& source, const ClipRecord& target,
                     const QString& targetFolder) {
    // FolderCopy uses the same wording as a folder move. FolderBeside names targetFolder rather
    // than the target, because the folder joins the target's parent. Invalid ends in kNotHere.
    switch (kind) {
    case DropKind::Merge:
        return QStringLiteral("[Merge] ") + source.sMenuText + QStringLiteral(" [with] ") + target.sMenuText;
    case DropKind::IntoFolder:
        return QStringLiteral("[Move] ") + source.sMenuText + QStringLiteral(" [under folder] ") +
               target.sMenuText;
    case DropKind::FolderIntoFolder:
    case DropKind::FolderCopy:
        return QStringLiteral("[Move Folder] ") + source.sMenuText + QStringLiteral(" [under folder] ") +
               target.sMenuText;
    case DropKind::FolderBeside:
        return QStringLiteral("[Move Folder] ") + source.sMenuText + QStringLiteral(" [under folder] ") +
               targetFolder;
    case DropKind::Invalid:
        break;
    }
    return kNotHere;
}

QString mergedText(const QString& targetText, const ClipRecord& source, const QDateTime& when) {
    const QString crlf = QStringLiteral("\r\n");
    const QLocale locale = QLocale::system();
    // Example: target "A" and a source named "B" whose full name is "N" with text "x" give "A",
    // two CRLFs, 80 hyphens, CRLF, the short date and time in the system locale, CRLF, "N\B",
    // CRLF, "x". The line ends are CRLF on every platform.
    return targetText + crlf + crlf + QString(80, QLatin1Char('-')) + crlf +
           locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(when.time(), QLocale::ShortFormat) + crlf + source.fullyQualifiedName.toString() +
           QLatin1Char('\\') + source.sMenuText + crlf + source.mUserText;
}

bool refusesDrag(const QString& nodeKey) {
    static const QStringList builtIn = {
        QStringLiteral("S26"), QStringLiteral("S232"), QStringLiteral("S27"), QStringLiteral("S234"),
        QStringLiteral("S13"), QStringLiteral("S131"), QStringLiteral("S14"), QStringLiteral("S133"),
        QStringLiteral("S12"), QStringLiteral("S25"),
    };
    // Refuses any of the listed node keys, and any node whose key IsDBKey does not accept.
    return builtIn.contains(nodeKey) || !IsDBKey(tree::keyFromNodeKey(nodeKey));
}

} // namespace mivora::dragdrop
