#pragma once

#include "platform/UserMessages.h"

#include <QList>
#include <QWidget>
#include <memory>

class QPushButton;

namespace Ui {
class frmTemplates;
}

namespace mivora {

/// The "Template Processor": a definitions text and a template text, both opening with a sample. OK
/// generates the files into the data folder's CodeGenerator folder, says how that went and closes the
/// window; Cancel closes it. It remembers its placement.
class frmTemplates : public QWidget {
    Q_OBJECT
public:
    explicit frmTemplates(platform::UserMessages& messages, QWidget* parent = nullptr);
    ~frmTemplates() override;

    /// Restores the placement; the texts already hold their samples.
    void load();

public slots:
    /// 0 is OK, 1 Cancel.
    void Command1_Click(int index);

private:
    void generate();

    std::unique_ptr<Ui::frmTemplates> m_ui;
    platform::UserMessages& m_messages;
    QList<QPushButton*> m_commands;
};

} // namespace mivora
