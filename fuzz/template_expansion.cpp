// A template expanded over a clipboard text, both any text, with work buffers small enough that results
// that do not fit are reached too.
#include "FuzzSupport.h"
#include "common/ErrorLog.h"
#include "text/TemplateExpansion.h"

#include <cstdlib>

using namespace mivora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::usePrivateProfile();
    FuzzedDataProvider in(data, size);
    TextBuffer output(in.ConsumeIntegralInRange<qsizetype>(0, 1 << 20));
    TextBuffer replace(in.ConsumeIntegralInRange<qsizetype>(0, 1 << 16));
    const QString templateText = fuzz::takeText(in, 4096);
    const QString clipboard = fuzz::restText(in);
    try {
        const QString result = ExpandTemplate(templateText, clipboard, output, replace);
        if (result.size() > output.capacity())
            std::abort();
        // Each copy ends in CR LF, so a result is empty or ends in one.
        if (!result.isEmpty() && !result.endsWith(QStringLiteral("\r\n")))
            std::abort();
    } catch (const Failure&) {
        // A result that does not fit is reported to the caller, which keeps the clipboard.
    }
    return 0;
}
