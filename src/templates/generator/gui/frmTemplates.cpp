/*
 * Window holding a definitions text and a template text, both filled with samples when it is
 * built. Each numbered button calls Command1_Click with its index. Index 0 runs the generator into
 * the default output folder and reports the outcome through UserMessages, and every index closes
 * the window. The placement is restored only when load is called.
 */
#include "templates/generator/gui/frmTemplates.h"

#include "platform/gui/DialogKeys.h"
#include "platform/gui/WindowPlacement.h"
#include "templates/generator/TemplateGenerator.h"
#include "templates/generator/TemplateSamples.h"
#include "ui_frmTemplates.h"

#include <QGuiApplication>

namespace mivora {
namespace {

platform::WindowPlacement placement() {
    return platform::WindowPlacement(QStringLiteral("frmTemplates"), 11310, 6255);
}

} // namespace

frmTemplates::frmTemplates(platform::UserMessages& messages, QWidget* parent)
    : QWidget(parent, Qt::Window), m_ui(std::make_unique<Ui::frmTemplates>()), m_messages(messages) {
    m_ui->setupUi(this);
    platform::bindDialogKeys(*this, m_ui->Command1_0, m_ui->Command1_1);
    m_ui->txtDeclarations->setPlainText(templates::sampleDefinitions());
    m_ui->txtSourceCode->setPlainText(templates::sampleTemplate());
    // Buttons are found by the names "Command1_0", "Command1_1", ... up to the first missing
    // number, so each click passes its button's position in m_commands.
    for (int i = 0;; ++i) {
        auto* button = findChild<QPushButton*>(QStringLiteral("Command1_%1").arg(i));
        if (!button)
            break;
        m_commands << button;
        connect(button, &QPushButton::clicked, this, [this, i] { Command1_Click(i); });
    }
}

frmTemplates::~frmTemplates() = default;

void frmTemplates::load() {
    platform::keepPlacement(*this, placement());
}

void frmTemplates::Command1_Click(int index) {
    if (index == 0)
        generate();
    // Runs after generate has shown its message, for OK and Cancel alike.
    close();
}

void frmTemplates::generate() {
    // A large run takes a moment; a second OK meanwhile would start it again.
    for (QPushButton* button : std::as_const(m_commands))
        button->setEnabled(false);
    // The generator runs on this thread, so the wait cursor and the disabled buttons cover the
    // whole run. The cursor is restored before the message shows.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    templates::TemplateGenerator generator(templates::TemplateGenerator::defaultOutputFolder());
    const templates::GeneratorReport report =
        generator.run(m_ui->txtDeclarations->toPlainText(), m_ui->txtSourceCode->toPlainText());
    QGuiApplication::restoreOverrideCursor();
    m_messages.message(report.message());
    for (QPushButton* button : std::as_const(m_commands))
        button->setEnabled(true);
}

} // namespace mivora
