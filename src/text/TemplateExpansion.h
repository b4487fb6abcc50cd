#pragma once

#include "text/TextBuffer.h"

#include <QString>

namespace mivora {

/// A template expanded once per non-empty CR LF row of `clipboard`, each copy followed by CR LF, assembled in
/// `output`. Fields are separated by "," (a tab when the clipboard holds one anywhere; the character of a
/// first line that is one character long once trimmed of blanks, that line giving no copy). In each copy "##"
/// becomes the row's number from 0, then "%k" field k, from the highest field down, through `ReplaceWildCard`
/// (so a template missing a placeholder loses its outer blanks). No non-empty row gives the empty text.
/// Throws `Failure` when the result does not fit `output` or a copy's replace does not fit `replace` (that
/// one is logged as the replace's own failure): the caller logs it and keeps the clipboard.
QString ExpandTemplate(const QString& templateText, const QString& clipboard, TextBuffer& output,
                       TextBuffer& replace);
/// The same in the text and replace buffers of `buffers`.
inline QString ExpandTemplate(const QString& templateText, const QString& clipboard, WorkBuffers& buffers) {
    return ExpandTemplate(templateText, clipboard, buffers.text, buffers.replace);
}

} // namespace mivora
