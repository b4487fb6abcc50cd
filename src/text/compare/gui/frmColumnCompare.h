#pragma once

#include "text/compare/ListCompare.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QListWidgetItem;

namespace Ui {
class frmColumnCompare;
}

namespace mivora {

class TextBuffer;

/// What the list compare window works with; the program fills it in.
struct ColumnCompareParts {
    /// Reads the clipboard into the working text; none when it holds no text (a file list included), after
    /// the read's own notice.
    std::function<std::optional<QString>()> readClipboardText;
    /// Makes the text the working text, puts it on the clipboard and starts the main window's timer.
    std::function<void(const QString&)> deliver;
    /// The buffer the report is assembled in (the program's text work buffer).
    TextBuffer& buffer;
};

/// "Compare Columns": lists copied to the clipboard one after the other, each named, and a report of the
/// items they share and the ones each lacks, which replaces the clipboard text. The window closes after the
/// report; until then it keeps its lists.
class frmColumnCompare : public QWidget {
    Q_OBJECT
public:
    explicit frmColumnCompare(ColumnCompareParts parts, QWidget* parent = nullptr);
    ~frmColumnCompare() override;

    static const QString kNothingToAdd;

    const compare::ListCompare& lists() const { return m_compare; }

private:
    void Form_Load();
    void txtListName_Change();
    void cmdAdd_Click();
    void lstListsAdded_Click(QListWidgetItem* item);
    void cmdAnalyze_Click();

    ColumnCompareParts m_parts;
    std::unique_ptr<Ui::frmColumnCompare> m_ui;
    compare::ListCompare m_compare;
};

} // namespace mivora
