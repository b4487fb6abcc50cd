#pragma once

#include "organizer/dialogs/ItemDestination.h"
#include "organizer/dialogs/ItemProperties.h"
#include "organizer/dialogs/gui/ItemDialogParts.h"

#include <QWidget>
#include <memory>

namespace Ui {
class frmUpdateClip;
}

namespace mivora {

/// "Update": one item's text and properties, edited on the tabs "Description" and "System Properties", or
/// moved under another folder on the tab "Move"; "Delete" deletes it. It closes itself after its work and is
/// deleted then.
class frmUpdateClip : public QWidget {
    Q_OBJECT
public:
    explicit frmUpdateClip(const ItemDialogParts& parts, QWidget* parent = nullptr);
    ~frmUpdateClip() override;

    /// Shows the item; an unknown item closes the window without a word. `forcedUse` is not used.
    void ShowItem(qint32 lItemKey, bool forcedUse, DbMode idbsavemode);

private:
    void prepinterface();
    void TabStrip1_Click(int tab);
    void cmdOK_Click();
    void cmdDelete_Click();
    void cmdHistory_Click();
    void showRestoredText();
    void itemselected(DbMode itemtype, qint32 lSelectedKey, qint16 iLevel, qint16 itexttype);
    void evaluateMove();
    QString editedText() const;

    std::unique_ptr<Ui::frmUpdateClip> m_ui;
    ItemDialogParts m_parts;
    ItemProperties m_properties;
    ItemDestination m_destination;
    /// The text as shown when the window opened, to store it unchanged when it was not edited.
    QString m_loadedText;
    int m_frame = 0;
    qint32 m_shownKey = 0;
    DbMode m_shownMode = kModeBuiltIn;
};

} // namespace mivora
