#pragma once

#include "engine/MemoryFile.h"

#include <QString>

#include <memory>

namespace plyfold {

// The viewer engine's copy of a file that it reads but the splicing layer does not, or reads with
// other pages (the two libraries repair damaged files differently): the engine writes the file as
// it reads it, encrypted as it was, into a file in memory, and the merge reads the copy in place
// of the file. The window then merges every file it shows, with the pages it shows.
//
// The copy of the file at path (opened with password; empty for none), when the splicing layer
// reads the copy and finds in it the `pages` pages the window shows; null otherwise. Blocks while
// the file is written; not for the interface thread.
std::shared_ptr<const MemoryFile> WriteRepairedCopy(const QString& path, const QString& password,
                                                    int pages);

} // namespace plyfold
