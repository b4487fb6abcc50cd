#pragma once

#include <QString>

namespace mivora {

/// The program's version text: "Mivora® v" major "." minor " (" revision ")".
QString VersionText();

} // namespace mivora
