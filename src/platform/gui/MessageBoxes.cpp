/*
 * Shows the UserMessages dialogs as modal Qt boxes, each blocking in exec until answered. message,
 * error and information all go through show. It measures the text against the primary screen and
 * uses a plain QMessageBox, or a scrolling dialog when the text is too tall. question, askToSave
 * and input use titleOr, so an empty title becomes the program name; show always uses that name.
 */
#include "platform/gui/MessageBoxes.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace mivora::platform {
namespace {

// An empty title, the header's default, becomes "Mivora".
QString titleOr(const QString& title) {
    return title.isEmpty() ? QStringLiteral("Mivora") : title;
}

/// A message taller than half the screen (the hot-key list, a long report) would leave its OK button below
/// the screen in a plain message box: it is shown in a box of its own that scrolls.
bool tooTall(const QString& text, const QRect& available) {
    // The label is measured without being shown; on a screen area 1000 high, text over 500 pixels
    // tall scrolls.
    QLabel measure(text);
    return measure.sizeHint().height() > available.height() / 2;
}

void showScrolling(const QString& text, const QRect& available) {
    QDialog box;
    box.setObjectName(QStringLiteral("dlgLongMessage"));
    box.setWindowTitle(QStringLiteral("Mivora"));
    auto* layout = new QVBoxLayout(&box);
    auto* area = new QScrollArea(&box);
    area->setObjectName(QStringLiteral("scrMessage"));
    // Made without a parent; setWidget hands it to the scroll area.
    auto* label = new QLabel(text);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    area->setWidget(label);
    area->setWidgetResizable(true);
    layout->addWidget(area);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    layout->addWidget(buttons);
    // Label width plus 60 for margins, capped at three quarters of the screen: a 2000-pixel label
    // on 1920 gives 1440; the height is two thirds, 666 of 1000.
    const int width = std::min(label->sizeHint().width() + 60, available.width() * 3 / 4);
    box.resize(width, available.height() * 2 / 3);
    box.move(available.center() - QPoint(box.width() / 2, box.height() / 2));
    // Focus on OK lets Enter or Space close the box at once.
    buttons->button(QDialogButtonBox::Ok)->setFocus();
    box.exec();
}

void show(QMessageBox::Icon icon, const QString& text) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen nothing is measured and the plain box is used.
    if (screen && tooTall(text, screen->availableGeometry())) {
        showScrolling(text, screen->availableGeometry());
        return;
    }
    QMessageBox box(icon, QStringLiteral("Mivora"), text, QMessageBox::Ok);
    box.exec();
}

} // namespace

void MessageBoxes::message(const QString& text) {
    show(QMessageBox::NoIcon, text);
}

void MessageBoxes::error(const QString& text) {
    show(QMessageBox::Critical, text);
}

void MessageBoxes::information(const QString& text) {
    show(QMessageBox::Information, text);
}

bool MessageBoxes::question(const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::Question, titleOr(title), text, QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    // Escape and closing the window answer No; only Yes returns true.
    return box.exec() == QMessageBox::Yes;
}

UserMessages::SaveAnswer MessageBoxes::askToSave(const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::Warning, titleOr(title), text,
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Save:
        return SaveAnswer::Save;
    case QMessageBox::Discard:
        return SaveAnswer::Discard;
    // Any other result, including closing the window, counts as Cancel.
    default:
        return SaveAnswer::Cancel;
    }
}

std::optional<QString> MessageBoxes::input(const QString& prompt, const QString& title,
                                           const QString& preset) {
    bool ok = false;
    const QString text =
        QInputDialog::getText(nullptr, titleOr(title), prompt, QLineEdit::Normal, preset, &ok);
    // Cancel gives no value, while an accepted empty text gives an empty string.
    if (!ok)
        return std::nullopt;
    return text;
}

} // namespace mivora::platform
