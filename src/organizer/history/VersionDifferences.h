#pragma once

#include <QString>
#include <vector>

namespace mivora {

/// A line of a version set against the current text.
struct DifferenceLine {
    enum class Kind { Same, OnlyInVersion, OnlyInCurrent };
    Kind kind = Kind::Same;
    QString text;
};

/// The lines of `version` and `current` in one sequence: the lines both share (the longest common run of
/// lines, in order), the ones only the version has and the ones only the current text has, each where it
/// stands. Lines end at a line feed, with or without a carriage return before it.
std::vector<DifferenceLine> versionDifferences(const QString& version, const QString& current);

/// The differences as HTML for a read-only preview: lines only in the version on a green ground, lines only
/// in the current text struck through on a red one.
QString differencesHtml(const std::vector<DifferenceLine>& lines);

} // namespace mivora
