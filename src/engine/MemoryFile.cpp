/*
 * Holds one anonymous in-memory file descriptor, closes it on destruction, and names it through
 * its /proc/self/fd entry.
 */
#include "engine/MemoryFile.h"

#include <sys/mman.h>
#include <unistd.h>

namespace plyfold {

MemoryFile::MemoryFile() : m_fd(::memfd_create("plyfold-copy", MFD_CLOEXEC)) {}

MemoryFile::~MemoryFile() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

QString MemoryFile::name() const {
    return QStringLiteral("/proc/self/fd/%1").arg(m_fd);
}

} // namespace plyfold
