#include "text/source/SourceCommandRows.h"

#include "text/commands/CommandRows.h"
#include "text/source/TraceCode.h"

namespace mivora {

std::vector<TextCommand> sourceCommandRows() {
    using namespace commandrows;
    return {
        plain(688, "trace-code", "mnuDebugSaveDisplayFunctionEntry",
              "replace a Basic source text by trace code for each of its procedures",
              [](const QString& text, WorkBuffers& buffers) {
                  return TraceCode::mnuDebugSaveDisplayFunctionEntry(text, buffers.text);
              }),
    };
}

} // namespace mivora
