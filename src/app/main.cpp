#include "app/ProgramOptions.h"
#include "platform/ProcessImage.h"
#include "text/commands/TextFilter.h"

#include <cstdio>
#include <cstring>

// `mivora` runs the text commands as a filter itself and becomes the program for everything else. A filter
// then loads only the libraries of the text commands, not the forty more of the screen, the network and the
// databases, which would take several times as long as the work on a short text.
int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (argc > 1 && std::strcmp(argv[1], "text") == 0)
        return mivora::RunTextFilter(arguments.mid(1));
    // The help and the version are asked where there may be no display at all, so they never reach the
    // program, whose application object would need one.
    if (const std::optional<int> status = mivora::ProgramOptions::answer(arguments))
        return *status;
    const std::string failure = mivora::platform::replaceProcessImage("mivora-program", argv);
    std::fprintf(stderr, "mivora: %s\n", failure.c_str());
    return 127;
}
