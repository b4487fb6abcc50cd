#pragma once

#include <QString>

namespace mivora::platform {

/// Why `folder` is no place for what only its user may reach: empty when it is a folder itself (never a
/// symbolic link, which is not followed), owned by `owner`, that nobody else may enter or write to.
QString privateFolderProblem(const QString& folder, unsigned owner);

/// Makes `folder` (mode 0700, its parent must exist) when it is missing, closes one of `owner`'s own that
/// others may enter, and then checks it as `privateFolderProblem` does.
QString makePrivateFolder(const QString& folder, unsigned owner);

/// Why `path`, which must be a socket, is not one that `owner` may trust: empty when it is a socket of
/// `owner`'s or does not exist at all (`exists` tells which). A link is never followed.
QString socketFileProblem(const QString& path, unsigned owner, bool* exists);

} // namespace mivora::platform
