#include "menus/hotkeys/clsKeyRegister.h"

#include "common/ErrorLog.h"
#include "platform/HotKeyService.h"
#include "platform/Paths.h"
#include "platform/UserMessages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>
#include <algorithm>
#include <limits>

namespace mivora {
namespace {

using namespace errors;

// Identifiers of text atoms start here, so they never look like a small number someone typed.
constexpr qint32 kFirstAtom = 0xC000;

const QString kModule = QStringLiteral("Win32.");

struct KeyName {
    const char* name;
    qint32 keyCode;
};

// "SUBSTRACT" is the spelling key files have always used.
constexpr KeyName kKeyNames[] = {
    {"BACKSPACE", 8},  {"BACK", 8}, {"ENTER", 13},      {"RETURN", 13}, {"INSERT", 45}, {"INS", 45},
    {"TAB", 9},        {"DEL", 46}, {"DELETE", 46},     {"SPACE", 32},  {"END", 35},    {"SHIFT", 16},
    {"MULTIPLY", 106}, {"UP", 38},  {"SUBSTRACT", 109}, {"DOWN", 40},   {"LEFT", 37},   {"HOME", 36},
    {"RIGHT", 39},     {"ESC", 27}, {"ESCAPE", 27},     {"LBUTTON", 1}, {"RBUTTON", 2},
};

struct SummaryRow {
    const char* function;
    const char* label;
    bool blankLineAfter;
};

constexpr SummaryRow kSummary[] = {
    {"SharedKXMenu", "Show all Shared KX", false},
    {"SharedTemplateMenu", "Show all Shared Template", false},
    {"PersonalKXMenu", "Show all Personal KX", false},
    {"PersonalTemplateMenu", "Show all Personal Template", true},
    {"Add", "Add", true},
    {"TemporaryItemsMenu", "Temporary Items", false},
    {"AddTemporaryKX", "Add KX to Temporary Items", false},
    {"AddTemporaryTemplate", "Add Template to Temporary Items", true},
    {"Organizer", "Organizer", false},
    {"UserManagement", "User Management", false},
    {"Notepad", "Notepad", false},
    {"VirtualType", "Virtual Type", false},
    {"MakeTopWindow", "Make Top Window", false},
    {"RemoveTopWindow", "Remove Top Window", false},
    {"Undo", "Undo", true},
    {"Search", "Search", false},
    {"LastSearchResults", "Last Search Results", true},
    {"Import", "Data Import", false},
    {"Export", "Data Export", true},
    {"TextManipulation", "TextManipulation", false},
    {"TextManipulation_Append", "Append", false},
    {"TextManipulation_ExtractColumn", "ExtractColumn", false},
    {"TextManipulation_Enumeration", "Enumeration", false},
    {"TextManipulation_CaseChange", "CaseChange", false},
    {"TextManipulation_Insert", "Insert", false},
    {"TextManipulation_Win_Explorer_Path", "Win_Explorer_Path", false},
    {"TextManipulation_RemoveLine", "RemoveLine", false},
    {"TextManipulation_CommaDelimeted", "CommaDelimeted", false},
    {"TextManipulation_Trim", "Trim", false},
    {"TextManipulation_VisualBasic", "VisualBasic", false},
    {"TextManipulation_Words", "Words", false},
    {"TextManipulation_Miscellaneous", "Miscellaneous", true},
};

// Functions the overview does not list, with the words a desktop's shortcut settings show for them.
constexpr SummaryRow kUnlisted[] = {
    {"Root", "Root menu", false},
};

// The row that names a function, the overview's or another's; null when none does.
const SummaryRow* rowOf(const QString& function) {
    const auto names = [&](const SummaryRow& row) {
        return function.compare(QLatin1String(row.function), Qt::CaseInsensitive) == 0;
    };
    if (const auto* row = std::find_if(std::begin(kSummary), std::end(kSummary), names);
        row != std::end(kSummary))
        return row;
    const auto* row = std::find_if(std::begin(kUnlisted), std::end(kUnlisted), names);
    return row != std::end(kUnlisted) ? row : nullptr;
}

// The words a user knows a function by; the function's own name where nothing names it.
QString captionOf(const QString& function) {
    const SummaryRow* row = rowOf(function);
    return row ? QLatin1String(row->label) : function;
}

// The key file's spelling of a function (upper case) is how the desktop would show it; the overview's
// spelling reads better in a shortcut dialog, and a function no row names keeps the file's.
QString shortcutNameOf(const QString& function) {
    const SummaryRow* row = rowOf(function);
    return row ? QLatin1String(row->function) : function;
}

// The number after "F": a whole number whose key code (n + 111) still fits the 16-bit key code. Anything else
// after an "F" is a word someone meant as a key name, so it is reported as one.
bool readFunctionKey(const QString& part, clsKeyRegister::Combination& result) {
    static const QRegularExpression wholeNumber(QStringLiteral("^[+-]?[0-9]+$"));
    const QString number = part.mid(1);
    bool ok = wholeNumber.match(number).hasMatch();
    const qlonglong n = ok ? number.toLongLong(&ok) : 0;
    if (!ok || n < std::numeric_limits<qint16>::min() || n + 111 > std::numeric_limits<qint16>::max()) {
        result.problem = QStringLiteral("\"%1\" is no key name").arg(part);
        result.errorNumber = 0;
        return false;
    }
    result.keyCode = static_cast<qint32>(n + 111);
    return true;
}

} // namespace

clsKeyRegister::clsKeyRegister(platform::HotKeyService& service) : m_service(service) {
}

QString clsKeyRegister::keysFilePath() {
    return platform::Paths::dataFolder() + QStringLiteral("/systemkeys.dat");
}

clsKeyRegister::InitResult clsKeyRegister::init(platform::UserMessages* messages) {
    if (!readkeysfromfile()) {
        if (messages)
            messages->message(keysFilePath() + QStringLiteral(" not found."));
        return InitResult::MustExit;
    }
    RegisterGlobalKeys();
    if (messages && (m_ignoredEntries > 0 || !m_problems.isEmpty())) {
        QString text = keysFilePath() + QStringLiteral(":");
        if (m_ignoredEntries > 0)
            text += QStringLiteral("\r\nOnly the first %1 hot keys are used; %2 more are ignored.")
                        .arg(kMaxEntries)
                        .arg(m_ignoredEntries);
        if (!m_problems.isEmpty())
            text += QStringLiteral("\r\nThese hot keys could not be registered:\r\n") +
                    m_problems.join(QStringLiteral("\r\n"));
        messages->message(text);
    }
    return InitResult::Done;
}

bool clsKeyRegister::readkeysfromfile() {
    qint16 step = 1;
    try {
        m_entries.assign(1, Entry{});
        m_ignoredEntries = 0;
        const QString path = keysFilePath();
        if (!QFileInfo(path).dir().exists())
            throw Failure(kPathNotFound, QStringLiteral("Path not found"));
        QFile file(path);
        if (!file.exists())
            throw Failure(kFileNotFound, QStringLiteral("File not found"));
        step = 2;
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            throw Failure(kFileAccess, QStringLiteral("Path/File access error"));
        step = 3;
        QTextStream in(&file);
        QString line;
        int lineNumber = 0;
        while (in.readLineInto(&line)) {
            ++lineNumber;
            line = line.trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || !line.contains(QLatin1Char('=')))
                continue;
            // A file that grew too long still gives its first entries; shutting the program down over it
            // would take every hot key away.
            if (entryCount() >= kMaxEntries) {
                ++m_ignoredEntries;
                continue;
            }
            const QStringList parts = line.split(QLatin1Char('='));
            m_entries.push_back(
                Entry{parts[0].toUpper().trimmed(), parts[1].toUpper().trimmed(), -1, 0, lineNumber});
        }
        step = 4;
        if (in.status() != QTextStream::Ok || file.error() != QFileDevice::NoError)
            throw Failure(kDeviceIO, QStringLiteral("Device I/O error"));
        if (m_ignoredEntries > 0)
            logFailure(LogSite{kModule, "readkeysfromfile"},
                       QStringLiteral("Subscript out of range: %1 entries beyond the first %2 are ignored")
                           .arg(m_ignoredEntries)
                           .arg(kMaxEntries),
                       kSubscriptOutOfRange, step);
        return true;
    } catch (const Failure& failure) {
        logFailure(LogSite{kModule, "readkeysfromfile"}, failure.description(), failure.number(), step);
    } catch (const std::exception& error) {
        logFailure(LogSite{kModule, "readkeysfromfile"}, describe(error), 0, step);
    }
    return false;
}

clsKeyRegister::Combination clsKeyRegister::parseCombination(const QString& combination) {
    Combination result;
    // A single key without "+" is never a hot key: it would take that key away from every application.
    if (!combination.contains(QLatin1Char('+'))) {
        result.problem = QStringLiteral("a hot key needs \"+\" between its parts");
        return result;
    }
    result.valid = true;
    // Parts keep their blanks: "CTRL " is no modifier, so "CTRL + K" stays invalid, as it always was.
    for (const QString& part : combination.split(QLatin1Char('+'))) {
        if (part == QLatin1String("CTRL")) {
            result.modifiers |= platform::HotKeyService::kControl;
        } else if (part == QLatin1String("ALT")) {
            result.modifiers |= platform::HotKeyService::kAlt;
        } else if (part.isEmpty()) {
            result.keyCode = 32;
        } else if (part.size() == 1) {
            const QChar c = part.at(0);
            result.keyCode = c == QLatin1Char('*') ? 106 : c == QLatin1Char('-') ? 109 : c.unicode();
        } else if (part.startsWith(QLatin1Char('F'))) {
            if (!readFunctionKey(part, result))
                return {false, 0, 0, result.problem, result.errorNumber};
        } else {
            const auto known =
                std::find_if(std::begin(kKeyNames), std::end(kKeyNames),
                             [&](const KeyName& key) { return part == QLatin1String(key.name); });
            if (known == std::end(kKeyNames))
                return {false, 0, 0, QStringLiteral("\"%1\" is no key name").arg(part), 0};
            result.keyCode = known->keyCode;
        }
    }
    return result;
}

qint32 clsKeyRegister::atomFor(const QString& text) {
    qsizetype index = m_atoms.indexOf(text);
    if (index < 0) {
        m_atoms.append(text);
        index = m_atoms.size() - 1;
    }
    return kFirstAtom + static_cast<qint32>(index);
}

void clsKeyRegister::RegisterGlobalKeys() {
    m_problems.clear();
    bool refusedWithNote = false;
    for (int position = 0; position <= entryCount(); ++position) {
        Entry& entry = m_entries[position];
        entry.hotKeyId = -1;
        entry.keyCode = 0;
        // An entry without a combination only names a function that has no hot key: nothing to report. A
        // desktop that binds by name still offers it, for the user to give it a key in its settings.
        if (entry.combination.isEmpty()) {
            const QString function = shortcutNameOf(entry.functionName);
            m_service.registerNamedHotKey({0, 0, 0, function, captionOf(function)}, nullptr);
            continue;
        }
        // A system refusal is logged in the form of system errors, with " DLL:" after the system's text.
        auto report = [&](qint16 step, const QString& problem, qint32 number, const QString& logSuffix = {},
                          bool listed = true) {
            const QString line = entry.functionName + QLatin1Char('=') + entry.combination;
            logFailure(LogSite{kModule, "RegisterGlobalKeys"},
                       problem + QStringLiteral(": ") + line + logSuffix, number, step);
            if (listed)
                m_problems << QStringLiteral("line %1: %2 (%3)").arg(entry.line).arg(line, problem);
        };
        const Combination combination = parseCombination(entry.combination);
        if (!combination.valid) {
            report(1, combination.problem, combination.errorNumber);
            continue;
        }
        entry.hotKeyId = atomFor(entry.combination);
        entry.keyCode = combination.keyCode;
        QString error;
        const QString function = shortcutNameOf(entry.functionName);
        if (!m_service.registerNamedHotKey({entry.hotKeyId, combination.modifiers,
                                            static_cast<quint32>(combination.keyCode), function,
                                            captionOf(function)},
                                           &error)) {
            // A desktop that takes no key at all says why once, in its note, rather than once per key.
            const bool saidOnce = !m_service.bindingNote().isEmpty();
            report(3, error, 0, QStringLiteral(" DLL:"), !saidOnce);
            refusedWithNote = refusedWithNote || saidOnce;
        }
    }
    if (refusedWithNote)
        m_problems << m_service.bindingNote();
}

void clsKeyRegister::unregisterhotkeys() {
    for (Entry& entry : m_entries) {
        if (entry.hotKeyId == -1)
            continue;
        m_service.unregisterHotKey(entry.hotKeyId);
        entry.hotKeyId = -1;
    }
    m_atoms.clear();
}

QString clsKeyRegister::getProgramFunction(qint32 keyCode) const {
    for (const Entry& entry : m_entries)
        if (entry.keyCode == keyCode)
            return entry.functionName;
    return QString();
}

QString clsKeyRegister::getKeyCombo(const QString& programFunction) const {
    const QString name = programFunction.toUpper();
    for (const Entry& entry : m_entries)
        if (entry.functionName == name)
            return entry.combination.toLower();
    return QString();
}

QString clsKeyRegister::hotKeySummary(const QString& versionText) const {
    const QString crlf = QStringLiteral("\r\n");
    QString text = versionText + QStringLiteral(" Hot Keys") + crlf + crlf;
    for (const SummaryRow& row : kSummary) {
        // What the desktop assigned is what the user has to press, whatever the file asked for.
        QString trigger = m_service.assignedTrigger(QLatin1String(row.function));
        if (trigger.isEmpty())
            trigger = getKeyCombo(QLatin1String(row.function));
        text += QLatin1Char('[') + trigger + QStringLiteral("] ") + QLatin1String(row.label) + crlf;
        if (row.blankLineAfter)
            text += crlf;
    }
    const QString note = m_service.bindingNote();
    if (!note.isEmpty())
        text += note + crlf;
    return text;
}

} // namespace mivora
