/*
 * Keeps node captions readable on any palette. luminance turns a colour into a brightness and
 * contrastRatio compares two brightnesses. nodeColour mixes a node's own colour towards black or
 * white in small steps until the ratio against the palette's base reaches kReadableContrast.
 */
#include "organizer/gui/NodeColours.h"

#include <QPalette>
#include <algorithm>
#include <cmath>

namespace mivora {
namespace {

double luminance(const QColor& colour) {
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

QColor mixed(const QColor& from, const QColor& to, double share) {
    const auto channel = [share](float a, float b) { return a + (b - a) * share; };
    return QColor::fromRgbF(channel(from.redF(), to.redF()), channel(from.greenF(), to.greenF()),
                            channel(from.blueF(), to.blueF()));
}

} // namespace

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    // The 0.05 added to both keeps black from dividing by zero; white against black gives 1.05 /
    // 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor nodeColour(tree::NodeLook look, const QPalette& palette) {
    if (look == tree::NodeLook::Plain)
        return {};
    const QColor own = look == tree::NodeLook::Root ? QColor(0x00, 0xC0, 0x00) : QColor(0x00, 0x00, 0xFF);
    const QColor base = palette.color(QPalette::Active, QPalette::Base);
    // Towards black on a light base, towards white on a dark one: the hue stays, only the lightness moves.
    const QColor far = contrastRatio(base, Qt::black) >= contrastRatio(base, Qt::white) ? QColor(Qt::black)
                                                                                        : QColor(Qt::white);
    // Fifty steps of 2% each, and step 0 tries the colour as it is. Pure blue reads at about 8.6:1
    // on white and stays; green 0x00C000 reads at about 2.5:1 and darkens until near step 14.
    for (int step = 0; step <= 50; ++step) {
        const QColor candidate = mixed(own, far, step / 50.0);
        if (contrastRatio(candidate, base) >= kReadableContrast)
            return candidate;
    }
    return far;
}

} // namespace mivora
