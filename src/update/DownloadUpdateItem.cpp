/*
 * Keeps the state of one installer download in the AutoUpdate settings section and moves it
 * between no installer, downloading into a ".part" file, and ready. PrepareDownload runs first and
 * chooses or keeps the target file and address. A DownloadUpdateItem then runs Download on a
 * worker thread: it opens the ".part" file for appending and sends a GET, with a Range header when
 * bytes are already on disk. The body comes back through the item's own filter callbacks
 * AcceptStatus, Begin and Consume. Finish checks the signature before the rename, LaunchInstaller
 * checks again while unpacking, and ForgetInstaller resets everything after a user cancel or a
 * failed check.
 */
#include "update/DownloadUpdateItem.h"

#include "engine/Registry.h"
#include "engine/VersionInfo.h"
#include "platform/InstallerLauncher.h"
#include "platform/InstallerSignature.h"
#include "platform/UserFolders.h"
#include "res/Strings.h"
#include "update/UpdateProtocol.h"
#include "update/UpdateSettings.h"
#include "work/NewProgressInterface.h"

#include <QDir>
#include <QFileInfo>

namespace plyfold {

namespace {

// The fresh name ends in kInstallerSuffix, which itself ends in kPartSuffix, so
// CompletedInstallerFileName turns "X-Installer.msi.part" into "X-Installer.msi".
constexpr char kPartSuffix[] = ".part";
constexpr char kInstallerSuffix[] = "-Installer.msi.part";
// A download may not grow to this size (file lengths are signed 32-bit numbers).
constexpr std::uint64_t kMaxDownload = static_cast<std::uint64_t>(kMaxInstallerPackageSize);

// Every settings read and write in this file goes through these helpers, so all the download's
// entries share the one AutoUpdate section; readInt passes 0 as the default.
QString section() {
    return QString::fromLatin1(AutoUpdate::Section);
}

QString readString(const char* entry) {
    return GetProfileString(section(), QString::fromLatin1(entry));
}

int readInt(const char* entry) {
    return GetProfileInt(section(), QString::fromLatin1(entry), 0);
}

void writeString(const char* entry, const QString& value) {
    WriteProfileString(section(), QString::fromLatin1(entry), value);
}

void writeInt(const char* entry, int value) {
    WriteProfileInt(section(), QString::fromLatin1(entry), value);
}

// Deletes a package and what was unpacked from it.
void removeInstallerFiles(const QString& path) {
    // An empty name means no installer is recorded; without this check, InstallerContentPath would
    // also return an empty name.
    if (path.isEmpty()) {
        return;
    }
    QFile::remove(path);
    // The unpacked content's name is derived from the package's name, so it has to be removed
    // here; removing the package alone would leave the content behind.
    QFile::remove(InstallerContentPath(path));
}

} // namespace

bool SplitInstallerAddress(const QString& url, InstallerAddress* address) {
    *address = InstallerAddress();
    const qsizetype separator = url.indexOf(QStringLiteral("://"));
    if (separator < 0) {
        return false;
    }
    // Adding 3 skips the "://" itself, so rest starts at the host.
    const QString rest = url.mid(separator + 3);
    const qsizetype slash = rest.indexOf(u'/');
    // Without a further "/", the whole remainder is the host.
    const QString host = slash < 0 ? rest : rest.left(slash);
    if (host.isEmpty()) {
        return false;
    }
    address->scheme = url.left(separator);
    address->host = host;
    address->path = slash < 0 ? QStringLiteral("/") : rest.mid(slash);
    // Exactly these five lower-case letters; "HTTPS" is plain HTTP.
    address->secure = address->scheme == QStringLiteral("https");
    return true;
}

QString InstallerDownloadFolder() {
    const QString folder = UserApplicationDataFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/Tessarine");
}

QString FreshInstallerFileName(const QString& displayName) {
    const QString folder = InstallerDownloadFolder();
    if (folder.isEmpty()) {
        return {};
    }
    return folder + u'/' + displayName + QString::fromLatin1(kInstallerSuffix);
}

// "a.msi.part" becomes "a.msi"; a name without the suffix comes back unchanged.
QString CompletedInstallerFileName(const QString& partName) {
    const QString suffix = QString::fromLatin1(kPartSuffix);
    return partName.endsWith(suffix) ? partName.chopped(suffix.size()) : partName;
}

QString InstallerContentPath(const QString& packagePath) {
    if (packagePath.isEmpty()) {
        return {};
    }
    const QFileInfo info(packagePath);
    const QString suffix = info.suffix();
    // completeBaseName drops only the last suffix: "/d/x.tar.gz" gives "/d/x.tar-content.gz", and
    // "/d/P" (no suffix) gives "/d/P-content".
    const QString base = info.path() + u'/' + info.completeBaseName() + QStringLiteral("-content");
    return suffix.isEmpty() ? base : base + u'.' + suffix;
}

void PrepareDownload(const UpdateInfo& info, const QString& displayName) {
    RecordNotified(&info);

    // The version is formatted with four parts, and that exact text is both stored and compared,
    // so a resume needs a character-for-character match.
    const QString versionText = FormatVersion(info.version, 4);
    const QString stored = readString(AutoUpdate::InstallerFile);
    if (!stored.isEmpty()) {
        // The same version from the same address: keep it, so that the download resumes.
        if (readString(AutoUpdate::InstallerVersion) == versionText &&
            readString(AutoUpdate::InstallerURL) == info.actionAddress) {
            return;
        }
        // A different version or address makes the old file useless for resuming, so it and its
        // unpacked content are deleted. InstallerSize, ETag and Modified stay; Begin rewrites them
        // when the next full response starts.
        removeInstallerFiles(stored);
    }

    // When no download folder exists, fresh is empty and an empty InstallerFile is stored;
    // Download then fails with "no download file".
    const QString fresh = FreshInstallerFileName(displayName);
    if (!fresh.isEmpty()) {
        const QFileInfo file(fresh);
        if (!file.isFile()) {
            QDir().mkpath(file.path());
        }
        // A leftover file with the fresh name would otherwise be appended to by OpenOutput and
        // treated as a partial download of this version.
        if (file.exists() && !file.isDir()) {
            QFile::remove(fresh);
        }
    }
    writeString(AutoUpdate::InstallerFile, fresh);
    writeString(AutoUpdate::InstallerURL, info.actionAddress);
    writeString(AutoUpdate::InstallerVersion, versionText);
    writeInt(AutoUpdate::InstallerOverride, 0);
    writeInt(AutoUpdate::InstallerReady, 0);
}

void ForgetInstaller() {
    // The stored name is read before the entries are emptied, because it is the only record of
    // which file to delete.
    removeInstallerFiles(readString(AutoUpdate::InstallerFile));
    writeString(AutoUpdate::InstallerFile, QString());
    writeString(AutoUpdate::InstallerURL, QString());
    writeString(AutoUpdate::InstallerVersion, QString());
    writeInt(AutoUpdate::InstallerReady, 0);
    writeInt(AutoUpdate::InstallerOverride, 0);
}

bool VerifyInstaller(const QString& path) {
    return VerifySignedPackage(path, CurrentInstallerTrust()).accepted();
}

bool IsInstallerReady() {
    // The Ready flag alone is not trusted: the named file is verified again on every call, so a
    // file changed on disk makes this false.
    if (readInt(AutoUpdate::InstallerReady) == 0) {
        return false;
    }
    const QString file = readString(AutoUpdate::InstallerFile);
    return !file.isEmpty() && VerifyInstaller(file);
}

QString InstallerParameters(const QString& installerPath) {
    InstallerCommand command;
    const int index = UILanguageIndex();
    // UI language index 0 passes language id 0; any other index is converted through
    // LanguageIdForIndex.
    BuildInstallerCommand(installerPath, index != 0 ? LanguageIdForIndex(index) : 0, &command);
    return command.parameters;
}

bool LaunchInstaller(const QString& path) {
    // An explicit path takes precedence; only an empty one falls back to the recorded package.
    const QString package = path.isEmpty() ? readString(AutoUpdate::InstallerFile) : path;
    if (package.isEmpty()) {
        return false;
    }
    // What is started is exactly what was verified: the content is written out by the same pass
    // that checks the signature.
    const QString content = InstallerContentPath(package);
    if (!VerifySignedPackage(package, CurrentInstallerTrust(), content).accepted()) {
        return false;
    }
    const int index = UILanguageIndex();
    InstallerCommand command;
    // The command is built for the unpacked content written by the verification just above, never
    // for the package path itself.
    if (!BuildInstallerCommand(content, index != 0 ? LanguageIdForIndex(index) : 0, &command)) {
        return false;
    }
    return StartInstaller(command);
}

DownloadUpdateItem::DownloadUpdateItem(NewProgressInterface* progress)
    : m_progress(progress), m_request(QString::fromLatin1(kUpdateUserAgent)) {
    // The request reports its status, headers and body blocks back to this item through the
    // QzInternetFilter overrides below.
    m_request.filter = this;
    // The user's cancel also stops a transfer that is just starting, before Cancel reaches it.
    if (m_progress != nullptr) {
        m_request.cancelFlag = m_progress->CancelledFlag();
    }
}

DownloadUpdateItem::~DownloadUpdateItem() = default;

bool DownloadUpdateItem::Cancelled() const {
    // A stop of the work item (IsCancelled) and a cancel by the user both count; Download tells
    // them apart with UserCancelled, because only the user's cancel forgets the download.
    return IsCancelled() || UserCancelled();
}

bool DownloadUpdateItem::UserCancelled() const {
    if (m_progress == nullptr) {
        return false;
    }
    const std::atomic<bool>* flag = m_progress->CancelledFlag();
    // A progress interface may provide no flag at all; that reads as not cancelled.
    return flag != nullptr && flag->load();
}

void DownloadUpdateItem::Run() {
    Download();
    if (m_progress != nullptr) {
        // The outcome travels as an integer value, and the receiver casts it back to
        // DownloadOutcome.
        m_progress->Finished(FinishedCode::InstallerDownload,
                             static_cast<std::intptr_t>(m_outcome));
    }
}

void DownloadUpdateItem::Cancel() {
    // Only the transfer is closed here; Download notices through the failed Request and Cancelled,
    // and decides there what to keep.
    m_request.CloseRequest();
}

// Always returns false, so a failing step can end with return Fail(...); the outcome defaults to
// Failed, meaning the partial file is kept for a resume.
bool DownloadUpdateItem::Fail(const QString& why, DownloadOutcome outcome) {
    m_failure = why;
    m_outcome = outcome;
    return false;
}

bool DownloadUpdateItem::OpenOutput(bool append) {
    // Any handle still open from an earlier OpenOutput is closed first, because setFileName needs
    // a closed file.
    m_file.close();
    const QString name = readString(AutoUpdate::InstallerFile);
    m_file.setFileName(name);
    // Unbuffered keeps written bytes out of QFile's own buffer, so size() and resize() agree with
    // what Consume wrote.
    if (append && m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        const qint64 size = m_file.size();
        if (size >= 0 && static_cast<std::uint64_t>(size) < kMaxDownload) {
            // The size fits in 32 bits here because it is below kMaxDownload; it becomes the
            // resume offset.
            m_downloaded = static_cast<std::uint32_t>(size);
            return true;
        }
        // Nothing this large is a download of ours: start it again.
        if (m_file.resize(0)) {
            m_downloaded = 0;
            return true;
        }
        // If the oversized file cannot be emptied, the handle is closed and the truncating open
        // below is tried instead.
        m_file.close();
    }
    // When appending is not asked for, or the appending open failed, the file is recreated empty
    // and counting starts again from 0.
    m_downloaded = 0;
    return m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
}

bool DownloadUpdateItem::CutFile(std::uint32_t length) {
    // Only an open file can be cut; m_downloaded is changed only after a successful resize, so it
    // keeps matching the file.
    if (!m_file.isOpen() || !m_file.resize(length)) {
        return false;
    }
    m_downloaded = length;
    return true;
}

bool DownloadUpdateItem::Download() {
    // Per-run state is reset, so an item can run again; the outcome stays Failed unless Finish
    // reaches Ready.
    m_failure.clear();
    m_outcome = DownloadOutcome::Failed;
    m_restart = false;
    m_restarted = false;
    if (m_progress != nullptr) {
        // A placeholder range; Begin replaces it with the real size in KB once the response
        // starts.
        m_progress->SetRange(0, 10, 0);
        m_progress->SetText(LoadResString(ids::IDS_INITIALIZING_DOWNLOAD), -1);
    }

    InstallerAddress address;
    const QString url = readString(AutoUpdate::InstallerURL);
    if (url.isEmpty() || !SplitInstallerAddress(url, &address)) {
        return Fail(QStringLiteral("no installer address"));
    }
    const QString partName = readString(AutoUpdate::InstallerFile);
    // Only a ".part" file is downloaded into: its completed name is what the download produces.
    if (partName.isEmpty() || !partName.endsWith(QString::fromLatin1(kPartSuffix))) {
        return Fail(QStringLiteral("no download file"));
    }
    // A missing or negative stored size becomes 0, meaning unknown.
    m_total = static_cast<std::uint32_t>(std::max(0, readInt(AutoUpdate::InstallerSize)));

    if (!OpenOutput(true)) {
        return Fail(QStringLiteral("cannot open the download file"));
    }
    // Checked before any network traffic. A user cancel forgets the download; a stopped thread
    // keeps the partial file.
    if (Cancelled()) {
        m_file.close();
        if (UserCancelled()) {
            ForgetInstaller();
        }
        return Fail(QStringLiteral("cancelled"), DownloadOutcome::Cancelled);
    }

    bool complete = false;
    // A file that already holds every byte (the program stopped between the last block and the
    // renaming) needs no request: it is checked and finished like any completed download.
    if (m_downloaded != 0 && m_downloaded == m_total) {
        complete = true;
    } else {
        const bool ranged = m_downloaded != 0;
        // With 5000 bytes on disk, the header is "Range: bytes=5000-".
        const QString headers =
            ranged ? QStringLiteral("Range: bytes=%1-").arg(m_downloaded) : QString();
        if (m_progress != nullptr) {
            m_progress->SetText(LoadResString(ids::IDS_CONNECTING), -1);
        }
        complete = m_request.Request(headers, QByteArray(), address.secure, address.host,
                                     address.path, QStringLiteral("GET"));
        // m_restart is set only by Begin, for a ranged response it rejected. There is exactly one
        // retry, without a Range header, because m_restart is cleared and this block does not
        // loop.
        if (!complete && m_restart && ranged && !Cancelled()) {
            // The server's copy changed (or cannot continue ours): start again from nothing.
            m_restarted = true;
            m_restart = false;
            // Clearing the size makes Begin's full-response branch record the new copy's length
            // and validators.
            m_total = 0;
            // false truncates, so no byte of the old copy is kept.
            if (!OpenOutput(false)) {
                return Fail(QStringLiteral("cannot create the download file"));
            }
            complete = m_request.Request(QString(), QByteArray(), address.secure, address.host,
                                         address.path, QStringLiteral("GET"));
        }
    }
    // The file is closed before Finish reads it for verification and renames it.
    m_file.close();

    if (complete) {
        return Finish(partName);
    }
    if (UserCancelled()) {
        ForgetInstaller();
        return Fail(QStringLiteral("cancelled"), DownloadOutcome::Cancelled);
    }
    if (Cancelled()) {
        return Fail(QStringLiteral("stopped"), DownloadOutcome::Cancelled);
    }
    // Network or server failure: the partial file and the settings stay for a later resume.
    return Fail(QStringLiteral("download failed (error %1, status %2)")
                    .arg(m_request.lastError)
                    .arg(m_request.statusCode));
}

bool DownloadUpdateItem::Finish(const QString& partName) {
    // The package is checked before it gets its final name, so an unverified file never carries
    // it. A package that does not verify is deleted and the download forgotten entirely: keeping
    // its address would turn every later "no update" into an offer of a download that cannot
    // succeed.
    if (!VerifyInstaller(partName)) {
        ForgetInstaller();
        writeInt(AutoUpdate::InstallerSize, 0);
        return Fail(QStringLiteral("the package does not verify"), DownloadOutcome::NotVerified);
    }
    const QString finalName = CompletedInstallerFileName(partName);
    // QFile::rename fails when the target already exists, so an earlier package with the final
    // name is removed first.
    QFile::remove(finalName);
    if (!QFile::rename(partName, finalName)) {
        return Fail(QStringLiteral("cannot rename the package"));
    }
    writeString(AutoUpdate::InstallerFile, finalName);
    writeInt(AutoUpdate::InstallerReady, 1);
    // The flag was just set, so this amounts to verifying the renamed file. Clearing the URL
    // completes the ready state.
    if (IsInstallerReady()) {
        writeString(AutoUpdate::InstallerURL, QString());
        m_outcome = DownloadOutcome::Ready;
        return true;
    }
    // Reached when the renamed file no longer verifies; it is handled exactly like a package that
    // failed before the rename.
    ForgetInstaller();
    writeInt(AutoUpdate::InstallerSize, 0);
    return Fail(QStringLiteral("the package does not verify"), DownloadOutcome::NotVerified);
}

bool DownloadUpdateItem::AcceptStatus(std::uint32_t status) {
    // Begin reads the stored status to recognise a 206 response that starts at offset 0.
    m_status = status;
    if (status == 200) {
        // A 200 reply carries the whole package even when a Range was asked for, so the file is
        // emptied before any block is written.
        return CutFile(0);
    }
    return status == 206;
}

bool DownloadUpdateItem::AcceptContentType(const QByteArray& type) {
    (void)type;
    return true;
}

void DownloadUpdateItem::Progress(std::uint32_t received, std::uint32_t total) {
    (void)received;
    (void)total;
}

bool DownloadUpdateItem::Consume(const char* data, std::uint32_t length) {
    // The sum is taken in 64 bits, so a large block cannot wrap the 32-bit counter past the limit
    // check.
    if (static_cast<std::uint64_t>(m_downloaded) + length >= kMaxDownload) {
        return false;
    }
    if (m_file.write(data, length) != static_cast<qint64>(length)) {
        return false;
    }
    m_downloaded += length;
    // Shown in KB, rounded down: 3,000,000 of 6,000,000 bytes reads 2929 of 5859.
    if (m_total != 0 && m_progress != nullptr) {
        m_progress->SetText(
            FormatResString(ids::IDS_DOWNLOAD_PROGRESS, {QString::number(m_downloaded / 1024),
                                                         QString::number(m_total / 1024)}),
            static_cast<int>(m_downloaded / 1024));
    }
    // A cancel stops the transfer after the current block, which is already on disk and counted.
    return !Cancelled();
}

void DownloadUpdateItem::Begin(std::uint32_t offset, std::uint32_t length) {
    // The sum is taken in 64 bits; a body that would reach the size limit is refused before
    // anything is written.
    if (static_cast<std::uint64_t>(offset) + length >= kMaxDownload) {
        m_request.CloseRequest();
        return;
    }
    if (offset > 0) {
        // A partial response continues our file only if it comes from the same copy.
        const QString etag = m_request.QueryHeader(HttpQuery::ETag);
        const QString modified = m_request.QueryHeader(HttpQuery::LastModified);
        // If either validator differs from what the first full response stored, the server's copy
        // may have changed, so these bytes cannot continue ours.
        if (etag != readString(AutoUpdate::InstallerETag) ||
            modified != readString(AutoUpdate::InstallerModified)) {
            m_restart = true;
            m_request.CloseRequest();
            return;
        }
        // Example: 5000 bytes on disk and a body starting at 6000 would leave bytes 5000 to 5999
        // missing.
        if (offset > m_downloaded) {
            // The body would leave a gap in the file: start again from the beginning.
            m_restart = true;
            m_request.CloseRequest();
            return;
        }
        // Example: 5000 bytes on disk and a body starting at 4096: the file is cut to 4096, and
        // the overlapping bytes are written again.
        if (offset < m_downloaded && !CutFile(offset)) {
            m_request.CloseRequest();
            return;
        }
    } else {
        // A partial response must say where it starts; one that does not cannot be placed.
        if (m_status == 206 && !m_request.QueryHeader(HttpQuery::ContentRange)
                                    .startsWith(QStringLiteral("bytes 0-"))) {
            m_request.CloseRequest();
            return;
        }
        // The new length is stored, so a later run can resume against it and can recognise an
        // already complete file.
        if (length != m_total) {
            m_total = length;
            writeInt(AutoUpdate::InstallerSize, static_cast<int>(m_total));
        }
        // The body is the whole package: whatever the file held goes, also for a partial
        // response that starts at 0.
        if (!CutFile(0)) {
            m_request.CloseRequest();
            return;
        }
        // These validators are what a later ranged response is compared with above.
        writeString(AutoUpdate::InstallerETag, m_request.QueryHeader(HttpQuery::ETag));
        writeString(AutoUpdate::InstallerModified, m_request.QueryHeader(HttpQuery::LastModified));
    }
    if (m_progress != nullptr) {
        if (m_total != 0) {
            // Range and position are in KB, to match Consume's updates; with an unknown size, a
            // marquee is shown instead.
            m_progress->SetRange(0, static_cast<int>(m_total / 1024),
                                 static_cast<int>(m_downloaded / 1024));
        } else {
            m_progress->SetMarquee();
        }
        m_progress->SetText(LoadResString(ids::IDS_DOWNLOADING_UPDATE), -1);
    }
}

} // namespace plyfold
