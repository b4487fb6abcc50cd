#pragma once

#include <QString>

namespace mivora::templates {

/// What the generator's window opens with: 33 record structures, and a template that explains its
/// wildcards and makes two classes (a record class and its collection) of every structure.
QString sampleDefinitions();
QString sampleTemplate();

} // namespace mivora::templates
