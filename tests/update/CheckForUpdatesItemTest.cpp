// The update query end to end against a loopback server that implements the server side: it
// opens the envelope with the test private key and answers with replies of every kind.

#include "update/CheckForUpdatesItem.h"
#include "UpdateTestSupport.h"
#include "engine/Registry.h"
#include "engine/VersionInfo.h"
#include "server/LoopbackHttpServer.h"
#include "server/UpdateServerSide.h"
#include "update/UpdateProtocol.h"
#include "update/UpdateServer.h"
#include "update/UpdateSettings.h"
#include "work/WorkThread.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

using namespace plyfold;
using namespace plyfold::test;

namespace {

// This settings group holds the update state that the item reads and writes.
const QString kSection = QStringLiteral("AutoUpdate");

// Removes the update group and the interface language from the per-user native settings, so each
// test starts and ends without state stored by another test.
void clearUpdateSettings() {
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tessarine"),
                       QStringLiteral("Plyfold"));
    settings.remove(kSection);
    settings.remove(QStringLiteral("Options/UILanguage"));
    settings.sync();
}

UpdateInfo offer(std::int32_t kind) {
    UpdateInfo info;
    info.kind = kind;
    info.version = {2, 1, 5, 77};
    info.actionAddress = QStringLiteral("http://downloads.example.test/Plyfold-2.1.msi");
    info.infoAddress = QStringLiteral("http://www.example.test/whatsnew");
    info.lines = {QStringLiteral("Faster thumbnails"),
                  QStringLiteral(u"Sprachen: Deutsch, Français")};
    return info;
}

// Runs an item on the calling thread and takes over the result it hands to the progress
// interface.
std::unique_ptr<UpdateInfo> runItem(RecordingProgress& progress, QString* failure = nullptr) {
    // Run executes synchronously here, so the progress object already holds the finish call when
    // it returns.
    CheckForUpdatesItem item(&progress);
    item.Run();
    if (failure != nullptr) {
        *failure = item.failure();
    }
    // Every run ends with Finished(12), whether or not there is a result.
    EXPECT_EQ(progress.finishedCode(), 12);
    // The finished value carries a pointer to an UpdateInfo that the caller now owns. A value of 0
    // means no result and gives an empty pointer.
    return std::unique_ptr<UpdateInfo>(reinterpret_cast<UpdateInfo*>(progress.finishedValue()));
}

class CheckForUpdatesTest : public ::testing::Test {
protected:
    // The server side decrypts queries with the test private key, and the loopback server passes
    // every request to it.
    void SetUp() override {
        m_side = std::make_unique<UpdateServerSide>(readTestKey("test_private.pem"));
        ASSERT_TRUE(m_side->hasKey());
        m_server = std::make_unique<LoopbackHttpServer>(
            [this](const HttpRequest& request) { return m_side->Handle(request); });
        ASSERT_TRUE(m_server->Start());
        // The address is only known once Start has succeeded, so the update URL is set after it.
        // The public key path pairs with the private key loaded above.
        qputenv("PLYFOLD_UPDATE_URL", "http://" + m_server->server().toLatin1() + "/");
        qputenv("PLYFOLD_UPDATE_PUBKEY", testKeyPath("test_public.key").toLocal8Bit());
        clearUpdateSettings();
    }
    // Undoes SetUp, so later tests neither reach a stopped server nor see this test's settings.
    void TearDown() override {
        m_server->Stop();
        qunsetenv("PLYFOLD_UPDATE_URL");
        qunsetenv("PLYFOLD_UPDATE_PUBKEY");
        clearUpdateSettings();
    }

    std::unique_ptr<UpdateServerSide> m_side;
    std::unique_ptr<LoopbackHttpServer> m_server;
};

} // namespace

TEST_F(CheckForUpdatesTest, NewVersionEndToEnd) {
    // These stored values must come back in the decoded query below.
    WriteProfileString(kSection, QStringLiteral("LastNotifiedVersion"), QStringLiteral("1.4.0.2"));
    WriteProfileInt(kSection, QStringLiteral("LastNotifiedPatch"), 7);
    WriteProfileInt(QStringLiteral("Options"), QStringLiteral("UILanguage"), 1036);
    m_side->respond = [](const UpdateRequest&) { return UpdateServerSide::Reply(offer(2)); };

    RecordingProgress progress;
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const std::unique_ptr<UpdateInfo> info = runItem(progress);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->kind, 2);
    EXPECT_EQ(info->version, (ModuleVersion{2, 1, 5, 77}));
    EXPECT_EQ(info->actionAddress, offer(2).actionAddress);
    EXPECT_EQ(info->infoAddress, offer(2).infoAddress);
    EXPECT_EQ(info->lines, offer(2).lines);
    EXPECT_FALSE(info->override);

    // What the server decoded.
    EXPECT_TRUE(m_side->refusals().empty());
    const std::vector<UpdateRequest> queries = m_side->queries();
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(queries[0].magic, 0xBDFCE76Eu);
    EXPECT_EQ(queries[0].version, CompiledVersion().productVersion);
    EXPECT_EQ(queries[0].lastNotifiedVersion, (ModuleVersion{1, 4, 0, 2}));
    EXPECT_EQ(queries[0].lastNotifiedPatch, 7);
    EXPECT_EQ(queries[0].languageId, 1036);
    const HttpRequest post = m_server->requests().at(0);
    EXPECT_EQ(post.target, QByteArray("/check-for-update.php"));
    // The POST body is 2 × (256 + 32) = 576 bytes long.
    EXPECT_EQ(post.body.size(), 2 * (256 + 32));

    // The progress calls in order: a range of 0 to 4, step 1 while the query is built, a marquee
    // during the exchange, then step 3 before the reply is read.
    EXPECT_EQ(progress.calls(),
              (QStringList{"SetRange(0,4,0)", "SetText(Collecting Update Data,-1)", "SetPos(1)",
                           "SetText(Checking for Updates,-1)", "SetMarquee", "SetRange(0,4,3)",
                           "SetText(Retriving Results,-1)", "Finished(12)"}));

    // A successful query writes the last-checked time, which must fall between the start of the
    // run and now.
    std::int64_t checked = 0;
    ASSERT_TRUE(ReadLastChecked(&checked));
    EXPECT_GE(checked, before);
    EXPECT_LE(checked, QDateTime::currentSecsSinceEpoch());
    // The query only reports; what was shown is recorded by the run.
    EXPECT_EQ(GetProfileString(kSection, QStringLiteral("LastNotifiedVersion")),
              QStringLiteral("1.4.0.2"));
}

TEST_F(CheckForUpdatesTest, RequestCarriesTheStoredState) {
    struct Case {
        const char* lastVersion;
        int lastPatch;
        int uiLanguage;
        ModuleVersion version;
        std::uint16_t patch;
        std::uint16_t language;
    };
    // Worked conversions: a patch of 70000 keeps only its low 16 bits, 70000 − 65536 = 4464.
    // Interface language 3 is sent as 1040 and 0 as 1033, while 3082 passes through unchanged and
    // 2057 falls back to 1033.
    const Case cases[] = {
        {"2.5.1", 0, 0, {}, 0, 1033},                // two dots: sent as 0.0.0.0
        {"", 70000, 3, {}, 4464, 1040},              // patch cut to 16 bits
        {"9.8.7.6", 1, 50, {9, 8, 7, 6}, 1, 1033},   // 7..100 is index 0
        {"1.0.0.0", 2, 3082, {1, 0, 0, 0}, 2, 3082}, // a language identifier
        {"x.y.z.w", 0, 2057, {0, 0, 0, 0}, 0, 1033}, // an unknown identifier
    };
    for (const Case& c : cases) {
        WriteProfileString(kSection, QStringLiteral("LastNotifiedVersion"),
                           QString::fromLatin1(c.lastVersion));
        WriteProfileInt(kSection, QStringLiteral("LastNotifiedPatch"), c.lastPatch);
        WriteProfileInt(QStringLiteral("Options"), QStringLiteral("UILanguage"), c.uiLanguage);
        RecordingProgress progress;
        ASSERT_TRUE(runItem(progress)) << c.lastVersion;
        // back() is the query of this case, because each run adds exactly one query.
        const UpdateRequest query = m_side->queries().back();
        EXPECT_EQ(query.lastNotifiedVersion, c.version) << c.lastVersion;
        EXPECT_EQ(query.lastNotifiedPatch, c.patch) << c.lastVersion;
        EXPECT_EQ(query.languageId, c.language) << c.lastVersion;
    }
    // One query per case proves that each run reached the server.
    EXPECT_EQ(m_side->queries().size(), std::size(cases));
}

TEST_F(CheckForUpdatesTest, PendingInstallerTakesPrecedenceOverNoUpdateAndPaidOffer) {
    struct Case {
        std::int32_t kind;
        bool pendingDownload;
        std::int32_t resultKind;
        bool override;
    };
    // With a pending download (a stored installer URL), kinds 0 and 3 are replaced by an override
    // result of kind 0 that names the stored installer version. Kinds 1 and 2 keep the server's
    // offer and get no override.
    const Case cases[] = {
        {0, false, 0, false}, {0, true, 0, true},  {3, true, 0, true},
        {3, false, 3, false}, {1, true, 1, false}, {2, true, 2, false},
    };
    // The installer version stays set across cases. Only the URL, empty or not, decides whether a
    // download is pending.
    WriteProfileString(kSection, QStringLiteral("InstallerVersion"), QStringLiteral("2.0.3.4"));
    for (const Case& c : cases) {
        WriteProfileString(kSection, QStringLiteral("InstallerURL"),
                           c.pendingDownload ? QStringLiteral("http://host/old.msi") : QString());
        // Capturing c by reference is valid because runItem finishes before the loop moves on.
        m_side->respond = [&c](const UpdateRequest&) {
            return UpdateServerSide::Reply(c.kind == 0 ? UpdateInfo{} : offer(c.kind));
        };
        RecordingProgress progress;
        const std::unique_ptr<UpdateInfo> info = runItem(progress);
        ASSERT_TRUE(info) << c.kind;
        EXPECT_EQ(info->kind, c.resultKind) << c.kind << ' ' << c.pendingDownload;
        EXPECT_EQ(info->override, c.override) << c.kind << ' ' << c.pendingDownload;
        if (c.override) {
            // The offer names the version being downloaded.
            EXPECT_EQ(info->version, (ModuleVersion{2, 0, 3, 4}));
            EXPECT_TRUE(info->lines.isEmpty());
            EXPECT_TRUE(info->actionAddress.isEmpty());
        }
    }
}

TEST_F(CheckForUpdatesTest, InstallerOverrideSkipsTheNetwork) {
    // With the override flag stored, the item returns an empty override result at once. It makes
    // no connection, reports no progress steps and writes no last-checked time.
    WriteProfileInt(kSection, QStringLiteral("InstallerOverride"), 1);
    RecordingProgress progress;
    const std::unique_ptr<UpdateInfo> info = runItem(progress);
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->override);
    EXPECT_EQ(info->kind, 0);
    EXPECT_EQ(info->version, ModuleVersion{});
    EXPECT_TRUE(info->lines.isEmpty());
    EXPECT_EQ(m_server->connectionCount(), 0);
    EXPECT_EQ(progress.calls(), QStringList{"Finished(12)"});
    EXPECT_FALSE(ReadLastChecked(nullptr));
}

TEST_F(CheckForUpdatesTest, HostileOrWrongRepliesGiveNoResult) {
    // good is the hex text of a valid kind 2 reply. The cases below change the type, the text or
    // how it is delivered.
    const QByteArray type = kUpdateReplyType;
    const QByteArray good = EncodeHex(SerializeUpdateReply(offer(2)));
    struct Case {
        const char* what;
        HttpResponse response;
    };
    // Removes both lines with their 4-byte prefixes, then the 4 bytes before them, and puts
    // 0x7FFFFFFF in their place. The reply then declares a line count with no line data after it.
    QByteArray hugeLines = SerializeUpdateReply(offer(2));
    hugeLines.chop(4 + offer(2).lines.at(1).toUtf8().size() + 4 +
                   offer(2).lines.at(0).toUtf8().size());
    hugeLines.chop(4);
    hugeLines += QByteArray("\xFF\xFF\xFF\x7F", 4);
    // This reply is sent without a length, and its connection is closed halfway through the body.
    HttpResponse unknownLength = UpdateServerSide::Raw(good, type);
    unknownLength.sendLength = false;
    unknownLength.dropAfter = good.size() / 2;
    // Each case must fail. The type must match exactly, and the body must be an even number of hex
    // digits with nothing after them. The 1,100,000 extra digits take the body past 1 MiB
    // (1,048,576 bytes).
    const Case cases[] = {
        {"type with a charset", UpdateServerSide::Raw(good, type + "; charset=utf-8")},
        {"type in other case",
         UpdateServerSide::Raw(good, "Application/X-Tessarine-Auto-Update-Reply")},
        {"plain text", UpdateServerSide::Raw(good, "text/plain")},
        {"no content type", UpdateServerSide::Raw(good, "")},
        {"odd hex length", UpdateServerSide::Raw(good + "0", type)},
        {"not hex", UpdateServerSide::Raw("0200000G", type)},
        {"trailing line break", UpdateServerSide::Raw(good + "\r\n", type)},
        {"empty body", UpdateServerSide::Raw("", type)},
        {"truncated reply", UpdateServerSide::Raw(good.left(good.size() - 10), type)},
        {"kind only", UpdateServerSide::Raw("02000000", type)},
        {"string length beyond data",
         UpdateServerSide::Raw(EncodeHex(QByteArray("\x02\0\0\0\1\0\2\0\3\0\4\0\xFF\xFF\0\0", 16)),
                               type)},
        {"line count beyond data", UpdateServerSide::Raw(EncodeHex(hugeLines), type)},
        {"reply beyond 1 MiB", UpdateServerSide::Raw(good + QByteArray(1100000, '0'), type)},
        {"body cut short by the server closing", unknownLength},
    };
    for (const Case& c : cases) {
        m_side->respond = [&c](const UpdateRequest&) { return c.response; };
        RecordingProgress progress;
        QString failure;
        // Each case must give no result, a non-empty failure text and no last-checked time.
        EXPECT_FALSE(runItem(progress, &failure)) << c.what;
        EXPECT_FALSE(failure.isEmpty()) << c.what;
        EXPECT_FALSE(ReadLastChecked(nullptr)) << c.what;
    }
    // Each case still produced one decoded query, so every failure came from handling the reply.
    EXPECT_EQ(m_side->queries().size(), std::size(cases));

    // The status is not examined: the content type decides.
    m_side->respond = [&](const UpdateRequest&) { return UpdateServerSide::Raw(good, type, 500); };
    RecordingProgress progress;
    const std::unique_ptr<UpdateInfo> info = runItem(progress);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->kind, 2);
    // Lower-case hexadecimal digits are digits too.
    m_side->respond = [&](const UpdateRequest&) {
        return UpdateServerSide::Raw(good.toLower(), type);
    };
    RecordingProgress lower;
    EXPECT_TRUE(runItem(lower));
}

TEST_F(CheckForUpdatesTest, KeyAndServerFailuresGiveNoResult) {
    // The program's key does not match the server's: the server cannot open the query.
    qputenv("PLYFOLD_UPDATE_PUBKEY", QByteArray());
    {
        RecordingProgress progress;
        QString failure;
        EXPECT_FALSE(runItem(progress, &failure));
        EXPECT_EQ(failure, QStringLiteral("Public key not specified"));
        EXPECT_EQ(m_server->connectionCount(), 0);
    }
    const QTemporaryDir keyDir;
    const QString otherKey = keyDir.filePath(QStringLiteral("other.key"));
    {
        QFile file(otherKey);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The production public key written to a file makes the item encrypt for a key the test
        // server cannot open. The result is one refusal and no decoded query.
        file.write(ProductionUpdatePublicKey());
    }
    qputenv("PLYFOLD_UPDATE_PUBKEY", otherKey.toLocal8Bit());
    {
        RecordingProgress progress;
        EXPECT_FALSE(runItem(progress));
        ASSERT_EQ(m_side->refusals().size(), 1u);
        EXPECT_TRUE(m_side->queries().empty());
    }

    // Nobody listening.
    qputenv("PLYFOLD_UPDATE_PUBKEY", testKeyPath("test_public.key").toLocal8Bit());
    // A loopback port with nothing listening makes the connection fail.
    qputenv("PLYFOLD_UPDATE_URL",
            QByteArray("http://127.0.0.1:") + QByteArray::number(UnusedLoopbackPort()) + "/");
    {
        RecordingProgress progress;
        EXPECT_FALSE(runItem(progress));
    }
    // An override address that cannot be read never falls back to the real server.
    qputenv("PLYFOLD_UPDATE_URL", "ftp://127.0.0.1/");
    {
        RecordingProgress progress;
        EXPECT_FALSE(runItem(progress));
    }
    // None of the failures above may write the last-checked time.
    EXPECT_FALSE(ReadLastChecked(nullptr));
}

TEST_F(CheckForUpdatesTest, CancelDuringThePostEndsTheItemWithoutResult) {
    // The reply waits 60 seconds, so a finish well within 20 seconds can only come from the
    // cancel.
    m_side->respond = [](const UpdateRequest&) {
        HttpResponse response = UpdateServerSide::Reply(offer(2));
        response.stallBeforeMs = 60000;
        return response;
    };
    RecordingProgress progress;
    WorkThread thread(true);
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(thread.AddItem(std::make_unique<CheckForUpdatesItem>(&progress)));
    // Waiting for the request ensures the cancel lands while the POST is in flight.
    ASSERT_TRUE(m_server->WaitForRequests(1, 20000));

    const auto start = std::chrono::steady_clock::now();
    // What the dialog's Cancel does: the user's flag, then the running item is cancelled.
    progress.cancelled = true;
    thread.LockAndCancelCurrent(false);
    ASSERT_TRUE(progress.WaitFinished(20000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(progress.finishedCode(), 12);
    // A finished value of 0 means no result was handed over.
    EXPECT_EQ(progress.finishedValue(), 0);
    EXPECT_FALSE(ReadLastChecked(nullptr));
    // Stops the worker thread, waiting up to 5000 ms.
    thread.Stop(5000);
}

TEST_F(CheckForUpdatesTest, CancelledBeforeThePostSendsNothing) {
    RecordingProgress progress;
    // With the cancel flag already set, Run must return no result and never connect.
    progress.cancelled = true;
    EXPECT_FALSE(runItem(progress));
    EXPECT_EQ(m_server->connectionCount(), 0);
}

TEST(RecordNotifiedTest, StoresWhatTheUserWasShown) {
    clearUpdateSettings();
    struct Case {
        std::int32_t kind;
        const char* version; // expected "LastNotifiedVersion"
        int patch;           // expected "LastNotifiedPatch"
    };
    // Kind 0 stores nothing, and kind 1 stores only the patch 5, the third part of 2.1.5.77. Kinds
    // 2, 3 and -4 store the version text and leave the patch at 0.
    const Case cases[] = {
        {0, "", 0}, {1, "", 5}, {2, "2.1.5.77", 0}, {3, "2.1.5.77", 0}, {-4, "2.1.5.77", 0},
    };
    for (const Case& c : cases) {
        // The settings are cleared per case, so a value left by an earlier kind cannot pass a
        // later check.
        clearUpdateSettings();
        const UpdateInfo info = offer(c.kind);
        RecordNotified(&info);
        EXPECT_EQ(GetProfileString(kSection, QStringLiteral("LastNotifiedVersion")),
                  QString::fromLatin1(c.version))
            << c.kind;
        EXPECT_EQ(GetProfileInt(kSection, QStringLiteral("LastNotifiedPatch"), 0), c.patch)
            << c.kind;
    }
    // A null info is also accepted; nothing is checked for it.
    RecordNotified(nullptr);
    clearUpdateSettings();
}
