#pragma once

#include "text/TextBuffer.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace mivora {

/// A procedure of the source text in the Add Error Handling window. Line numbers count from 1.
struct ProcedureRecord {
    QString name;
    quint8 kind = 0;           ///< 1 Sub, 2 Function
    qint32 firstLine = 0;      ///< the declaration's first line
    qint32 declarationEnd = 0; ///< its last line, after the " _" continuations
    qint32 endLine = 0;        ///< its "END SUB" or "END FUNCTION" line; 0 when there is none
    bool selected = false;
};

/// What the Add Error Handling window works on, without the window: the procedures of a Basic source text,
/// which of them are picked, and the text with a header after each picked declaration and a footer before
/// its end line.
class ErrorHandling {
public:
    using Notice = std::function<void(const QString&)>;

    static const QString kNoFunctions;

    /// The command: the working text's lines handed to `open` when one of them declares a procedure,
    /// otherwise the notice and nothing else. A failure is logged and opens nothing.
    static void mnuAddErrorHandling(const QString& text, const Notice& notice,
                                    const std::function<void(const QStringList& lines, qint32 count)>& open);

    /// The line of the procedure's end between `start` and `end` (numbered from 1), or 0.
    static qint32 EndFunction(const QStringList& lines, qint32 start, qint32 end, quint8 kind);

    /// Reads the procedures of the lines anew; a declaration without "(" gets the notice and no record.
    void launch(const QStringList& lines, qint32 count, const Notice& notice);

    const std::vector<ProcedureRecord>& records() const { return m_records; }
    void setSelected(std::size_t record, bool selected);
    bool anySelected() const;
    /// The procedure's lines from its declaration to its end line, CR LF between them, joined in `buffer`;
    /// empty without an end.
    QString preview(std::size_t record, TextBuffer& buffer) const;

    /// The whole text with the insertions, every line ended by CR LF; nullopt after a logged failure. The
    /// header and footer come from text boxes, so their bare LF line ends are made CR LF first. Written in
    /// the text buffer, each insertion made in the replace buffer.
    std::optional<QString> build(const QString& header, const QString& footer, WorkBuffers& buffers) const;
    /// A header or footer for one procedure: "%1" its name, then "%2" Sub or Function.
    static std::optional<QString> insertion(const QString& text, const ProcedureRecord& record,
                                            TextBuffer& replace);

private:
    QStringList m_lines;
    qint32 m_count = 0;
    std::vector<ProcedureRecord> m_records;
};

} // namespace mivora
