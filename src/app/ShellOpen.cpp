#include "app/ShellOpen.h"

#include "platform/DefaultApplication.h"

#include <QDesktopServices>
#include <QMimeDatabase>

namespace plyfold {

namespace {

UrlOpener& urlOpener() {
    static UrlOpener opener;
    return opener;
}

} // namespace

bool ShellOpenUrl(const QUrl& url) {
    if (const UrlOpener& opener = urlOpener()) {
        return opener(url);
    }
    // The desktop's opener starts even when no program takes the file, and fails unseen.
    if (url.isLocalFile()) {
        const QString type = QMimeDatabase().mimeTypeForFile(url.toLocalFile()).name();
        if (!HasDefaultApplication(type)) {
            return false;
        }
    }
    return QDesktopServices::openUrl(url);
}

void SetUrlOpener(UrlOpener opener) {
    urlOpener() = std::move(opener);
}

} // namespace plyfold
