#pragma once

#include <QString>
#include <fuzzer/FuzzedDataProvider.h>

namespace mivora::fuzz {

/// Points the profile, the program folder and the error log of this process at a private temporary
/// folder, so that a fuzz run never reads or writes the user's own files. Idempotent.
void usePrivateProfile();

/// The data folder of the private profile, made on first use.
QString dataFolder();

/// Writes `bytes` to `name` in the data folder, replacing what was there.
void writeDataFile(const QString& name, const std::string& bytes);

/// A text of at most `maxBytes` bytes read as UTF-8 (malformed sequences become replacement characters), or,
/// when the next byte says so, as raw UTF-16, which also reaches unpaired surrogates.
QString takeText(FuzzedDataProvider& in, std::size_t maxBytes);

/// The same over every byte that is left.
QString restText(FuzzedDataProvider& in);

} // namespace mivora::fuzz
