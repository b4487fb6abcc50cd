#pragma once

#include "organizer/dialogs/ItemDestination.h"
#include "organizer/dialogs/NewItem.h"
#include "organizer/dialogs/gui/ItemDialogParts.h"

#include <QWidget>
#include <memory>

namespace Ui {
class frmAddItem;
}

namespace mivora {

/// "Add New Item": the clipboard's text, a title and a folder picked in `ctlItemSelect1` make a new item.
/// Created hidden (`Form_Load`), shown by `launch`; it closes itself after saving or Cancel and is deleted
/// then. While it exists, another add request only shows it again.
class frmAddItem : public QWidget {
    Q_OBJECT
public:
    explicit frmAddItem(const ItemDialogParts& parts, QWidget* parent = nullptr);
    ~frmAddItem() override;

    /// Takes the clipboard's text (a clipboard without text is refused with a message and the window
    /// closes), presets Encrypt, opens the picker on the folder picked last and shows the window.
    void launch();

    const ItemDestination& destination() const { return m_destination; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
    void cmdAction_Click(int index);
    void itemselected(DbMode itemtype, qint32 lSelectedKey, qint16 iLevel, qint16 itexttype);
    void NewDatabaseSelected(DbMode itemtype);
    void presetEncrypt(DbMode mode, bool otherwise);
    void evaluatescreenrules();
    void SaveAndExit();

    std::unique_ptr<Ui::frmAddItem> m_ui;
    ItemDialogParts m_parts;
    NewItem m_item;
    ItemDestination m_destination;
    QString m_clipboardText;
};

} // namespace mivora
