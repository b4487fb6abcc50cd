/*
 * Builds the table of text commands, looks rows up by key or name, and turns command-line option
 * text into the parameters a command reads. Each row is made by a small builder (`deleteLines`,
 * `addToSentence`, `copy`, `caseChange`, or the shared `row`, `simple`, `loop`, `plain`), which
 * fills its `prepare`, `compute`, `check`, options and line or byte variants. `buildTable` adds
 * the rows the source and column folders keep and sorts everything by key. `textCommands` builds
 * that table once and keeps it for the program's life, so the pointers `findTextCommand` returns
 * stay valid. `readOptionNumber` and `setParameter` check each option's text and store it in the
 * `InputFormRecords` that `prepare` and the input form work on.
 */
#include "text/commands/TextCommand.h"

#include "text/columns/ColumnCommandRows.h"
#include "text/commands/CommandRows.h"
#include "text/commands/LineBytes.h"
#include "text/commands/LineListCommands.h"
#include "text/commands/MainProcessLoop.h"
#include "text/commands/WholeTextBytes.h"
#include "text/source/SourceCommandRows.h"

#include <algorithm>
#include <initializer_list>
#include <limits>

namespace mivora {

namespace {

using P = Parameter;
using namespace commandrows;

// Options that several rows share. `kEvery` and `kColumn` both write `Field2`, so a row can take
// only one of them, and none of the rows here takes both; `kText` writes `Field1` and
// `kWordToFind` writes `Field3`, so a row can ask for both.
const CommandOption kText = opt("text", P::Field1, "the text to insert");
const CommandOption kEvery = num("every", P::Field2, "every how many lines (default 1)", kCounts);
const CommandOption kColumn = num("column", P::Field2, "the column, counted from 1 (default 1)", kCounts);
const CommandOption kWordToFind = opt("word", P::Field3, "the word to find");
const CommandOption kMatchCase = opt("match-case", P::MatchCase, "compare letter case too");
const CommandOption kRepeat = opt("repeat", P::Repeat, "start the second list again when it is used up");
const CommandOption kExact = opt("exact", P::ExactMatch, "the whole line must equal the word");
const CommandOption kPattern = opt("pattern", P::Pattern, "the text a number replaces");
const CommandOption kStart = num("start", P::Start, "the first number", kNumbers);
const CommandOption kEnd = num("end", P::End, "the last number before the numbering starts again", kNumbers);
const CommandOption kStep = num("step", P::Step, "the increment", kNumbers);
const CommandOption kWidth = num("width", P::OutWidth, "pad the numbers with zeros to this width", kWidths);
const CommandOption kListRepeat = opt("list-repeat", P::ListRepeat, "after the end start again at the start");

// Builds the four rows that remove lines by a word or by a second list, and the row that removes
// blank lines. Operation 20 gets the options {word, exact, match-case} and the empty-word check.
// Operation 21 reads a second list and gets only {exact, match-case}, with no check. Operation 19
// gets no `prepare` and no options, so the runner runs it without showing the form.
TextCommand deleteLines(qint32 key, const char* name, qint32 operation, const char* summary) {
    TextCommand c = row(key, name, QStringLiteral("DeleteLines"), operation, summary);
    // Operations 21 and 25 compare each line with a second list, so only they make the runner read
    // the clipboard again.
    const bool list = operation == 21 || operation == 25;
    c.second = list ? SecondText::Lines : SecondText::None;
    c.lineWise = LineWise::Ended;
    // Only the word and list variants have something to ask. Blank-line removal leaves `prepare`
    // empty, which the runner reads as "no form".
    if (operation != 19) {
        c.prepare = [operation](InputFormRecords& r) { PrepareDeleteLines(operation, r); };
        c.options = {kExact, kMatchCase};
        if (!list)
            c.options.insert(c.options.begin(), opt("word", P::Field1, "the word to look for"));
    }
    // The word commands are refused before any second text is read when the word is empty. The
    // list commands take their words from the second text instead, so they have nothing to check
    // here.
    if (operation == 20 || operation == 23)
        c.check = [](const QString&, const InputFormRecords& r) -> std::optional<QString> {
            if (r.InputForm.sField1.isEmpty())
                return QStringLiteral("No word was entered: no line is removed.");
            return std::nullopt;
        };
    // `buffers.prepared` is passed by pointer so that the command can keep what it built from the
    // second list. The runner clears it after each run, so it never carries over to the next
    // command.
    c.compute = [operation](const QString& text, const InputFormRecords& r, const std::optional<QString>& s,
                            WorkBuffers& buffers) {
        return DeleteLines(operation, text, r, s, buffers.text, &buffers.prepared);
    };
    return c;
}

// Every variant asks for the text. Only prefix (30) and suffix (31) add the numbering options, so
// the text can carry a running number that replaces the pattern; start-with (32) and end-with (33)
// take the text alone.
TextCommand addToSentence(qint32 key, const char* name, qint32 operation, const char* summary) {
    TextCommand c = row(key, name, QStringLiteral("AddToSentence"), operation, summary);
    c.prepare = [operation](InputFormRecords& r) { PrepareAddToSentence(operation, r); };
    c.compute = [operation](const QString& text, const InputFormRecords& r, const std::optional<QString>&,
                            WorkBuffers& buffers) { return AddToSentence(operation, text, r, buffers); };
    c.options = {kText};
    if (operation == 30 || operation == 31)
        c.options.insert(c.options.end(),
                         {opt("enumerate", P::Enumeration, "replace the pattern by a running number"),
                          kPattern, kStart, kEnd, kStep, kWidth, kListRepeat});
    return c;
}

/// A row whose result is made line by line (see `LineWise`).
TextCommand lineWise(LineWise how, TextCommand c) {
    // Overrides the mode the builder set, so that a filter may run the row a run of whole lines at
    // a time.
    c.lineWise = how;
    return c;
}

/// A case command: the filter changes its lines as bytes.
TextCommand caseChange(qint32 key, const char* name, const char* summary) {
    TextCommand c = simple(key, name, summary);
    // The key is captured and passed on, so one byte routine serves upper, lower and proper case,
    // choosing by it.
    c.byteLines = [key](QByteArrayView lines, QByteArray& out) { ChangeCaseOfLineBytes(key, lines, out); };
    return c;
}

// Operation 0 (repeat-word) puts a text field before the count, because it repeats an entered
// text; operation 1 repeats the working text itself. The count accepts 0 up to the usual largest
// count.
TextCommand copy(qint32 key, const char* name, qint16 operation, const char* summary) {
    TextCommand c = row(key, name, QStringLiteral("mnuCopy"), operation, summary);
    c.prepare = [operation](InputFormRecords& r) { PrepareCopy(operation, r); };
    c.compute = [operation](const QString& text, const InputFormRecords& r, const std::optional<QString>&,
                            WorkBuffers& buffers) { return mnuCopy(operation, text, r, buffers.text); };
    c.options = {num("times", P::Field2, "how many times", {0, kCounts.most})};
    if (operation == 0)
        c.options.insert(c.options.begin(), opt("text", P::Field1, "the text to repeat"));
    return c;
}

// The rows below are listed in key order. The rows of the other folders are appended after them,
// so the final sort is what gives `textCommands` its key order.
std::vector<TextCommand> buildTable() {
    std::vector<TextCommand> table = {
        addToSentence(582, "prefix-lines", 30,
                      "put a text (optionally numbered) in front of each non-blank line"),
        addToSentence(583, "suffix-lines", 31, "put a text (optionally numbered) after each non-blank line"),
        addToSentence(585, "start-lines-with", 32, "complete each non-blank line to start with a text"),
        loop(587, "prefix-from-list", 38, "put the lines of a second list in front of the lines, one each",
             {kRepeat}),
        loop(588, "suffix-from-list", 37, "put the lines of a second list after the lines, one each",
             {kRepeat}),
        loop(599, "renumber", 17, "replace the running numbers in the lines by new ones",
             {opt("pattern", P::Pattern, "the first number already in the lines (default 1)"), kStart, kEnd,
              kStep, kWidth, kListRepeat,
              num("in-width", P::InWidth, "the numbers in the lines have this width", kWidths)}),
        loop(600, "number-pattern", 39, "replace a pattern in each line by a running number",
             {kPattern, kStart, kEnd, kStep, kWidth, kListRepeat}),
        copy(602, "repeat-word", 0, "replace the text by an entered text repeated x times"),
        copy(603, "repeat-text", 1, "repeat the text x times"),
        loop(619, "insert-blank-line", 5, "insert an empty line after every n-th line", {kEvery}),
        loop(620, "insert-line", 6, "insert an entered line after every n-th line", {kText, kEvery}),
        loop(622, "insert-list-line", 7, "insert the next line of a second list after every n-th line",
             {kEvery, kRepeat}),
        loop(623, "insert-text", 43, "insert a whole second text after every n-th line", {kEvery}),
        loop(627, "insert-before-word", 9, "insert a text before a word", {kText, kWordToFind, kMatchCase}),
        loop(628, "insert-after-word", 10, "insert a text after a word", {kText, kWordToFind, kMatchCase}),
        loop(629, "overwrite-at-column", 15, "overwrite each line with a text at a column", {kText, kColumn}),
        loop(630, "insert-at-column", 13, "insert a text at a column", {kText, kColumn}),
        loop(632, "list-before-word", 11, "insert the next line of a second list before a word",
             {kWordToFind, kMatchCase, kRepeat}),
        loop(633, "list-after-word", 12, "insert the next line of a second list after a word",
             {kWordToFind, kMatchCase, kRepeat}),
        loop(635, "list-at-column", 14, "insert the next line of a second list at a column",
             {kColumn, kRepeat}),
        loop(636, "list-overwrite-at-column", 16,
             "overwrite each line with the next line of a second list at a column", {kColumn, kRepeat}),
        simple(640, "lf", "CR LF to LF, then every remaining CR to a blank"),
        simple(641, "crlf", "every LF to CR LF"),
        [] {
            // The sort row is built field by field, because it combines a form, a computation and
            // a byte route. Its column option writes `Field2` and its numeric flag writes
            // `bOption1`.
            TextCommand c;
            c.key = 644;
            c.name = QStringLiteral("sort");
            c.procedure = QStringLiteral("mnuSortAlphanumeric");
            c.summary = QStringLiteral("sort the lines by the text from a column on");
            c.prepare = PrepareSort;
            c.compute = [](const QString& text, const InputFormRecords& r, const std::optional<QString>&,
                           WorkBuffers& buffers) { return mnuSortAlphanumeric(text, r, buffers.text); };
            c.options = {kColumn, opt("numeric", P::Numeric, "compare the numbers the keys start with"),
                         opt("reverse", P::Reverse, "descending")};
            // Sorting writes no report, so the report flag is ignored and only the expected size
            // reaches the byte sorter.
            c.wholeBytes = [](const InputFormRecords& r, bool, qint64 expectedSize) {
                return SortOnBytes(r, expectedSize);
            };
            return c;
        }(),
        simple(648, "count-lines", "replace the text by its line count"),
        simple(649, "count-characters", "replace the text by its character count"),
        loop(656, "real-paths", 4, "replace each line that names an existing file by its canonical path"),
        [] {
            // Builds the row with `deleteLines` and then adds the byte filter, which handles
            // blank-line removal without decoding ASCII lines.
            TextCommand c = deleteLines(663, "remove-blank-lines", 19, "remove blank lines");
            c.byteLines = RemoveBlankLinesOfLineBytes;
            return c;
        }(),
        [] {
            TextCommand c = plain(
                664, "remove-duplicates", "mnuDuplicates", "remove duplicate lines and write a report",
                [](const QString& text, WorkBuffers& buffers) { return mnuDuplicates(text, buffers.text); });
            // Unlike sorting, whether a report is wanted is passed on. A byte route that cannot
            // write the report can then decline to run.
            c.wholeBytes = [](const InputFormRecords&, bool reportWanted, qint64 expectedSize) {
                return DuplicatesOnBytes(reportWanted, expectedSize);
            };
            return c;
        }(),
        loop(665, "insert-list-line-again", 7, "as insert-list-line (the key of the Remove Lines menu)",
             {kEvery, kRepeat}),
        deleteLines(668, "remove-lines-with", 20, "remove lines that contain a word"),
        deleteLines(669, "keep-lines-with", 23, "remove lines that do not contain a word"),
        deleteLines(671, "remove-lines-in-list", 21, "remove lines that match a line of a second list"),
        deleteLines(672, "keep-lines-in-list", 25, "remove lines that match no line of a second list"),
        lineWise(LineWise::Joined, loop(676, "trim", 0, "remove leading and trailing blanks of each line")),
        lineWise(LineWise::Joined, loop(677, "trim-leading", 1, "remove leading blanks of each line")),
        lineWise(LineWise::Joined, loop(678, "trim-trailing", 2, "remove trailing blanks of each line")),
        lineWise(LineWise::Joined,
                 loop(680, "expand-tabs", 41, "expand tabs to blanks",
                      {num("tab-width", P::Field2, "the tab width (default 8)", {0, kLargestTabWidth})})),
        lineWise(LineWise::Joined,
                 loop(681, "collapse-blanks", 42, "collapse runs of blanks and tabs to one blank")),
        lineWise(LineWise::Joined, loop(682, "trim-blanks-and-tabs", 40,
                                        "remove leading and trailing blanks and tabs of each line")),
        loop(687, "align-declarations", 18, "align declarations on \" As \""),
        loop(692, "declared-names", 50, "reduce each declaration line to the declared name"),
        caseChange(696, "upper", "text to upper case"),
        caseChange(697, "lower", "text to lower case"),
        caseChange(698, "proper", "text to proper case"),
        addToSentence(721, "end-lines-with", 33, "complete each non-blank line to end with a text"),
        [] {
            // The computation runs on the decoded text. The byte filter added below handles ASCII
            // lines without decoding them, and `Ended` lets a filter feed either one a run of
            // lines at a time.
            TextCommand c =
                lineWise(LineWise::Ended, plain(726, "words-to-lines", "KeywordList", "one word per line",
                                                [](const QString& text, WorkBuffers& buffers) {
                                                    return KeywordList(text, buffers.text);
                                                }));
            c.byteLines = WordsToLinesOfLineBytes;
            return c;
        }(),
        loop(799, "align", 52, "align the lines on entered characters",
             {opt("text", P::Field1, "the character(s) to align on (default [)")}),
    };
    // Each further folder of commands appends the rows it keeps in its own file, in key order.
    for (auto&& rows : std::initializer_list<std::vector<TextCommand>>{
             sourceCommandRows(),
             columnCommandRows(),
         }) {
        // Each folder's rows come as one block, so they must still be merged into key order with
        // the local rows.
        table.insert(table.end(), rows.begin(), rows.end());
    }
    // Sorts by key only; rows with equal keys get no defined order among themselves.
    std::sort(table.begin(), table.end(),
              [](const TextCommand& a, const TextCommand& b) { return a.key < b.key; });
    return table;
}

} // namespace

const std::vector<TextCommand>& textCommands() {
    // Built on first use and kept for the program's life. C++ makes this initialization happen
    // once, even when several threads call at the same time.
    static const std::vector<TextCommand> table = buildTable();
    return table;
}

// A linear scan of the sorted table, giving the first row with the key, or null when none has it.
const TextCommand* findTextCommand(qint32 key) {
    for (const TextCommand& c : textCommands())
        if (c.key == key)
            return &c;
    return nullptr;
}

// Text that parses as an integer is always treated as a key, so "644" finds the row with key 644
// and is never compared with names; other text must equal a row's name exactly.
const TextCommand* findTextCommand(const QString& nameOrKey) {
    bool isKey = false;
    const qint32 key = nameOrKey.toInt(&isKey);
    for (const TextCommand& c : textCommands())
        if (isKey ? c.key == key : c.name == nameOrKey)
            return &c;
    return nullptr;
}

// With no range on the option, any 32-bit signed value is accepted. The text is trimmed, then each
// character must be a digit, and a sign may stand only first and only before a digit. So " +12 "
// gives 12, while "-" and "1e3" are refused. A number too large for 64 bits fails in `toLongLong`.
// The error message quotes the value as it was given, untrimmed.
Expected<qint64> readOptionNumber(const CommandOption& option, const QString& value) {
    const NumberRange range = option.range.value_or(
        NumberRange{std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()});
    const QString trimmed = value.trimmed();
    bool ok = !trimmed.isEmpty();
    for (qsizetype i = 0; ok && i < trimmed.size(); ++i)
        ok = (trimmed[i] >= u'0' && trimmed[i] <= u'9') ||
             (i == 0 && (trimmed[i] == u'-' || trimmed[i] == u'+') && trimmed.size() > 1);
    const qint64 number = ok ? trimmed.toLongLong(&ok) : 0;
    if (!ok || number < range.least || number > range.most)
        return Error{QStringLiteral("--%1: \"%2\" is not a whole number from %3 to %4")
                         .arg(option.name, value)
                         .arg(range.least)
                         .arg(range.most)};
    return number;
}

// These are exactly the parameters `setParameter` turns on without reading the value.
bool isFlag(Parameter parameter) {
    switch (parameter) {
    case P::MatchCase:
    case P::ExactMatch:
    case P::Repeat:
    case P::Enumeration:
    case P::Numeric:
    case P::Reverse:
    case P::ListRepeat:
    case P::InsertFilenames:
        return true;
    default:
        return false;
    }
}

// Text fields are stored as given, and flags are set to true whatever the value. Numbers go
// through `inputform::wholeNumber`; unlike `readOptionNumber`, their errors do not name the
// option. A width of 4 sets the width to 4 and turns zero padding on. A width of 0 sets the width
// to 0 and turns padding off. A width of 11 is refused and leaves the width unchanged.
Expected<void> setParameter(InputFormRecords& records, Parameter parameter, const QString& value) {
    InputFormSettings& form = records.InputForm;
    EnumListSettings& list = records.MainList;
    auto number = [&](qint32& into) -> Expected<void> {
        const std::optional<qint32> n = inputform::wholeNumber(value);
        if (!n)
            return Error{QStringLiteral("\"%1\" is not a whole number").arg(value)};
        into = *n;
        return {};
    };
    auto width = [&](bool& padded, qint16& into) -> Expected<void> {
        qint32 n = 0;
        // A value that is not a number is refused before the width check, so the caller gets the
        // number message rather than the width range.
        if (Expected<void> read = number(n); !read)
            return read;
        if (n < 0 || n > 10)
            return Error{QStringLiteral("a width is 0 to 10")};
        padded = n > 0;
        into = qint16(n);
        return {};
    };
    switch (parameter) {
    case P::Field1:
        form.sField1 = value;
        return {};
    case P::Field2:
        form.sField2 = value;
        return {};
    case P::Field3:
        form.sField3 = value;
        return {};
    case P::Field4:
        form.sField4 = value;
        return {};
    case P::MatchCase:
        form.bMatchCase = true;
        return {};
    case P::ExactMatch:
        form.bExactMatch = true;
        return {};
    case P::Repeat:
        form.bRepeat = true;
        return {};
    case P::Enumeration:
        form.bEnumeration = true;
        return {};
    case P::Numeric:
        // The numeric sort flag is kept in the form's first general option field.
        form.bOption1 = true;
        return {};
    case P::Reverse:
        form.bReverse = true;
        return {};
    case P::ListRepeat:
        list.bListRepeat = true;
        return {};
    case P::InsertFilenames:
        form.bInsertFilenames = true;
        return {};
    case P::Pattern:
        list.sPattern = value;
        return {};
    case P::Start:
        return number(list.lStart);
    case P::End:
        return number(list.lEnd);
    case P::Step:
        return number(list.lStep);
    case P::OutWidth:
        return width(list.bOutZeros, list.iOutWidth);
    case P::InWidth:
        return width(list.bInZeros, list.iInWidth);
    }
    // Reached only for a `Parameter` value outside the named cases, because every named case
    // returns above.
    return Error{QStringLiteral("no such parameter")};
}

} // namespace mivora
