/*
 * Locates the wide corpus under the test data directory and turns each manifest row of at least
 * four fields into a case. It also reads a stride from an environment variable.
 */
#include "support/WideCorpus.h"

#include "support/TsvManifest.h"

#include <QDir>

namespace plyfold::test {

QString wideCorpusDir() {
    return QDir(QStringLiteral(PLYFOLD_TEST_DATA_DIR)).filePath(QStringLiteral("wide"));
}

std::vector<WideCase> readWideCorpus() {
    std::vector<WideCase> cases;
    const QDir dir(wideCorpusDir());
    for (const QStringList& f : readManifestRows(dir.filePath(QStringLiteral("MANIFEST.tsv")), 4)) {
        WideCase c;
        c.file = f[0];
        c.path = dir.filePath(f[0]);
        bool known = false;
        const int pages = f[1].toInt(&known);
        c.pages = known ? pages : -1;
        // Only the exact text yes counts as true; any other value, including Yes, is false.
        c.encrypted = f[2] == QStringLiteral("yes");
        c.qpdfMerges = f[3] == QStringLiteral("yes");
        cases.push_back(c);
    }
    return cases;
}

int wideCorpusStride() {
    bool ok = false;
    const int stride = qEnvironmentVariableIntValue("PLYFOLD_WIDE_CORPUS_STRIDE", &ok);
    // An unset, non-numeric, zero or negative value gives a stride of 1.
    return ok && stride > 0 ? stride : 1;
}

} // namespace plyfold::test
