#pragma once

#include <QByteArray>
#include <QByteArrayView>

/// Text commands on runs of whole lines as they come from a file or a pipe and go back to one: UTF-8 with LF
/// or CR LF line ends in, LF line ends out. `lines` ends after a LF unless the input ends there; the result
/// is appended to `out` and is, to the byte, what the command writes for those lines when it runs on the
/// decoded text. These commands look at nothing but ASCII bytes, so they need not decode what they pass on.

namespace mivora {

/// Upper, lower or proper case (`key` of the command). A line of ASCII is changed where it stands, a byte at
/// a time; any other line is decoded alone and takes the command's own case mapping, so that a mostly ASCII
/// text is never decoded as a whole.
void ChangeCaseOfLineBytes(qint32 key, QByteArrayView lines, QByteArray& out);
/// One word per line: the words are what blanks, tabs and line ends separate.
void WordsToLinesOfLineBytes(QByteArrayView lines, QByteArray& out);
/// The lines that hold something besides blanks, each with its line end.
void RemoveBlankLinesOfLineBytes(QByteArrayView lines, QByteArray& out);

} // namespace mivora
