#pragma once

#include "text/commands/TextCommand.h"

#include <memory>

/// Sort and remove duplicates on the UTF-8 bytes of a text as a filter reads it: lines are places in the
/// bytes, compared and hashed as bytes, and written from where they stand. Each gives, to the byte, what the
/// command writes for the decoded text.

namespace mivora {

/// The sort of the answer on bytes; none for an answer the sort refuses (the decoded road says why).
/// Ordinal order of UTF-8 bytes is the order of the code points, which is the order of the UTF-16 units the
/// sort compares unless the text holds both characters above U+FFFF and characters from U+E000 to U+FFFF:
/// such a text declines at the end and is sorted decoded.
std::unique_ptr<LinesOnBytes> SortOnBytes(const InputFormRecords& answer, qint64 expectedSize);

/// Remove duplicates on bytes, holding only the distinct lines (each is the result already); none when the
/// report is wanted, which the decoded road writes.
std::unique_ptr<LinesOnBytes> DuplicatesOnBytes(bool reportWanted, qint64 expectedSize);

} // namespace mivora
