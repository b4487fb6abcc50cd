#pragma once

#include "organizer/import/SheetEntries.h"
#include "organizer/import/SheetImport.h"

#include <QList>
#include <QWidget>
#include <functional>
#include <memory>

class QPushButton;
class QRadioButton;

namespace Ui {
class frmImport;
}

namespace mivora {

struct Session;
class ItemTables;
class ItemDatabase;
class MenuSync;
class ctlItemSelect;
namespace platform {
class Clipboard;
class UserMessages;
} // namespace platform
namespace tree {
struct PickerMemory;
}

/// What the import window works with; the program fills it in.
struct ImportWindowParts {
    Session& session;
    ItemTables& tables;
    ItemDatabase& database;
    MenuSync* menus;
    tree::PickerMemory& pickerMemory;
    platform::UserMessages& messages;
    platform::Clipboard& clipboard;
    /// The input form's message (the main window comes forward first).
    std::function<void(const QString&)> showInputMessage;
    /// The main window's refresh of shared changes: whether its timer runs, and starting or stopping it. The
    /// table must not be reloaded under an import, so it is off while the window is loaded.
    std::function<bool()> refreshRunning;
    std::function<void(bool)> setRefreshRunning;
    /// Brings a window to the front of the desktop.
    std::function<void(QWidget&)> bringToFront;
};

/// "Import Excel Data through the Windows Clipboard": turns a range copied from a spreadsheet into folders
/// and items below a picked folder. The window previews the range under the chosen layout; the import itself
/// is `import::SheetImport`. The window closes itself after the import, Cancel, or a clipboard it cannot use.
class frmImport : public QWidget {
    Q_OBJECT
public:
    explicit frmImport(ImportWindowParts parts, QWidget* parent = nullptr);
    ~frmImport() override;

    /// From construction until the window closes: the dispatcher opens no second one meanwhile.
    bool isLoaded() const { return m_loaded; }

    /// Reads the clipboard, builds the preview, opens the picker on the folder used last and shows the
    /// window.
    void launch();
    void LoadListview();
    void SaveAndExit();

    static const QString kLayoutTexts[2];
    static const QString kSingleColumnMessage;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Form_Load();
    void itemselected(DbMode itemtype, qint32 lSelectedKey, qint16 iLevel, qint16 itexttype,
                      qint32 lItemIndex);
    void Command1_Click(int index);
    import::ImportLayout layout() const;
    import::DuplicateRule duplicateRule() const;

    ImportWindowParts m_parts;
    std::unique_ptr<Ui::frmImport> m_ui;
    ctlItemSelect* m_picker = nullptr;
    QList<QPushButton*> m_command1;
    QList<QRadioButton*> m_saveMode;

    QString m_text;
    import::ImportDestination m_destination;
    bool m_destinationPicked = false;
    bool m_loading = true;
    bool m_loaded = false;
    bool m_refreshWasRunning = false;
};

} // namespace mivora
