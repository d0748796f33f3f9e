/*
 * Reads the hostile-PDF corpus manifest, using rows of at least three fields, and returns one case
 * per row. Each case's file path is its name plus .pdf in the corpus directory.
 */
#include "support/HostileCorpus.h"

#include "support/TsvManifest.h"

#include <QDir>

namespace plyfold::test {

QString hostileCorpusDir() {
    return QStringLiteral(PLYFOLD_HOSTILE_CORPUS_DIR);
}

std::vector<HostileCase> readHostileCorpus() {
    std::vector<HostileCase> cases;
    const QDir dir(hostileCorpusDir());
    for (const QStringList& f : readManifestRows(dir.filePath(QStringLiteral("MANIFEST.tsv")), 3)) {
        HostileCase c;
        c.name = f[0];
        c.path = dir.filePath(f[0] + QStringLiteral(".pdf"));
        bool known = false;
        const int pages = f[1].toInt(&known);
        // A page count that does not parse as an integer, such as an empty field, becomes -1.
        c.pages = known ? pages : -1;
        c.what = f[2];
        cases.push_back(c);
    }
    return cases;
}

} // namespace plyfold::test
