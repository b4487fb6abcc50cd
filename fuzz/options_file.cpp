// The options file as a user or a Windows editor may have left it: any bytes, any encoding, any line ends.
#include "FuzzSupport.h"
#include "common/clsOptionsRead.h"

#include <cstdlib>

using namespace mivora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::usePrivateProfile();
    fuzz::writeDataFile(QStringLiteral("options.dat"),
                        std::string(reinterpret_cast<const char*>(data), size));

    clsOptionsRead options;
    if (options.init() != clsOptionsRead::InitResult::Done)
        std::abort(); // the file is there: only a missing file may end the program
    if (const auto& bad = options.badLine()) {
        // The line named must be one of the file's lines; lines split at LF, CR LF and a lone CR.
        const qsizetype lines = QByteArrayView(data, qsizetype(size)).count('\n') +
                                QByteArrayView(data, qsizetype(size)).count('\r') + 1;
        if (bad->lineNumber < 1 || bad->lineNumber > lines)
            std::abort();
        (void)bad->describe();
    }
    // Shared use never survives a connection that was not made (a bad line stops the reading before the
    // connection is tried, and leaves what was read).
    if (options.bSharedUse && !options.badLine())
        std::abort();
    return 0;
}
