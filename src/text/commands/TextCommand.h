#pragma once

#include "common/Expected.h"
#include "text/InputFormSettings.h"
#include "text/TextBuffer.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace mivora {

/// What a command reads from the clipboard after the user pressed OK, besides the working text.
enum class SecondText {
    None,      ///< nothing
    Lines,     ///< a second list, one entry per line
    WholeText, ///< a second text, used whole
};

/// A file a command writes besides its result (the duplicates report), relative to the documents folder.
struct ReportFile {
    QString name;
    QString contents; ///< lines end in CR LF, as everywhere inside the program
};

/// What a command's computation gives.
struct CommandResult {
    enum class Kind {
        Done,     ///< `text` is the new working text (unless `elsewhere`)
        NoResult, ///< the command ends without a result; `notice` says why when it is not empty
        Failed,   ///< logged; the working text stays as it was
    };
    Kind kind = Kind::Failed;
    QString text;
    QString notice;
    std::optional<ReportFile> report;
    /// The result went elsewhere (a file): the working text and the clipboard stay, `notice` says where.
    bool elsewhere = false;

    static CommandResult done(QString text) { return {Kind::Done, std::move(text), {}, {}}; }
    static CommandResult written(QString notice) { return {Kind::Done, {}, std::move(notice), {}, true}; }
    static CommandResult noResult(QString notice = {}) { return {Kind::NoResult, {}, std::move(notice), {}}; }
    static CommandResult failed() { return {}; }
    static CommandResult from(std::optional<QString> text) {
        return text ? done(*std::move(text)) : failed();
    }
};

/// A parameter of a command, as the input form asks for it and as `mivora text` takes it as an option.
enum class Parameter {
    Field1,
    Field2,
    Field3,
    Field4,
    MatchCase,
    ExactMatch,
    Repeat,
    Enumeration,
    Numeric, ///< the first of the option pair
    Reverse,
    Pattern,
    Start,
    End,
    Step,
    OutWidth, ///< the output number's width; a width also turns padding on
    ListRepeat,
    InWidth,
    InsertFilenames,
};

/// How a command's result is made of the results of its lines, where it is. A filter may then run the command
/// on a long text a run of whole lines at a time, instead of holding the text and its result whole. Only a
/// command whose result for a line depends on nothing but that line and the answer qualifies; its refusals
/// depend on the answer alone.
enum class LineWise {
    No,     ///< the result depends on the text as a whole (order, counting, numbering, a notice about it)
    Ended,  ///< each line gives its result with its line end, or nothing at all
    Joined, ///< each line gives one line of the result; the result has no line end after its last line
};

/// The whole numbers a numeric option accepts, both ends included.
struct NumberRange {
    qint64 least = 0;
    qint64 most = 0;
};

/// A parameter a command takes, with the option name the command line knows it by; a numeric one says the
/// range it accepts, so that every command refuses a bad number the same way.
struct CommandOption {
    QString name;
    Parameter parameter;
    QString help;
    std::optional<NumberRange> range;
};

/// The option's value as a whole number of its range, or the message that names the option and the range.
Expected<qint64> readOptionNumber(const CommandOption& option, const QString& value);

/// A command that needs every line before it writes one (sorting, removing duplicates), worked on the UTF-8
/// bytes of the text by a filter instead of its decoded characters: what it holds is the bytes once (or
/// less), and what it writes comes straight from them.
class LinesOnBytes {
public:
    enum class Finish {
        Written,  ///< the whole result went to the writer
        Refused,  ///< the writer refused a write; stop
        Declined, ///< nothing written: the command gives its result on the decoded text alone
    };
    /// Writes a piece of the result; false when the output refuses it.
    using Writer = std::function<bool(QByteArrayView bytes)>;

    virtual ~LinesOnBytes() = default;
    /// Takes the next run of whole lines (LF or CR LF ends; the last run may end without one), the input's
    /// byte order mark left out.
    virtual void add(QByteArrayView lines) = 0;
    /// Writes, LF line ends, what the command writes for the decoded text of every run added. On `Declined`,
    /// `text` receives the bytes of every run, for the decoded road.
    virtual Finish finish(const Writer& write, QByteArray& text) = 0;
};

/// One row of the command table. `compute` is a pure function of the working text, the answered input form
/// and the second text (nullopt when the clipboard held none), writing its result in the caller's work
/// buffers; `prepare` fills the form's reset records
/// with what the form shows for the command (left empty: the command asks nothing).
struct TextCommand {
    qint32 key = 0;
    QString name;      ///< the command line's name
    QString procedure; ///< the name failures are logged under
    qint32 operation = -1;
    QString summary;
    SecondText second = SecondText::None;
    std::function<void(InputFormRecords&)> prepare;
    /// Fills what the form shows from the text it works on (the copied files in the form's file list).
    std::function<void(InputFormRecords&, const QString& text)> fill;
    /// The command works on the files copied in the file manager: its text is their list, one full path per
    /// line, instead of the clipboard's text.
    bool takesFiles = false;
    /// A check of the answer that needs no second text: a refusal's reason, shown as a notice, so that a
    /// second list is never read for a command that cannot run.
    std::function<std::optional<QString>(const QString& text, const InputFormRecords&)> check;
    std::function<CommandResult(const QString& text, const InputFormRecords&, const std::optional<QString>&,
                                WorkBuffers&)>
        compute;
    std::vector<CommandOption> options;
    LineWise lineWise = LineWise::No;
    /// The command on a run of whole lines as UTF-8 bytes with LF or CR LF line ends, appending what the
    /// filter writes for them: for a command that changes nothing but ASCII characters where a line is ASCII,
    /// so that the filter neither decodes such lines nor holds more than a few of them. Empty for the others.
    std::function<void(QByteArrayView lines, QByteArray& out)> byteLines;
    /// The command on the whole text as bytes, for the answer given; none where the bytes cannot give what
    /// the decoded text gives (an answer it refuses, a report asked for). `expectedSize` is the input's size
    /// when it is known, else 0. Empty for a command without one.
    std::function<std::unique_ptr<LinesOnBytes>(const InputFormRecords&, bool reportWanted,
                                                qint64 expectedSize)>
        wholeBytes;
};

/// Every text command that runs on the working text without a window of its own, by key.
const std::vector<TextCommand>& textCommands();
/// The row of `key`, or none.
const TextCommand* findTextCommand(qint32 key);
/// The row whose name or key (as digits) is `nameOrKey`, or none.
const TextCommand* findTextCommand(const QString& nameOrKey);

/// Sets a parameter in the records from its command-line text; the reason when the text does not fit the
/// parameter (a number must be one, a width 0 to 10).
Expected<void> setParameter(InputFormRecords& records, Parameter parameter, const QString& value);
/// Whether the parameter is a check box (an option without a value).
bool isFlag(Parameter parameter);

} // namespace mivora
