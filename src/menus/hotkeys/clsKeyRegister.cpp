#include "menus/hotkeys/clsKeyRegister.h"

#include "platform/HotKeyService.h"
#include "platform/Paths.h"
#include "platform/UserMessages.h"
#include "common/ErrorLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>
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

// The number after "F": a whole number whose key code (n + 111) still fits the 16-bit key code.
qint32 functionKeyCode(const QString& number) {
    static const QRegularExpression wholeNumber(QStringLiteral("^[+-]?[0-9]+$"));
    if (!wholeNumber.match(number).hasMatch())
        throw Failure(kTypeMismatch, QStringLiteral("Type mismatch"));
    bool ok = false;
    const qlonglong n = number.toLongLong(&ok);
    if (!ok || n < std::numeric_limits<qint16>::min() || n + 111 > std::numeric_limits<qint16>::max())
        throw Failure(kOverflow, QStringLiteral("Overflow"));
    return static_cast<qint32>(n + 111);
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
    return InitResult::Done;
}

bool clsKeyRegister::readkeysfromfile() {
    qint16 step = 1;
    try {
        m_entries.assign(1, Entry{});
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
        while (in.readLineInto(&line)) {
            line = line.trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || !line.contains(QLatin1Char('=')))
                continue;
            if (entryCount() >= kMaxEntries)
                throw Failure(kSubscriptOutOfRange, QStringLiteral("Subscript out of range"));
            const QStringList parts = line.split(QLatin1Char('='));
            m_entries.push_back(Entry{parts[0].toUpper().trimmed(), parts[1].toUpper().trimmed()});
        }
        step = 4;
        if (in.status() != QTextStream::Ok || file.error() != QFileDevice::NoError)
            throw Failure(kDeviceIO, QStringLiteral("Device I/O error"));
        return true;
    } catch (const Failure& failure) {
        HandleError(kModule, QStringLiteral("readkeysfromfile"), step, failure.description(),
                    failure.number());
    } catch (const std::exception& error) {
        HandleError(kModule, QStringLiteral("readkeysfromfile"), step, QString::fromUtf8(error.what()), 0);
    }
    return false;
}

clsKeyRegister::Combination clsKeyRegister::parseCombination(const QString& combination) {
    // A single key without "+" is never a hot key: it would take that key away from every application.
    if (!combination.contains(QLatin1Char('+')))
        return {};
    Combination result;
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
            result.keyCode = functionKeyCode(part.mid(1));
        } else {
            bool known = false;
            for (const KeyName& key : kKeyNames)
                if (part == QLatin1String(key.name)) {
                    result.keyCode = key.keyCode;
                    known = true;
                    break;
                }
            // Later parts are still read: a function-key part that is not a number stops the registration
            // wherever it stands.
            if (!known)
                result.valid = false;
        }
    }
    if (!result.valid)
        return {};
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
    qint16 step = 0;
    int position = 0;
    try {
        for (position = 0; position <= entryCount(); ++position) {
            Entry& entry = m_entries[position];
            step = 1;
            const Combination combination = parseCombination(entry.combination);
            if (!combination.valid) {
                entry.hotKeyId = -1;
                entry.keyCode = 0;
                continue;
            }
            step = 2;
            entry.hotKeyId = atomFor(entry.combination);
            entry.keyCode = combination.keyCode;
            step = 3;
            QString error;
            if (!m_service.registerHotKey(entry.hotKeyId, combination.modifiers,
                                          static_cast<quint32>(combination.keyCode), &error))
                HandleError(kModule, QStringLiteral("RegisterGlobalKeys"), step,
                            entry.combination + QStringLiteral(": ") + error + QStringLiteral(" DLL:"), 0);
        }
    } catch (const Failure& failure) {
        HandleError(kModule, QStringLiteral("RegisterGlobalKeys"), step,
                    failure.description() + QStringLiteral(": ") + m_entries[position].combination,
                    failure.number());
    } catch (const std::exception& error) {
        HandleError(kModule, QStringLiteral("RegisterGlobalKeys"), step, QString::fromUtf8(error.what()), 0);
    }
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
        text += QLatin1Char('[') + getKeyCombo(QLatin1String(row.function)) + QStringLiteral("] ") +
                QLatin1String(row.label) + crlf;
        if (row.blankLineAfter)
            text += crlf;
    }
    return text;
}

} // namespace mivora
