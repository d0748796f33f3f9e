/*
 * Opens the file as UTF-8 text, skips the first line and splits each remaining line on tabs. Only
 * rows with at least the requested number of fields are kept.
 */
#include "support/TsvManifest.h"

#include <QFile>
#include <QTextStream>

namespace plyfold::test {

std::vector<QStringList> readManifestRows(const QString& path, int columns) {
    std::vector<QStringList> rows;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return rows;
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    // The first line holds the column names and is dropped whatever it contains.
    in.readLine(); // column names
    while (!in.atEnd()) {
        QStringList fields = in.readLine().split('\t');
        if (fields.size() >= columns)
            rows.push_back(std::move(fields));
    }
    return rows;
}

} // namespace plyfold::test
