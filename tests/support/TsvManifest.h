#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace plyfold::test {

// The rows of a corpus manifest (UTF-8, tab-separated, a header line first), each split into its
// fields; rows with fewer than `columns` fields are left out. Empty when the file cannot be read.
std::vector<QStringList> readManifestRows(const QString& path, int columns);

} // namespace plyfold::test
