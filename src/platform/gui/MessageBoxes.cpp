#include "platform/gui/MessageBoxes.h"

#include <QMessageBox>

namespace mivora::platform {

void MessageBoxes::message(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Mivora"), text, QMessageBox::Ok);
    box.exec();
}

void MessageBoxes::error(const QString& text) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Mivora"), text, QMessageBox::Ok);
    box.exec();
}

} // namespace mivora::platform
