#pragma once

#include "store/move/ItemMove.h"

#include <QDateTime>
#include <QString>
#include <functional>

namespace mivora {
struct ClipRecord;
}

namespace mivora::dragdrop {

/// What putting one item on another does, from the menu styles of the two: a Text item on a Text item is
/// merged into it, anything on a folder goes into that folder, a folder on a Text item goes into the Text
/// item's folder. Other styles (separators, disabled entries) take part in nothing.
enum class DropKind : qint32 {
    Invalid = 0,
    Merge = 1,
    IntoFolder = 2,
    FolderIntoFolder = 3,
    FolderBeside = 4,
    FolderCopy = 6,
};

DropKind dropKind(qint32 sourceStyle, qint32 targetStyle, MoveKind kind);

/// Whether an operation makes sense: not onto itself, not into the folder it is in already, not into its
/// own subtree (`withinItself(source, target)`, which must also stop on a looping parent chain).
bool isValidDrop(DropKind kind, const ClipRecord& source, const ClipRecord& target,
                 const QString& sourceNodeKey, const QString& targetNodeKey,
                 const std::function<bool(const ClipRecord& source, const ClipRecord& target)>& withinItself);

/// The status text while dragging one item over a valid target; `targetFolder` is the caption of the
/// target's folder node, what a folder dropped on a Text item joins.
QString feedbackText(DropKind kind, const ClipRecord& source, const ClipRecord& target,
                     const QString& targetFolder);

/// The target's text extended by the source's: a rule of hyphens, when and where it came from, its text.
QString mergedText(const QString& targetText, const ClipRecord& source, const QDateTime& when);

/// Entries whose drag is refused outright: the database roots and the built-in entries beside them. Only
/// items of the two databases can be dragged.
bool refusesDrag(const QString& nodeKey);

inline const QString kInvalidOperation = QStringLiteral("Invalid Operation.");
inline const QString kNotHere = QStringLiteral("No.");
inline const QString kGroupMove = QStringLiteral("Moving a group of items");
inline const QString kSystemEntry =
    QStringLiteral("One of the items you selected is not valid.  You cant move system folders.");
/// A database refused: the items are where they were.
inline const QString kNotDone = QStringLiteral("The items could not be stored; nothing was changed.");

} // namespace mivora::dragdrop
