#pragma once

#include "text/TextBuffer.h"

#include <QString>
#include <QStringView>
#include <vector>

namespace mivora::compare {

/// How items are matched when the lists are compared.
struct CompareOptions {
    bool trim = false;      ///< blanks at both ends do not count
    bool matchCase = false; ///< Y and y are different items
};

/// One list added to the comparison: its name and the text it was read from, with the items found in it.
struct ComparedList {
    struct Item {
        qsizetype start = 0;
        qsizetype length = 0;
    };
    QString name;
    /// The text as read, with CR LF appended when it did not end with one.
    QString text;
    /// Every non-blank line of `text` in order, exactly as read, repeats included.
    std::vector<Item> items;

    QStringView item(std::size_t index) const {
        return QStringView(text).mid(items[index].start, items[index].length);
    }
};

/// An item as the comparison found it: the text of its first occurrence and the lists it occurs in, list L
/// setting the bit of value 2^(L + 1).
struct DistinctItem {
    QStringView text;
    quint32 mask = 0;
};

/// Up to ten lists of lines and the report of which lines they share. Lines are matched through a hash table
/// over views into the lists' own texts, so comparing costs about one pass over them whatever their length,
/// and no line is copied until the report is written.
class ListCompare {
public:
    static constexpr qsizetype kMaxLists = 10;

    /// Splits `text` into list items: CR LF is appended to the text itself when it does not end with one,
    /// then every part before a CR LF that holds more than blanks is an item, kept untrimmed.
    static std::vector<ComparedList::Item> splitItems(QString& text);

    /// Adds the next list; false, with nothing changed, when the text holds no item or ten lists are there.
    bool add(const QString& name, QString text);
    const std::vector<ComparedList>& lists() const { return m_lists; }
    /// The mask of all lists added.
    quint32 allListsMask() const;

    /// Every distinct item in the order of its first occurrence, list by list; the texts are views into the
    /// lists, valid while this object is neither changed nor gone.
    std::vector<DistinctItem> distinct(const CompareOptions& options) const;

    /// The last list's text followed by the report, written into `buffer`. Throws `Failure` when the result
    /// does not fit the buffer, and never gives a partial report.
    QString analyse(const CompareOptions& options, TextBuffer& buffer) const;

private:
    std::vector<ComparedList> m_lists;
};

} // namespace mivora::compare
