/*
 * Prints and hashes listing entries, and lists the fixed library folder through the virtual
 * listFolderWithSize, so the concrete client does the work.
 */
#include "RemoteClient.h"

QString RemoteClient::RemoteFile::toString() const {
    return QStringLiteral("RemoteFile[name=%1, size=%2]").arg(name).arg(size);
}

std::vector<RemoteClient::RemoteFile> RemoteClient::listLibFolderWithSize() {
    return listFolderWithSize(QStringLiteral("sistema/lib"));
}

size_t qHash(const RemoteClient::RemoteFile& f, size_t seed) noexcept {
    return qHashMulti(seed, f.name, f.size);
}
