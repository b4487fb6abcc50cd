#include "platform/gui/MessageBoxes.h"

#include <QInputDialog>
#include <QMessageBox>

namespace mivora::platform {
namespace {

QString titleOr(const QString& title) {
    return title.isEmpty() ? QStringLiteral("Mivora") : title;
}

void show(QMessageBox::Icon icon, const QString& text) {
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
    return box.exec() == QMessageBox::Yes;
}

std::optional<QString> MessageBoxes::input(const QString& prompt, const QString& title,
                                           const QString& preset) {
    bool ok = false;
    const QString text =
        QInputDialog::getText(nullptr, titleOr(title), prompt, QLineEdit::Normal, preset, &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

} // namespace mivora::platform
