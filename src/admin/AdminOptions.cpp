#include "admin/AdminOptions.h"

#include "admin/AdminCommand.h"

#include <QRegularExpression>
#include <QTextStream>
#include <map>

namespace mivora::admin {
namespace {

/// One command form of the usage ("user add NAME [--password P] ...") with the options its lines name.
struct UsageForm {
    QStringList words;
    QString text;
};

/// The usage's forms: the lines indented by two blanks, up to the first run of blanks; a deeper line goes
/// on with the form above it. A line "  NAME: ..." deeper still explains a placeholder [NAME].
std::vector<UsageForm> usageForms(std::map<QString, QString>& placeholders) {
    static const QRegularExpression placeholder(QStringLiteral("^\\s+([A-Z_]+): (.*)$"));
    std::vector<UsageForm> forms;
    for (const QString& line : adminUsage().split(QLatin1Char('\n'))) {
        if (const QRegularExpressionMatch match = placeholder.match(line); match.hasMatch()) {
            placeholders[match.captured(1)] = match.captured(2);
        } else if (line.startsWith(QStringLiteral("  ")) && !line.at(2).isSpace()) {
            const QString form = line.mid(2).section(QStringLiteral("  "), 0, 0);
            forms.push_back({form.split(QLatin1Char(' '), Qt::SkipEmptyParts), line});
        } else if (!forms.empty() && line.startsWith(QStringLiteral("   "))) {
            forms.back().text += line;
        }
    }
    return forms;
}

/// A word a person types as it stands: not a placeholder (NAME), not an optional part ([--force]).
QStringList literalAlternatives(const QString& word) {
    if (word.isEmpty() || word.startsWith(QLatin1Char('[')) || word.startsWith(QLatin1Char('-')) ||
        word == word.toUpper())
        return {};
    return word.split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

QStringList optionsIn(const QString& text) {
    static const QRegularExpression option(QStringLiteral("--[a-z][a-z-]*"));
    QStringList options;
    for (const QRegularExpressionMatch& match : option.globalMatch(text))
        options << match.captured(0);
    return options;
}

} // namespace

QString adminHelp() {
    return adminUsage() + QStringLiteral("\n"
                                         "Options:\n"
                                         "  -h, --help                          show this help and exit\n"
                                         "  -V, --version                       show the version and exit\n"
                                         "\n"
                                         "Exit status:\n"
                                         "  0                                   done\n"
                                         "  2                                   a wrong command line, or the "
                                         "command failed (the reason\n"
                                         "                                      on standard error)\n");
}

QStringList adminCompletions(const QStringList& typed) {
    std::map<QString, QString> placeholders;
    const std::vector<UsageForm> forms = usageForms(placeholders);
    QStringList words;
    for (const UsageForm& form : forms) {
        // The form must agree with every word typed so far where it names literal words.
        bool agrees = true;
        for (qsizetype i = 0; i < typed.size() && i < form.words.size() && agrees; ++i) {
            const QStringList literal = literalAlternatives(form.words[i]);
            agrees = literal.isEmpty() ? i > 0 : literal.contains(typed[i]);
        }
        if (!agrees)
            continue;
        if (typed.size() < form.words.size() && !literalAlternatives(form.words[typed.size()]).isEmpty()) {
            words << literalAlternatives(form.words[typed.size()]);
            continue;
        }
        if (typed.isEmpty())
            continue;
        words << optionsIn(form.text);
        for (const auto& [name, explanation] : placeholders)
            if (form.text.contains(QLatin1Char('[') + name + QLatin1Char(']')))
                words << optionsIn(explanation);
    }
    if (typed.isEmpty())
        words << QStringLiteral("--help") << QStringLiteral("--version");
    words.removeDuplicates();
    return words;
}

std::optional<int> answerAdminOptions(const QStringList& arguments, QTextStream& out) {
    if (arguments.isEmpty())
        return std::nullopt;
    const QString& first = arguments.first();
    if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
        out << adminHelp();
        return 0;
    }
    if (first == QLatin1String("--version") || first == QLatin1String("-V")) {
        out << "mivora-admin " MIVORA_VERSION "\n";
        return 0;
    }
    // Asked by the shell's completion script; no person types it, so the help leaves it out.
    if (first == QLatin1String("--complete")) {
        for (const QString& word : adminCompletions(arguments.mid(1)))
            out << word << '\n';
        return 0;
    }
    return std::nullopt;
}

} // namespace mivora::admin
