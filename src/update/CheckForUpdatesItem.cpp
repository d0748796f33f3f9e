/*
 * Asks the update server whether a newer version exists. Run calls Query, and the result's
 * ownership passes to the progress interface, or the result is dropped when there is none. Query
 * first honours a stored pending-download flag; otherwise it builds a request from the running
 * version, the stored notification state and the UI language. It seals the request with the
 * server's public key, posts it as hexadecimal text and accepts only a reply of the expected type
 * that decodes and parses. Any failure returns null with the reason left in m_failure. Cancel
 * closes the transfer, and Cancelled checks both this item's flag and the progress interface's
 * flag.
 */
#include "update/CheckForUpdatesItem.h"

#include "engine/Registry.h"
#include "engine/VersionInfo.h"
#include "res/Strings.h"
#include "update/UpdateProtocol.h"
#include "update/UpdateServer.h"
#include "update/UpdateSettings.h"
#include "work/NewProgressInterface.h"

#include <QDateTime>

namespace plyfold {

namespace {

// The largest reply accepted: a real one is a few kilobytes of text.
constexpr std::uint32_t kMaxReplyBody = 1024u * 1024u;

QString section() {
    return QString::fromLatin1(AutoUpdate::Section);
}

// The offer of the installer download under way: it carries the version being downloaded, so
// the user is never offered "version 0.0.0.0" (it stays 0.0.0.0 only when no version is stored).
std::unique_ptr<UpdateInfo> overrideOffer() {
    auto info = std::make_unique<UpdateInfo>();
    info->override = true;
    ParseVersion(GetProfileString(section(), QString::fromLatin1(AutoUpdate::InstallerVersion)),
                 &info->version);
    return info;
}

} // namespace

CheckForUpdatesItem::CheckForUpdatesItem(NewProgressInterface* progress)
    : m_progress(progress), m_request(QString::fromLatin1(kUpdateUserAgent)) {
    // With this cap, a reply body larger than 1 MiB is not accepted.
    m_request.maxResponseBody = kMaxReplyBody;
    // The user's cancel also stops a transfer that is just starting, before Cancel reaches it.
    if (m_progress != nullptr) {
        m_request.cancelFlag = m_progress->CancelledFlag();
    }
}

CheckForUpdatesItem::~CheckForUpdatesItem() = default;

// A cancel requested through the progress window counts even before Cancel has been called on this
// item.
bool CheckForUpdatesItem::Cancelled() const {
    if (IsCancelled()) {
        return true;
    }
    if (m_progress != nullptr) {
        const std::atomic<bool>* flag = m_progress->CancelledFlag();
        return flag != nullptr && flag->load();
    }
    return false;
}

// Returns null so each failure path can end with a single return Fail(...).
std::unique_ptr<UpdateInfo> CheckForUpdatesItem::Fail(const QString& why) {
    m_failure = why;
    return nullptr;
}

std::unique_ptr<UpdateInfo> CheckForUpdatesItem::Query() {
    // Cleared first, so a successful query never reports a reason left from an earlier one.
    m_failure.clear();
    // With this flag set, the server is never contacted and the stored download is offered at
    // once.
    if (GetProfileInt(section(), QString::fromLatin1(AutoUpdate::InstallerOverride), 0) != 0) {
        return overrideOffer();
    }

    if (m_progress != nullptr) {
        m_progress->SetRange(0, 4, 0);
        m_progress->SetText(LoadResString(ids::IDS_COLLECTING_UPDATE_DATA), -1);
    }
    UpdateRequest query;
    std::unique_ptr<VersionBlock> block;
    // When the version block cannot be read, query.version keeps its default value.
    if (ReadVersionInfo(nullptr, block) && block) {
        query.version = block->productVersion;
    }
    query.lastNotifiedVersion = ParseNotifiedVersion(
        GetProfileString(section(), QString::fromLatin1(AutoUpdate::LastNotifiedVersion)));
    query.lastNotifiedPatch = static_cast<std::uint16_t>(
        GetProfileInt(section(), QString::fromLatin1(AutoUpdate::LastNotifiedPatch), 0));
    query.languageId = UILanguageId();
    if (m_progress != nullptr) {
        m_progress->SetPos(1);
    }

    const UpdateServerAddress address = CurrentUpdateServer();
    UpdateEnvelope envelope(address.publicKey);
    QByteArray sealed;
    if (!envelope.Seal(SerializeUpdateRequest(query), &sealed)) {
        return Fail(envelope.errorText());
    }
    // Checked after the local work and again after the post, so a cancel skips the network step or
    // the parsing step.
    if (Cancelled()) {
        return Fail(QStringLiteral("cancelled"));
    }

    if (m_progress != nullptr) {
        m_progress->SetText(LoadResString(ids::IDS_CHECKING_FOR_UPDATES), -1);
        m_progress->SetMarquee();
    }
    // The sealed bytes travel as hexadecimal text, and the reply is expected in the same form.
    if (!m_request.PostData(address.path, QString::fromLatin1(kUpdateRequestType),
                            EncodeHex(sealed), address.server)) {
        return Fail(QStringLiteral("request failed (error %1)").arg(m_request.lastError));
    }
    if (Cancelled()) {
        return Fail(QStringLiteral("cancelled"));
    }
    if (m_progress != nullptr) {
        m_progress->SetRange(0, 4, 3);
        m_progress->SetText(LoadResString(ids::IDS_RETRIEVING_RESULTS), -1);
    }

    // The status is not examined: only a reply of exactly this type counts.
    if (m_request.contentType != kUpdateReplyType) {
        return Fail(QStringLiteral("unexpected content type"));
    }
    QByteArray reply;
    if (!DecodeHex(m_request.responseBody, &reply)) {
        return Fail(QStringLiteral("reply is not hexadecimal text"));
    }
    std::unique_ptr<UpdateInfo> info = ParseUpdateReply(reply);
    if (!info) {
        return Fail(QStringLiteral("reply cannot be parsed"));
    }

    // Recorded only after a reply parses, so a failed check does not count as a check.
    WriteLastChecked(QDateTime::currentSecsSinceEpoch());

    // An unfinished installer download takes precedence over "no update" and over a paid offer.
    if ((info->kind == UpdateInfo::NoUpdate || info->kind == UpdateInfo::PaidUpgrade) &&
        !GetProfileString(section(), QString::fromLatin1(AutoUpdate::InstallerURL)).isEmpty()) {
        return overrideOffer();
    }
    return info;
}

void CheckForUpdatesItem::Run() {
    m_result = Query();
    if (m_progress != nullptr) {
        // The offer passes as a raw pointer inside an integer, and the receiver takes ownership of
        // it; when the query failed, the value passed is 0.
        m_progress->Finished(FinishedCode::UpdateQuery,
                             reinterpret_cast<std::intptr_t>(m_result.release()));
    } else {
        m_result.reset();
    }
}

void CheckForUpdatesItem::Cancel() {
    // Closes the request under way; cancelling from the progress window also reaches a transfer
    // that is just starting, through the shared flag set in the constructor.
    m_request.CloseRequest();
}

} // namespace plyfold
