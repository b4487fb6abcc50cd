#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace mivora {

/// What a line declares: nothing, a Sub or a Function.
enum ProcedureKind : quint8 { kNoProcedure = 0, kSub = 1, kFunction = 2 };

/// A parameter of a declaration whose type is one the trace code can print.
struct DeclaredParameter {
    quint8 type = 0;   ///< the code `CurrVarType` gives its type word
    QString name;      ///< without a trailing "()"
    qint16 length = 0; ///< the name's length, 2 more for an array
    bool isArray = false;
    qint16 column = 0; ///< where the name stands in the trace description; set while the trace is written
};

/// A procedure declaration taken apart by `BreakDownFunction`.
struct FunctionBreakdown {
    quint8 kind = kNoProcedure;
    QString name; ///< as written
    qint16 nameLength = 0;
    /// Upper case, the text after the last ") AS ". A Function that names no type keeps the one before it
    /// in the same breakdown, as the trace code has always printed such a Function.
    QString returnType;
    bool hasParameters = false; ///< false only for "()"
    std::vector<DeclaredParameter> parameters;
};

/// The most typed parameters one declaration may have.
inline constexpr int kMaxDeclaredParameters = 50;

/// The kind of procedure `text` (expected in upper case) declares. Only the keyword alone or after
/// PRIVATE, FRIEND or PUBLIC counts; for a Function, `returnType` becomes the text after the last ") AS ",
/// and stays as it was when there is none.
quint8 DetermineFuncType(const QString& text, QString& returnType);

/// The code of a parameter's type word (compared whole and exactly): 1 STRING, 2 INTEGER, 3 LONG, 4 SINGLE,
/// 5 DOUBLE, 6 VARIANT, 7 BOOLEAN, 8 BYTE, 0 anything else.
quint8 CurrVarType(const QString& text);

/// Whether line `index` (numbered from 1 in `lines`, `count` of them) starts a declaration, and the
/// declaration on one line in `joinedLine`: 0 no declaration (or one whose " _" continuations never end),
/// 1 on this line alone, 2 continued up to line `lastIndex`. Continuation pieces are trimmed and joined with
/// nothing between them.
quint8 EnsureSingleLine(qint32 index, qint32 count, const QStringList& lines, qint32& lastIndex,
                        QString& joinedLine);

/// Takes apart a declaration written on one line. False for a line that declares nothing, for one without
/// "(" (with the notice the user is shown in `notice`) and for a logged failure.
bool BreakDownFunction(const QString& line, FunctionBreakdown& breakdown, QString* notice = nullptr);

/// Each character in upper case on its own, so that a position found in the result is the same position in
/// `text` (a whole-text mapping may turn one letter into two).
QString upperSameLength(const QString& text);

} // namespace mivora
