#pragma once

// Whether the desktop has a program for a kind of file.

#include <QString>

namespace plyfold {

// True when the desktop names a default program for files of `mimeType` ("application/pdf").
// Where the desktop follows the freedesktop.org rules this asks `xdg-mime query default`; an empty
// answer means none is installed. False as well when xdg-mime itself is missing: the desktop's
// opener (xdg-open) comes with it. Elsewhere, where the desktop's opener reports a missing program
// itself, always true.
bool HasDefaultApplication(const QString& mimeType);

} // namespace plyfold
