#include "text/commands/TextFilter.h"

#include "common/ErrorLog.h"
#include "platform/HeapTrim.h"
#include "platform/SystemText.h"
#include "text/TextBuffer.h"
#include "text/commands/TextCommand.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sys/resource.h>
#include <unistd.h>

namespace mivora {

namespace {

constexpr int kNoResult = 1;
constexpr int kUsage = 2;

void write(QIODevice& device, const QString& text) {
    device.write(text.toUtf8());
}

/// Hands what the device gives to `take` a piece at a time until its end or until `take` says stop (false).
/// False on a read error: a filter must not pass a cut text on as if it were whole.
template <typename Take> bool readPieces(QIODevice& in, Take&& take) {
    // Pieces of a size that stays in the cache: the bytes are never held whole.
    constexpr qsizetype kPiece = qsizetype(1) << 16;
    QByteArray piece(kPiece, Qt::Uninitialized);
    for (;;) {
        const qint64 read = in.read(piece.data(), kPiece);
        if (read < 0)
            return false;
        if (read == 0 && (in.atEnd() || !in.waitForReadyRead(-1)))
            return true;
        if (!take(QByteArrayView(piece.constData(), read)))
            return true;
    }
}

/// Follows UTF-8 over pieces of bytes as they arrive and finds the first byte that is not part of a valid
/// sequence (an overlong form, a surrogate, a code beyond U+10FFFF, a sequence cut short). The filter refuses
/// such an input instead of letting the decoder put U+FFFD in its place: no byte is changed silently.
class Utf8Check {
public:
    /// False at the first undecodable byte; `offset()` tells where its sequence starts.
    bool add(QByteArrayView bytes) {
        const char* const data = bytes.data();
        const qsizetype size = bytes.size();
        for (qsizetype i = 0; i < size; ++i) {
            // Text is mostly ASCII: between sequences, eight bytes at a time where none has its high bit.
            if (m_need == 0 && m_offset >= 3) {
                quint64 eight = 0;
                while (i + 8 <= size &&
                       (std::memcpy(&eight, data + i, 8), (eight & 0x8080808080808080u) == 0)) {
                    i += 8;
                    m_offset += 8;
                }
                if (i == size)
                    break;
            }
            const auto b = static_cast<unsigned char>(data[i]);
            if (m_offset < 3)
                m_head[m_offset] = b;
            if (m_need == 0) {
                m_start = m_offset;
                if (b >= 0x80 && !lead(b))
                    return refuse();
            } else if (b < m_low || b > m_high) {
                return refuse();
            } else {
                --m_need;
                m_low = 0x80;
                m_high = 0xBF;
            }
            ++m_offset;
        }
        return true;
    }
    /// Whether every byte added so far was valid and the last sequence is complete.
    bool valid() const { return m_valid && m_need == 0; }
    qint64 offset() const { return m_start; }
    /// Whether the bytes start with a byte order mark (known once three bytes were added).
    bool startsWithByteOrderMark() const {
        return m_offset >= 3 && m_head[0] == 0xEF && m_head[1] == 0xBB && m_head[2] == 0xBF;
    }

private:
    bool refuse() {
        m_valid = false;
        return false;
    }

    bool lead(unsigned char b) {
        m_low = 0x80;
        m_high = 0xBF;
        if (b >= 0xC2 && b <= 0xDF)
            m_need = 1;
        else if (b >= 0xE0 && b <= 0xEF)
            m_need = 2;
        else if (b >= 0xF0 && b <= 0xF4)
            m_need = 3;
        else
            return false;
        if (b == 0xE0)
            m_low = 0xA0; // shorter forms of the same code
        else if (b == 0xED)
            m_high = 0x9F; // surrogates
        else if (b == 0xF0)
            m_low = 0x90;
        else if (b == 0xF4)
            m_high = 0x8F; // beyond U+10FFFF
        return true;
    }

    bool m_valid = true;
    int m_need = 0;
    unsigned char m_low = 0x80;
    unsigned char m_high = 0xBF;
    qint64 m_offset = 0;
    qint64 m_start = 0;
    unsigned char m_head[3] = {};
};

QString notUtf8(const QString& source, qint64 offset) {
    return QStringLiteral(
               "mivora text: %1 is not UTF-8 at byte %2 (counted from 0): it is refused rather than "
               "changed\n")
        .arg(source)
        .arg(offset);
}

/// The text work buffer of a filter: as large as the memory the process may take allows for the text, its
/// result and the output being encoded, at most what a 32-bit count holds.
qsizetype filterCapacity() {
    qint64 memory = qint64(sysconf(_SC_PHYS_PAGES)) * qint64(sysconf(_SC_PAGESIZE));
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        memory = std::min<qint64>(memory, qint64(limit.rlim_cur));
    // Two bytes a character, for the text, the result and room to spare.
    const qint64 characters = memory > 0 ? memory / 8 : std::numeric_limits<qint32>::max();
    return qsizetype(std::clamp<qint64>(characters, 1, std::numeric_limits<qint32>::max()));
}

int cannotRead(QIODevice& in, QIODevice& err) {
    write(err, QStringLiteral("mivora text: cannot read the input: %1\n").arg(in.errorString()));
    return kNoResult;
}

QString usage() {
    return QStringLiteral(
        "Usage: mivora text COMMAND [OPTION...] < INPUT > OUTPUT\n"
        "       mivora text --list\n"
        "       mivora text COMMAND --help\n"
        "\n"
        "Runs a text command of the Text Manipulation menu on standard input and writes the result to\n"
        "standard output. COMMAND is a command's name or its key. Options take their value as --name=VALUE\n"
        "or --name VALUE. Commands that work with a second list read it from --second FILE;\n"
        "remove-duplicates writes its report to --report FILE when one is given.\n");
}

QString commandList() {
    QString text;
    for (const TextCommand& c : textCommands())
        text += QStringLiteral("%1  %2  %3\n").arg(c.key).arg(c.name, -26).arg(c.summary);
    return text;
}

QString commandHelp(const TextCommand& c) {
    QString text = QStringLiteral("mivora text %1 (key %2): %3\n").arg(c.name).arg(c.key).arg(c.summary);
    if (c.second != SecondText::None)
        text += QStringLiteral("  --second FILE  the second %1 (required)\n")
                    .arg(c.second == SecondText::Lines ? QStringLiteral("list") : QStringLiteral("text"));
    for (const CommandOption& o : c.options)
        text += QStringLiteral("  --%1%2  %3\n")
                    .arg(o.name, isFlag(o.parameter) ? QString() : QStringLiteral("=VALUE"), o.help);
    if (c.name == QStringLiteral("remove-duplicates"))
        text += QStringLiteral("  --report FILE  write the report of removed lines there\n");
    return text;
}

/// The file's text; none with the message (the whole line) when it cannot be read or is not UTF-8.
std::optional<QString> readTextFile(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("mivora text: %1: %2\n").arg(path, file.errorString());
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    Utf8Check check;
    if (!check.add(bytes) || !check.valid()) {
        *error = notUtf8(path, check.offset());
        return std::nullopt;
    }
    // A second text is data to the command, not a text handed on: a byte order mark is dropped from it.
    return platform::programTextFromSystem(bytes);
}

/// Keeps the error log's records of one run in a file of its own, so that they reach the user of the
/// command line instead of a log file somewhere else. The file is made only when a record is written: a run
/// that logs nothing touches no folder (making and removing one took longer than upper-casing a short text).
class LogCapture {
public:
    LogCapture() : m_previous(ErrorLog::path()) {
        // A name nobody can guess, in the user's own runtime folder where there is one.
        QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            folder = QDir::tempPath();
        m_path = QStringLiteral("%1/mivora-text-%2-%3.log")
                     .arg(folder)
                     .arg(QCoreApplication::applicationPid())
                     .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
        ErrorLog::setPath(m_path);
    }
    ~LogCapture() {
        ErrorLog::setPath(m_previous);
        QFile::remove(m_path);
    }
    QString records() const {
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).remove(QLatin1Char('\r'))
                                              : QString();
    }

private:
    QString m_previous;
    QString m_path;
};

/// Runs the command on a text and hands its result on: standard output, the report, or a message.
struct Delivery {
    const TextCommand& command;
    const InputFormRecords& records;
    const std::optional<QString>& second;
    const QString& reportPath;
    QIODevice& out;
    QIODevice& err;
    const LogCapture& log;
    WorkBuffers& buffers;
    /// The input began with a byte order mark that the output has not been given yet. The decoder drops
    /// it, so that no command takes it for a character of the first line; the output starts with it again.
    bool& markPending;

    /// 0 when the result was written; `lineEndFirst` writes a line end before it.
    int run(const QString& text, bool lineEndFirst) const {
        if (command.check)
            if (const std::optional<QString> refusal = command.check(text, records)) {
                write(err, QStringLiteral("mivora text: %1\n").arg(*refusal));
                return kNoResult;
            }
        CommandResult result;
        try {
            result = command.compute(text, records, second, buffers);
        } catch (const std::exception& error) {
            write(err, QStringLiteral("mivora text: %1\n").arg(describe(error)));
            return kNoResult;
        }
        switch (result.kind) {
        case CommandResult::Kind::Done: {
            if (result.report && !reportPath.isEmpty()) {
                QFile report(reportPath);
                if (!report.open(QIODevice::WriteOnly) ||
                    !platform::writeSystemText(result.report->contents, report)) {
                    write(err, QStringLiteral("mivora text: %1: %2\n").arg(reportPath, report.errorString()));
                    return kNoResult;
                }
            }
            if (result.elsewhere) {
                write(err, result.notice + QLatin1Char('\n'));
                return 0;
            }
            const bool markWritten = !markPending || out.write("\xEF\xBB\xBF", 3) == 3;
            markPending = false;
            if (!markWritten || (lineEndFirst && out.write("\n", 1) != 1) ||
                !platform::writeSystemText(result.text, out)) {
                write(err,
                      QStringLiteral("mivora text: cannot write the output: %1\n").arg(out.errorString()));
                return kNoResult;
            }
            return 0;
        }
        case CommandResult::Kind::NoResult:
            write(err, QStringLiteral("mivora text: %1\n")
                           .arg(result.notice.isEmpty() ? QStringLiteral("no result") : result.notice));
            return kNoResult;
        case CommandResult::Kind::Failed:
            break;
        }
        write(err, QStringLiteral("mivora text: %1 failed\n%2").arg(command.name, log.records()));
        return kNoResult;
    }

    /// The command on the whole text, read first; `records` take what the text fills in.
    int whole(QIODevice& in, InputFormRecords& filled) const {
        platform::SystemTextReader reader;
        Utf8Check check;
        const bool read = readPieces(in, [&](QByteArrayView piece) {
            if (!check.add(piece))
                return false;
            reader.add(piece);
            return true;
        });
        markPending = check.startsWithByteOrderMark();
        if (!read)
            return cannotRead(in, err);
        if (!check.valid()) {
            write(err, notUtf8(QStringLiteral("the input"), check.offset()));
            return kUsage;
        }
        const QString text = reader.take();
        if (command.fill)
            command.fill(filled, text);
        return run(text, false);
    }

    /// Reads the input as runs of whole lines of bytes, checked as UTF-8, for `hand(run)` (false: stop); the
    /// last run may end without a line end. `mark()` is called once, before the first run, when the input
    /// starts with a byte order mark, which is the stream's and not the first line's: it is left out of the
    /// runs. False on a read error.
    template <typename Mark, typename Hand>
    static bool readLineRuns(QIODevice& in, Utf8Check& check, Mark&& mark, Hand&& hand) {
        QByteArray pending;
        qsizetype scanned = 0; // pending holds no LF before this
        bool markDecided = false;
        bool going = true;
        auto decideMark = [&] {
            if (!markDecided && pending.startsWith("\xEF\xBB\xBF")) {
                going = mark();
                pending.remove(0, 3);
            }
            markDecided = true;
        };
        auto handRun = [&](qsizetype count) {
            going = going && hand(QByteArrayView(pending.constData(), count));
            pending.remove(0, count);
            return going;
        };
        const bool read = readPieces(in, [&](QByteArrayView piece) {
            if (!check.add(piece))
                return false;
            pending.append(piece);
            if (!markDecided && pending.size() >= 3)
                decideMark();
            const qsizetype lf = markDecided ? QByteArrayView(pending).sliced(scanned).lastIndexOf('\n') : -1;
            if (lf < 0) {
                scanned = markDecided ? pending.size() : 0;
                return going;
            }
            const bool handed = handRun(scanned + lf + 1);
            scanned = pending.size();
            return handed;
        });
        if (read && going && check.valid()) {
            decideMark();
            if (!pending.isEmpty())
                handRun(pending.size());
        }
        return read;
    }

    int cannotWrite() const {
        write(err, QStringLiteral("mivora text: cannot write the output: %1\n").arg(out.errorString()));
        return kNoResult;
    }

    /// A command that works on the bytes of whole lines (`byteLines`), fed each piece's lines as the piece
    /// arrives: what is held is a piece, the line it ends in the middle of, and their result.
    int byBytes(QIODevice& in) const {
        Utf8Check check;
        QByteArray result;
        bool written = true;
        const bool read = readLineRuns(
            in, check, [&] { return written = out.write("\xEF\xBB\xBF", 3) == 3; },
            [&](QByteArrayView lines) {
                result.clear();
                command.byteLines(lines, result);
                return written = out.write(result) == result.size();
            });
        if (!read)
            return cannotRead(in, err);
        if (!written)
            return cannotWrite();
        // What was written before an undecodable byte stays written, as for the other line-wise commands.
        if (!check.valid()) {
            write(err, notUtf8(QStringLiteral("the input"), check.offset()));
            return kUsage;
        }
        return 0;
    }

    /// A command that needs the whole text, on its bytes (`wholeBytes`): nothing is written before the whole
    /// input was read and found UTF-8, as on the decoded road, which a command may still decline to.
    int byWholeBytes(QIODevice& in, LinesOnBytes& lines) const {
        Utf8Check check;
        bool mark = false;
        std::optional<int> failed;
        auto attempt = [&](auto&& work) {
            try {
                work();
            } catch (const std::exception& error) {
                write(err, QStringLiteral("mivora text: %1 failed: %2\n").arg(command.name, describe(error)));
                failed = kNoResult;
            }
            return !failed;
        };
        const bool read = readLineRuns(
            in, check, [&] { return mark = true; },
            [&](QByteArrayView run) { return attempt([&] { lines.add(run); }); });
        if (!read)
            return cannotRead(in, err);
        if (failed)
            return *failed;
        if (!check.valid()) {
            write(err, notUtf8(QStringLiteral("the input"), check.offset()));
            return kUsage;
        }
        // The mark goes out ahead of the result, even an empty one, as it came in.
        auto markOut = [&] { return !std::exchange(mark, false) || out.write("\xEF\xBB\xBF", 3) == 3; };
        const LinesOnBytes::Writer writer = [&](QByteArrayView bytes) {
            return markOut() && out.write(bytes.data(), bytes.size()) == bytes.size();
        };
        QByteArray text;
        LinesOnBytes::Finish finish = LinesOnBytes::Finish::Refused;
        if (!attempt([&] { finish = lines.finish(writer, text); }))
            return *failed;
        if (finish == LinesOnBytes::Finish::Declined) {
            markPending = mark;
            // The decoder drops a mark at the start of the text: the stream's was taken off already.
            if (mark)
                text.prepend("\xEF\xBB\xBF");
            const QString decoded = platform::programTextFromSystem(text);
            text = QByteArray();
            return run(decoded, false);
        }
        return finish == LinesOnBytes::Finish::Written && markOut() ? 0 : cannotWrite();
    }

    /// A command whose result is made line by line, run on runs of whole lines as they arrive: the text and
    /// its result are never held whole, and each run stays in the cache from reading to writing. The result
    /// is the same as on the whole text.
    int byLines(QIODevice& in, qsizetype runLength) const {
        platform::SystemTextReader reader;
        Utf8Check check;
        bool first = true;
        int code = 0;
        auto runLines = [&](const QString& lines) {
            // A joined result owes the line end between its last line and the next run's first.
            code = run(lines, !first && command.lineWise == LineWise::Joined);
            first = false;
            return code == 0;
        };
        const bool read = readPieces(in, [&](QByteArrayView piece) {
            if (!check.add(piece))
                return false;
            if (first)
                markPending = check.startsWithByteOrderMark();
            reader.add(piece);
            if (reader.decodedSize() < runLength)
                return true;
            const QString lines = reader.takeLines();
            return lines.isEmpty() || runLines(lines);
        });
        if (!read)
            return cannotRead(in, err);
        if (code != 0)
            return code;
        // What was written before an undecodable byte stays written; the exit code and the message say the
        // input was refused there.
        if (!check.valid()) {
            write(err, notUtf8(QStringLiteral("the input"), check.offset()));
            return kUsage;
        }
        // An empty rest after a last line end is no line (an empty text still runs once).
        if (first)
            markPending = check.startsWithByteOrderMark();
        const QString rest = reader.take();
        if (!rest.isEmpty() || first)
            runLines(rest);
        return code;
    }
};

} // namespace

int RunTextFilter(const QStringList& arguments, QIODevice& in, QIODevice& out, QIODevice& err,
                  qsizetype runLength) {
    if (arguments.isEmpty()) {
        write(err, usage());
        return kUsage;
    }
    const QString& first = arguments.first();
    if (first == QStringLiteral("--help") || first == QStringLiteral("-h")) {
        write(out, usage());
        return 0;
    }
    if (first == QStringLiteral("--list")) {
        write(out, commandList());
        return 0;
    }
    const TextCommand* command = findTextCommand(first);
    if (!command) {
        write(err,
              QStringLiteral("mivora text: no command \"%1\" (mivora text --list shows them)\n").arg(first));
        return kUsage;
    }

    InputFormRecords records;
    if (command->prepare)
        command->prepare(records);
    QString secondPath;
    QString reportPath;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        QString name = arguments[i];
        if (name == QStringLiteral("--help") || name == QStringLiteral("-h")) {
            write(out, commandHelp(*command));
            return 0;
        }
        if (!name.startsWith(QStringLiteral("--"))) {
            write(err, QStringLiteral("mivora text: unexpected argument \"%1\"\n").arg(name));
            return kUsage;
        }
        name.remove(0, 2);
        std::optional<QString> value;
        if (const qsizetype equals = name.indexOf(QLatin1Char('=')); equals >= 0) {
            value = name.mid(equals + 1);
            name.truncate(equals);
        }
        auto takeValue = [&]() -> bool {
            if (value)
                return true;
            if (i + 1 >= arguments.size())
                return false;
            value = arguments[++i];
            return true;
        };
        if (name == QStringLiteral("second") || name == QStringLiteral("report")) {
            if (!takeValue()) {
                write(err, QStringLiteral("mivora text: --%1 needs a file\n").arg(name));
                return kUsage;
            }
            (name == QStringLiteral("second") ? secondPath : reportPath) = *value;
            continue;
        }
        const auto option = std::find_if(command->options.begin(), command->options.end(),
                                         [&](const CommandOption& o) { return o.name == name; });
        if (option == command->options.end()) {
            write(err, QStringLiteral("mivora text: %1 has no option --%2\n%3")
                           .arg(command->name, name, commandHelp(*command)));
            return kUsage;
        }
        if (isFlag(option->parameter) ? value.has_value() : !takeValue()) {
            write(err, QStringLiteral("mivora text: --%1 %2\n")
                           .arg(name, isFlag(option->parameter) ? QStringLiteral("takes no value")
                                                                : QStringLiteral("needs a value")));
            return kUsage;
        }
        if (option->range)
            if (const Expected<qint64> number = readOptionNumber(*option, *value); !number) {
                write(err, QStringLiteral("mivora text: %1\n").arg(number.error().description));
                return kUsage;
            }
        if (const Expected<void> set = setParameter(records, option->parameter, value.value_or(QString()));
            !set) {
            write(err, QStringLiteral("mivora text: --%1: %2\n").arg(name, set.error().description));
            return kUsage;
        }
    }

    std::optional<QString> second;
    if (command->second != SecondText::None) {
        if (secondPath.isEmpty()) {
            write(err, QStringLiteral("mivora text: %1 needs --second FILE\n").arg(command->name));
            return kUsage;
        }
        QString error;
        second = readTextFile(secondPath, &error);
        if (!second) {
            write(err, error);
            return kUsage;
        }
    }

    // A filter is limited by the memory it has, not by the resident program's work buffer setting.
    WorkBuffers buffers(filterCapacity());
    LogCapture log;
    bool markPending = false;
    const Delivery delivery{*command, records, second, reportPath, out, err, log, buffers, markPending};
    if (command->byteLines)
        return delivery.byBytes(in);
    if (command->wholeBytes && !command->fill && !command->check) {
        const qint64 expectedSize = in.isSequential() ? 0 : std::max<qint64>(0, in.size() - in.pos());
        if (const auto lines = command->wholeBytes(records, !reportPath.isEmpty(), expectedSize))
            return delivery.byWholeBytes(in, *lines);
    }
    if (command->lineWise != LineWise::No && !command->fill)
        return delivery.byLines(in, runLength);
    return delivery.whole(in, records);
}

int RunTextFilter(const QStringList& arguments) {
    platform::keepFreedHeap();
    QFile in;
    QFile out;
    QFile err;
    in.open(stdin, QIODevice::ReadOnly | QIODevice::Unbuffered);
    out.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered);
    err.open(stderr, QIODevice::WriteOnly);
    int code = RunTextFilter(arguments, in, out, err);
    // A full disk shows only when the last of the output is written out.
    if (!out.flush() && code == 0) {
        write(err, QStringLiteral("mivora text: cannot write the output: %1\n").arg(out.errorString()));
        code = kNoResult;
    }
    err.flush();
    return code;
}

} // namespace mivora
