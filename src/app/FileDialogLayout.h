#pragma once

// The size of Qt's own file dialog, used where the desktop offers no dialog of its own.

class QFileDialog;

namespace plyfold {

// Lays the widget-based dialog out so that its list shows every column in full (name, size, type,
// date modified) beside the side bar: widens the columns to fit their usual contents and the
// dialog to fit them, within the screen it opens on. Does nothing to the desktop's own dialog,
// which sizes itself.
void FitFileDialogColumns(QFileDialog& dialog);

} // namespace plyfold
