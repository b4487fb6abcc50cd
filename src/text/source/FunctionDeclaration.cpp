/*
 * Reads Basic procedure declarations: it recognizes the Sub and Function keyword forms, joins a
 * declaration continued with " _" onto one line, and takes the joined line apart into name, return
 * type and typed parameters. Callers run `EnsureSingleLine` first and pass `joinedLine` to
 * `BreakDownFunction`, which uses `DetermineFuncType` and `CurrVarType`. `upperSameLength` keeps
 * positions found in upper-cased text valid in the text as written.
 */
#include "text/source/FunctionDeclaration.h"

#include "common/ErrorLog.h"
#include "text/ReplaceWildCard.h"
#include "text/TextBuffer.h"
#include "text/TextHelpers.h"

#include <array>
#include <initializer_list>

namespace mivora {

namespace {

const QString kModule = QStringLiteral("TextManupulation.");
const QString kContinuation = QStringLiteral(" _");

// The match is case-sensitive, so callers pass upper-cased text.
bool startsWithAny(const QString& text, std::initializer_list<const char*> prefixes) {
    for (const char* prefix : prefixes)
        if (text.startsWith(QLatin1String(prefix)))
            return true;
    return false;
}

} // namespace

QString upperSameLength(const QString& text) {
    QString upper = text;
    for (QChar& c : upper)
        c = c.toUpper();
    return upper;
}

quint8 DetermineFuncType(const QString& text, QString& returnType) {
    // Each prefix ends in a blank, so "SUBTOTAL = 1" or "FUNCTIONS" declares nothing.
    if (startsWithAny(text, {"FUNCTION ", "PRIVATE FUNCTION ", "FRIEND FUNCTION ", "PUBLIC FUNCTION "})) {
        const QString marker = QStringLiteral(") AS ");
        // The last ") AS " is taken: "FUNCTION F(A AS LONG) AS STRING" gives "STRING".
        if (const qsizetype at = text.lastIndexOf(marker); at >= 0)
            returnType = upperSameLength(text.mid(at + marker.size()));
        return kFunction;
    }
    if (startsWithAny(text, {"SUB ", "PRIVATE SUB ", "FRIEND SUB ", "PUBLIC SUB "}))
        return kSub;
    return kNoProcedure;
}

quint8 CurrVarType(const QString& text) {
    static const std::array<QLatin1String, 8> kWords = {
        QLatin1String("STRING"), QLatin1String("INTEGER"), QLatin1String("LONG"),    QLatin1String("SINGLE"),
        QLatin1String("DOUBLE"), QLatin1String("VARIANT"), QLatin1String("BOOLEAN"), QLatin1String("BYTE")};
    // Codes follow the array order from 1, so "LONG" gives 3.
    for (std::size_t i = 0; i < kWords.size(); ++i)
        if (text == kWords[i])
            return quint8(i + 1);
    return 0;
}

quint8 EnsureSingleLine(qint32 index, qint32 count, const QStringList& lines, qint32& lastIndex,
                        QString& joinedLine) {
    try {
        const QString first = trimBlanks(lines.at(index - 1));
        QString ignored;
        if (DetermineFuncType(upperSameLength(first), ignored) == kNoProcedure)
            return 0;
        // A line that does not end in " _" is the whole declaration, code 1.
        if (!first.endsWith(kContinuation)) {
            joinedLine = first;
            lastIndex = index;
            return 1;
        }
        // Continuations are joined without their " _": "Sub A(x As Long, _" then "y As Long)"
        // gives "Sub A(x As Long,y As Long)".
        QString joined = first.chopped(2);
        // If every line up to `count` continues, the loop ends and 0 is returned, with `lastIndex`
        // and `joinedLine` left as they were.
        for (qint32 i = index + 1; i <= count; ++i) {
            const QString piece = trimBlanks(lines.at(i - 1));
            if (piece.endsWith(kContinuation)) {
                joined += piece.chopped(2);
                continue;
            }
            joined += piece;
            lastIndex = i;
            joinedLine = joined;
            return 2;
        }
    } catch (const std::exception& e) {
        logFailure(LogSite{kModule, "EnsureSingleLine"}, describe(e), errors::kSubscriptOutOfRange);
    }
    return 0;
}

bool BreakDownFunction(const QString& line, FunctionBreakdown& breakdown, QString* notice) {
    // `step` tells the log how far the parse got when it failed.
    qint16 step = 0;
    try {
        breakdown.kind = kNoProcedure;
        breakdown.name.clear();
        breakdown.nameLength = 0;
        breakdown.hasParameters = false;
        breakdown.parameters.clear();
        // An empty line fails with no notice.
        if (line.isEmpty())
            return false;
        // Positions are found in the upper-cased text and taken from the text as written, so both are the
        // same trimmed text.
        const QString written = trimBlanks(line);
        const QString upper = upperSameLength(written);
        breakdown.kind = DetermineFuncType(upper, breakdown.returnType);
        if (breakdown.kind == kNoProcedure)
            return false;

        step = 1;
        const qsizetype open = upper.indexOf(QLatin1Char('('));
        if (open < 0) {
            if (notice)
                *notice = line + QStringLiteral("\r\nis not a valid function.  Parentheses were not found");
            return false;
        }
        // The name starts after the last blank before "(", or at 0 when there is none: "PUBLIC
        // FUNCTION Total(A AS LONG)" gives "Total".
        const qsizetype nameStart = upper.lastIndexOf(QLatin1Char(' '), open) + 1;
        breakdown.name = written.mid(nameStart, open - nameStart);
        breakdown.nameLength = qint16(breakdown.name.size());
        // "()" right after the name means no parameters, and `hasParameters` stays false.
        if (upper.mid(open, 2) == QLatin1String("()"))
            return true;
        breakdown.hasParameters = true;

        step = 2;
        // The last ")" is used so that a return type after it stays out of the list.
        const qsizetype close = upper.lastIndexOf(QLatin1Char(')'));
        if (close < open)
            throw Failure(kBufferOverrun, QStringLiteral("Invalid procedure call or argument"));
        QStringList parts;
        const qint32 count =
            BreakDelimetedIntoArray(written.mid(open + 1, close - open - 1), parts, QStringLiteral(","));
        for (qint32 i = 0; i < count; ++i) {
            QString part = trimBlanks(parts.at(i));
            // ByVal or ByRef, in any case, is dropped together with the blank after it.
            if (const QString passing = upperSameLength(part.left(5));
                passing == QLatin1String("BYVAL") || passing == QLatin1String("BYREF"))
                part.remove(0, 6);
            const qsizetype blank = part.indexOf(QLatin1Char(' '));
            // A parameter without a blank stops the loop, so the parameters after it are not read
            // either.
            if (blank < 0)
                break; // a name without a type ends the list as it always has
            DeclaredParameter parameter;
            parameter.name = part.left(blank);
            if (parameter.name.endsWith(QLatin1String("()"))) {
                parameter.name.chop(2);
                parameter.isArray = true;
            }
            // The type word stands after " As "; whatever else is there (Optional, a default) is no type.
            parameter.type = CurrVarType(upperSameLength(part.mid(blank + 4)));
            if (parameter.type == 0)
                continue;
            // The cap counts only typed parameters; going past it is logged, and the declaration
            // fails.
            if (breakdown.parameters.size() >= kMaxDeclaredParameters)
                throw Failure(errors::kSubscriptOutOfRange, QStringLiteral("Subscript out of range"));
            // For an array "a()" the name is "a" and the length 3.
            parameter.length = qint16(parameter.name.size() + (parameter.isArray ? 2 : 0));
            breakdown.parameters.push_back(std::move(parameter));
        }
        return true;
    } catch (const std::exception& e) {
        logFailure(LogSite{kModule, "BreakDownFunction"}, e, step, errors::kSubscriptOutOfRange);
    }
    return false;
}

} // namespace mivora
