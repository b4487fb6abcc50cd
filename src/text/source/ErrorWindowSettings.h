#pragma once

#include <QString>

namespace mivora {

/// What the Add Error Handling window keeps between runs, in twips where it is a place or a size.
struct ErrorWindowSettings {
    qint32 left = 1000;
    qint32 top = 1000;
    qint32 width = 6500;
    qint32 height = 6500;
    qint32 column1 = 2000; ///< left edge of the splitter between the list and the preview
    qint32 column2 = 2000; ///< top edge of the splitter between the header and the footer
    QString text1 = QStringLiteral("Top Header");
    QString text2 = QStringLiteral("Bottom Header");

    /// The stored settings, the defaults where nothing (or no number) is stored.
    static ErrorWindowSettings read();
    /// Stores the splitters and the texts, and the placement only when `withPlacement` (a minimized window's
    /// placement is not the one to come back to).
    void write(bool withPlacement) const;
};

} // namespace mivora
