#include "platform/ProcessImage.h"
#include "text/commands/TextFilter.h"

#include <cstdio>
#include <cstring>

// `mivora` runs the text commands as a filter itself and becomes the program for everything else. A filter
// then loads only the libraries of the text commands, not the forty more of the screen, the network and the
// databases, which would take several times as long as the work on a short text.
int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "text") == 0) {
        QStringList arguments;
        for (int i = 2; i < argc; ++i)
            arguments.append(QString::fromLocal8Bit(argv[i]));
        return mivora::RunTextFilter(arguments);
    }
    const std::string failure = mivora::platform::replaceProcessImage("mivora-program", argv);
    std::fprintf(stderr, "mivora: %s\n", failure.c_str());
    return 127;
}
