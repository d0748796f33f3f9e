#pragma once

#include <QString>

namespace plyfold {

// An anonymous file in memory, never on disk, that a library opens by name: a copy of a PDF that
// one PDF library writes and the other reads. A library that opened it holds it open itself; the
// memory goes when the last holder closes it.
class MemoryFile {
public:
    MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    ~MemoryFile();

    // False when the system could not make one.
    bool valid() const { return m_fd >= 0; }
    int descriptor() const { return m_fd; }
    // The name that opens it in this process (the descriptor's entry under /proc/self/fd).
    QString name() const;

private:
    int m_fd;
};

} // namespace plyfold
