/*
 * Builds the command rows for comma lists, range repetition, column cuts, copied-file names and
 * word casing. Each row ties a numeric key and a command name to a procedure name and an operation
 * number. It then carries callbacks: prepare fills the input form, check vets the answers where it
 * is set, and compute turns the text and the answered records into a CommandResult, writing
 * through the shared work buffer where the procedure takes one. Three local helpers build the rows
 * that differ only by operation, capturing it in each callback so that one procedure serves
 * several rows. The options name the Parameter each value is read from, and they agree with the
 * form fields the cuts read, for example Field2 as the column of operations 28 and 29.
 */
#include "text/columns/ColumnCommandRows.h"

#include "text/columns/ColumnCuts.h"
#include "text/columns/CommaLists.h"
#include "text/columns/CopiedFiles.h"
#include "text/columns/Enumeration.h"
#include "text/columns/WordCasing.h"
#include "text/commands/CommandRows.h"

namespace mivora {

namespace {

using P = Parameter;
using namespace commandrows;

/// A column bound: 0 is none.
constexpr NumberRange kBounds{0, kCounts.most};

// This option is shared by the start-text, end-text and column-by-heading rows.
const CommandOption kMatchCase = opt("match-case", P::MatchCase, "compare letter case too");

// These rows use the ExtractColumn procedure, and the operation selects the cut. 26 and 27 keep
// what follows or precedes a text, 28 and 29 keep from or before a column, and any other value (in
// this table only 51) swaps the parts around a delimiter.
TextCommand extractColumn(qint32 key, const char* name, qint32 operation, const char* summary) {
    TextCommand c = row(key, name, QStringLiteral("ExtractColumn"), operation, summary);
    c.lineWise = LineWise::Joined;
    // The lambdas capture the operation by value because they are stored in the returned row and
    // outlive this call.
    c.prepare = [operation](InputFormRecords& r) { PrepareExtractColumn(operation, r); };
    c.compute = [operation](const QString& text, const InputFormRecords& r, const std::optional<QString>&,
                            WorkBuffers& buffers) { return ExtractColumn(operation, text, r, buffers.text); };
    switch (operation) {
    case 26:
    case 27:
        // Field4 holds the lower bound ("after") and Field2 the upper ("before"), the fields
        // PrepareExtractColumn labels "After:" and "Before:". In both, 0 means no bound.
        c.options = {opt("text", P::Field1, operation == 26 ? "the start text" : "the end text"),
                     num("after", P::Field4,
                         "only where the text is found at this column or later (0: anywhere)", kBounds),
                     num("before", P::Field2,
                         "only where the text is found at this column or earlier (0: anywhere)", kBounds),
                     kMatchCase};
        break;
    case 28:
    case 29:
        // The column goes in Field2, the field ExtractColumn reads it from for these two
        // operations.
        c.options = {num("column", P::Field2, "the column, counted from 1", kCounts)};
        break;
    default:
        // Operation 51 takes only its delimiter, from Field1.
        c.options = {opt("delimiter", P::Field1, "the delimiter whose sides are swapped")};
        break;
    }
    return c;
}

TextCommand wordCasing(qint32 key, const char* name, qint32 operation, const char* summary) {
    TextCommand c = row(key, name, QStringLiteral("ChangeWordCasing"), operation, summary);
    // PrepareWordCasing takes only the records, so it is stored directly; operations 47, 48 and 49
    // select upper, lower and proper case.
    c.prepare = PrepareWordCasing;
    c.compute = [operation](const QString& text, const InputFormRecords& r, const std::optional<QString>&,
                            WorkBuffers&) { return ChangeWordCasing(operation, text, r); };
    c.options = {opt("words", P::Field1, "the comma-separated words to change"),
                 opt("exact", P::ExactMatch, "find the words with their letter case only")};
    return c;
}

TextCommand fileNames(qint32 key, const char* name, qint32 operation, const char* summary) {
    TextCommand c = row(key, name, QStringLiteral("GetFileNames"), operation, summary);
    // These rows take the copied file list in place of the text: compute receives it as its first
    // argument and passes only that to GetFileNames.
    c.takesFiles = true;
    c.compute = [operation](const QString& files, const InputFormRecords&, const std::optional<QString>&,
                            WorkBuffers&) { return GetFileNames(operation, files); };
    return c;
}

} // namespace

// Returns the rows in the order they are listed below.
std::vector<TextCommand> columnCommandRows() {
    // These rows pass -1 as the operation, and their compute calls take no operation.
    TextCommand enumerate = row(598, "repeat-for-range", QStringLiteral("mnuEnumerate"), -1,
                                "repeat the whole text once per number of a range, the number replacing a "
                                "pattern");
    enumerate.prepare = PrepareEnumerate;
    // The check is given only the records; the text is ignored.
    enumerate.check = [](const QString&, const InputFormRecords& r) { return CheckEnumerate(r); };
    enumerate.compute = [](const QString& text, const InputFormRecords& r, const std::optional<QString>&,
                           WorkBuffers& buffers) { return mnuEnumerate(text, r, buffers.text); };
    enumerate.options = {opt("pattern", P::Pattern, "the text a number replaces (default ##)"),
                         num("start", P::Start, "the first number (default 1)", kNumbers),
                         num("end", P::End, "the last number (default 20)", kNumbers),
                         num("step", P::Step, "the increment, negative to count down (default 1)", kNumbers),
                         num("width", P::OutWidth, "pad the numbers with zeros to this width", kWidths)};

    TextCommand heading = row(607, "column-by-heading", QStringLiteral("mnuUsingColumnHeader"), -1,
                              "cut each line to the column whose heading is found in the first line");
    heading.prepare = PrepareColumnHeader;
    heading.compute = [](const QString& text, const InputFormRecords& r, const std::optional<QString>&,
                         WorkBuffers& buffers) { return mnuUsingColumnHeader(text, r, buffers.text); };
    heading.options = {opt("heading", P::Field1, "the heading in the first line"), kMatchCase};

    // This row is built as operation 46 of GetFileNames, but its compute is replaced below:
    // joining reads all it needs from the records and ignores the file list argument.
    TextCommand join = fileNames(
        658, "join-files", 46, "join the copied files, in an order the user arranges, into one output file");
    join.prepare = PrepareJoinFiles;
    join.fill = FillJoinFiles;
    join.compute = [](const QString&, const InputFormRecords& r, const std::optional<QString>&,
                      WorkBuffers&) { return JoinFiles(r); };
    join.options = {opt("output", P::Field1, "the output file"),
                    opt("insert-filenames", P::InsertFilenames, "put a line -- PATH before each file")};

    // The plain rows' lambdas see only the text and the work buffers. The two comma-list rows
    // differ only in the flag passed to mnuTo, which is true for the quoted list.
    return {
        plain(592, "comma-list", "mnuTo", "lines to one comma-separated list",
              [](const QString& text, WorkBuffers& buffers) { return mnuTo(text, false, buffers.text); }),
        plain(593, "quoted-comma-list", "mnuToQuoted", "lines to one comma-separated list of quoted items",
              [](const QString& text, WorkBuffers& buffers) { return mnuTo(text, true, buffers.text); }),
        plain(594, "comma-list-to-lines", "mnuFromDelimeted", "comma-separated items to one item per line",
              [](const QString& text, WorkBuffers& buffers) { return mnuFromDelimeted(text, buffers.text); }),
        enumerate,
        heading,
        extractColumn(609, "keep-after-text", 26, "keep what follows an entered start text in each line"),
        extractColumn(610, "keep-before-text", 27, "keep what precedes an entered end text in each line"),
        extractColumn(612, "keep-from-column", 28, "keep each line from an entered column on"),
        extractColumn(613, "keep-before-column", 29, "keep each line up to before an entered column"),
        plain(615, "blocks-to-columns", "mnuConvertSingleRowtoColumns",
              "blocks of lines separated by blank lines become side-by-side columns",
              [](const QString& text, WorkBuffers& buffers) {
                  // Blocks are runs of non-blank lines, and blank lines separate them.
                  return mnuConvertSingleRowtoColumns(text, buffers.text);
              }),
        fileNames(653, "file-paths", 34, "files copied in the file manager: their full paths, one per line"),
        fileNames(654, "file-names", 35, "files copied in the file manager: their names, one per line"),
        join,
        wordCasing(723, "words-upper", 47, "listed words to upper case wherever they occur"),
        wordCasing(724, "words-lower", 48, "listed words to lower case wherever they occur"),
        wordCasing(725, "words-proper", 49, "listed words to proper case wherever they occur"),
        extractColumn(798, "swap-around", 51,
                      "swap the parts of each line before and after the first occurrence of a delimiter"),
    };
}

} // namespace mivora
