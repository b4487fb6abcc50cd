#include "templates/generator/TemplateSamples.h"

#include <QFile>

namespace mivora::templates {
namespace {

QString sample(const QString& name) {
    QFile file(QStringLiteral(":/templates/") + name);
    // Compiled into the program: it cannot be missing, only empty if the build lost it.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

QString sampleDefinitions() {
    return sample(QStringLiteral("definitions.txt"));
}

// The template's comment block names the two directives that would act even there by their letters only: a
// comment line holding either of them would open a file or start a block.
QString sampleTemplate() {
    return sample(QStringLiteral("template.txt"));
}

} // namespace mivora::templates
