// ReplaceWildCard against the plain replace it must agree with.
#include "FuzzSupport.h"
#include "text/ReplaceWildCard.h"

#include <cstdlib>

using namespace mivora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::usePrivateProfile();
    FuzzedDataProvider in(data, size);
    TextBuffer buffer(in.ConsumeIntegralInRange<qsizetype>(0, 1 << 16));
    const QString find = fuzz::takeText(in, 64);
    const QString replacement = fuzz::takeText(in, 1 << 16);
    const QString text = fuzz::restText(in);

    bool found = true;
    const std::optional<QString> result = ReplaceWildCard(text, find, replacement, found, buffer);
    const bool present = !find.isEmpty() && text.contains(find);
    if (found && !present)
        std::abort();
    if (!present) {
        // Without the text to find there is nothing that could fail, and only the outer blanks go.
        if (!result || *result != trimBlanks(text))
            std::abort();
        return 0;
    }
    if (!result)
        return 0; // too large for the buffer, or a replacement beyond 32,767 characters: logged
    if (!found || *result != QString(text).replace(find, replacement) || result->size() > buffer.capacity())
        std::abort();
    return 0;
}
