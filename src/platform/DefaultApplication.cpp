#include "platform/DefaultApplication.h"

#include <QProcess>

namespace plyfold {

namespace {

// xdg-mime reads a few small files; a desktop that takes longer is not answering.
constexpr int kQueryTimeoutMs = 5000;

} // namespace

bool HasDefaultApplication(const QString& mimeType) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // Qt opens files with xdg-open, which starts the program xdg-mime names; xdg-open itself
    // starts fine without one and only then fails, unseen, so ask first.
    QProcess query;
    query.start(QStringLiteral("xdg-mime"),
                {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    if (!query.waitForFinished(kQueryTimeoutMs)) {
        query.kill();
        query.waitForFinished(1000);
        // Not started: neither xdg-mime nor xdg-open is there. Too slow: let the opener try.
        return query.error() != QProcess::FailedToStart;
    }
    return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0 &&
           !query.readAllStandardOutput().trimmed().isEmpty();
#else
    (void)mimeType;
    return true;
#endif
}

} // namespace plyfold
