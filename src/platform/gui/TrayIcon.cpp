/*
 * Shows the program's icon in the system tray through QSystemTrayIcon and reports a context
 * activation as rightButtonPressed. It also draws the program's own clipboard icon in code at
 * several sizes. add first discards any icon already shown, then tries to show the new one, lets
 * pending events run, and tries once more; only the second failure is logged. remove logs and
 * fails when nothing is shown. The getters and setToolTip return empty values or do nothing while
 * no icon exists.
 */
#include "platform/gui/TrayIcon.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace mivora::platform {
namespace {

const QString kModule = QStringLiteral("Win32.");

// Drawn on a 16-unit grid scaled to the pixmap: at size 32 a unit is 2 pixels, so the board is a
// 24 by 28 pixel rectangle with its corner at (4, 3).
QPixmap drawClipboard(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal unit = size / 16.0;

    // The board, the sheet on it, the clip on top, and three lines of text on the sheet.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x8b, 0x5a, 0x2b));
    painter.drawRoundedRect(QRectF(2 * unit, 1.5 * unit, 12 * unit, 14 * unit), 1.5 * unit, 1.5 * unit);
    painter.setBrush(QColor(0xfa, 0xfa, 0xf5));
    painter.drawRect(QRectF(3.5 * unit, 3.5 * unit, 9 * unit, 10.5 * unit));
    painter.setBrush(QColor(0x9a, 0xa4, 0xad));
    painter.drawRoundedRect(QRectF(5 * unit, 0.5 * unit, 6 * unit, 3.5 * unit), unit, unit);
    painter.setBrush(QColor(0x1f, 0x5f, 0xa8));
    for (int line = 0; line < 3; ++line) {
        const qreal width = line == 2 ? 4.5 : 7;
        // Each text line is at least one pixel high; the third is shorter, 4.5 units instead of 7.
        painter.drawRect(QRectF(4.5 * unit, (6 + 2.5 * line) * unit, width * unit, qMax(1.0, unit)));
    }
    return pixmap;
}

} // namespace

TrayIcon::TrayIcon(FailureLog log, QObject* parent) : QObject(parent), m_log(std::move(log)) {
}

TrayIcon::~TrayIcon() = default;

bool TrayIcon::add(const QIcon& icon, const QString& toolTip) {
    // Replacing a shown icon is no failure, so this removal is never logged.
    discard();
    if (tryShow(icon, toolTip))
        return true;
    // A tray host that is just starting may claim its selection while events are pending.
    QCoreApplication::processEvents();
    if (tryShow(icon, toolTip))
        return true;
    if (m_log)
        m_log(kModule, QStringLiteral("SystemTrayAddIcon"), kNoSystemTray,
              QStringLiteral("No system tray is available on this display DLL:"), 0);
    return false;
}

bool TrayIcon::tryShow(const QIcon& icon, const QString& toolTip) {
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    // The icon is owned by the unique pointer, not parented to this object; add has already
    // discarded any earlier icon before this replaces it.
    m_icon = std::make_unique<QSystemTrayIcon>(icon);
    m_icon->setToolTip(toolTip);
    connect(m_icon.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Only the context reason is forwarded; trigger, double click and middle click are
                // dropped here.
                if (reason == QSystemTrayIcon::Context)
                    emit rightButtonPressed();
            });
    m_icon->show();
    return true;
}

bool TrayIcon::remove() {
    if (!m_icon) {
        if (m_log)
            m_log(kModule, QStringLiteral("SystemTrayDeleteIcon"), kNoIcon,
                  QStringLiteral("No tray icon is shown DLL:"), 0);
        return false;
    }
    discard();
    return true;
}

void TrayIcon::discard() {
    if (!m_icon)
        return;
    m_icon->hide();
    m_icon.reset();
}

QString TrayIcon::toolTip() const {
    return m_icon ? m_icon->toolTip() : QString();
}

void TrayIcon::setToolTip(const QString& toolTip) {
    if (m_icon)
        m_icon->setToolTip(toolTip);
}

QRect TrayIcon::geometry() const {
    return m_icon ? m_icon->geometry() : QRect();
}

QIcon TrayIcon::programIcon() {
    QIcon icon;
    // Each size is added as its own pixmap, so Qt can pick the one closest to the size the tray
    // asks for.
    for (const int size : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(drawClipboard(size));
    return icon;
}

} // namespace mivora::platform
