#pragma once

#include "organizer/tree/TreePlan.h"

#include <QColor>

class QPalette;

namespace mivora {

/// The contrast readers need between text and its background: 4.5:1, as accessibility guidelines ask of
/// normal text.
inline constexpr double kReadableContrast = 4.5;

/// The contrast ratio of two colours (1 to 21), from their relative luminance.
double contrastRatio(const QColor& a, const QColor& b);

/// The colour a tree draws a node's caption in: roots green, folders blue as always, darkened on a light
/// background and lightened on a dark one until they read at `kReadableContrast` against the palette's base.
/// An invalid colour for a plain node, which keeps the palette's own text colour.
QColor nodeColour(tree::NodeLook look, const QPalette& palette);

} // namespace mivora
