#pragma once

#include <QString>

#include <cstdint>

namespace plyfold {

enum class ViewerLoad { Loaded, NeedsPassword, Failed };

// Loads the PDF at path into a viewer of the viewer engine (its handle), with a password when one
// is given. When the engine cannot read the file but the splicing layer can (the two libraries
// repair damaged files and read malformed encryption differently), the viewer gets a plain copy
// that the splicing layer writes into an anonymous file in memory: the window then shows exactly
// the pages a merge copies, and a file that merges can be added. The copy never reaches the disk,
// and goes when the viewer lets go of its document. NeedsPassword: neither library opens the file
// without a (different) password. Blocks while the file is read; not for the interface thread.
ViewerLoad LoadIntoViewer(std::int32_t viewer, const QString& path, const QString* password);

} // namespace plyfold
