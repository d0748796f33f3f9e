// The installer download against a loopback server with Range support: a fresh download, resuming
// after a dropped connection, restarting when the server's copy changed, servers that ignore or
// misplace ranges, cancelling, and what happens to packages that do not verify. Then the
// preparation, forgetting, readiness and the start of the installer.

#include "update/DownloadUpdateItem.h"

#include "InstallerTestSupport.h"
#include "UpdateTestSupport.h"
#include "engine/Registry.h"
#include "server/InstallerServerSide.h"
#include "server/LoopbackHttpServer.h"
#include "update/UpdateSettings.h"
#include "work/WorkThread.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <thread>

using namespace plyfold;
using namespace plyfold::test;

namespace {

// Runs the auto-update installer download and the installer state functions against a loopback
// HTTP server, then checks their results and the settings they leave in the AutoUpdate profile
// section. The DownloadTest fixture signs a 300 KB installer in SetUp and serves it through an
// InstallerServerSide, which each test tells how to misbehave. The server's handler reaches the
// current m_side on every request, so a test may replace m_side while the server keeps running.
// Most tests call PrepareDownload first, which writes the file, address and version settings that
// the download then works from. InstallerStateTest needs no server and works on settings and files
// alone.
const QString kSection = QStringLiteral("AutoUpdate");

QString setting(const char* name) {
    return GetProfileString(kSection, QString::fromLatin1(name));
}
// Int settings fall back to the 0 passed here, so a cleared size or ready flag reads back as 0.
int settingInt(const char* name) {
    return GetProfileInt(kSection, QString::fromLatin1(name), 0);
}

QByteArray fileBytes(const QString& path) {
    return ReadFileBytes(path);
}

class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The environment's own signer signs the package, so it passes verification; tests that
        // need a failing package build their own. 300 * 1024 is the unsigned size, and the signed
        // bytes may be longer, so the checks use m_package.size() rather than the constant.
        m_package = m_env.signing.Sign(InstallerBytes(300 * 1024));
        m_side = std::make_unique<InstallerServerSide>(m_package);
        // The handler dereferences m_side on each request instead of keeping the object, so tests
        // that replace m_side change what the running server serves.
        m_server = std::make_unique<LoopbackHttpServer>(
            [this](const HttpRequest& request) { return m_side->Handle(request); });
        ASSERT_TRUE(m_server->Start());
    }
    void TearDown() override { m_server->Stop(); }

    // Joins the server's host part with the path the server side serves. Offer puts this address
    // into the offer, and the resume checks compare the stored InstallerURL with it.
    QString Url() const {
        return QStringLiteral("http://") + m_server->server() + QString::fromLatin1(m_side->path());
    }

    UpdateInfo Offer(const QString& version = QStringLiteral("2.1.0.15")) const {
        UpdateInfo info;
        info.kind = UpdateInfo::NewVersion;
        ParseVersion(version, &info.version);
        info.actionAddress = Url();
        return info;
    }

    // Runs one download on a fresh item and copies out its failure text, outcome and restart flag,
    // because the item is gone when this returns. A local RecordingProgress is used when the
    // caller passes none.
    bool Download(RecordingProgress* progress = nullptr) {
        RecordingProgress own;
        DownloadUpdateItem item(progress != nullptr ? progress : &own);
        const bool ready = item.Download();
        m_failure = item.failure();
        m_outcome = item.outcome();
        m_restarted = item.restarted();
        return ready;
    }

    // Puts the first `bytes` bytes of the package on disk as an interrupted download of it.
    void Interrupted(qsizetype bytes) {
        PrepareDownload(Offer(), QStringLiteral("Plyfold"));
        // The next response is cut after `bytes` bytes, so this Download must fail. The ASSERTs
        // stop the test if the partial file did not come out as exactly the package's first
        // `bytes` bytes.
        m_side->DropNextAfter(bytes);
        ASSERT_FALSE(Download());
        ASSERT_EQ(fileBytes(m_env.partFile()), m_package.left(bytes));
    }

    // The state a finished download must leave: the final file named in the settings and holding
    // the exact package, no part file, the ready flag at 1 and the address cleared.
    // IsInstallerReady must agree with all of it.
    void ExpectReady() const {
        EXPECT_EQ(setting(AutoUpdate::InstallerFile), m_env.finalFile());
        EXPECT_EQ(fileBytes(m_env.finalFile()), m_package);
        EXPECT_FALSE(QFileInfo::exists(m_env.partFile()));
        EXPECT_EQ(settingInt(AutoUpdate::InstallerReady), 1);
        EXPECT_TRUE(setting(AutoUpdate::InstallerURL).isEmpty());
        EXPECT_TRUE(IsInstallerReady());
    }

    InstallerEnvironment m_env;
    QByteArray m_package;
    std::unique_ptr<InstallerServerSide> m_side;
    std::unique_ptr<LoopbackHttpServer> m_server;
    QString m_failure;
    DownloadOutcome m_outcome = DownloadOutcome::Failed;
    bool m_restarted = false;
};

TEST_F(DownloadTest, FreshDownloadIsVerifiedNamedAndReported) {
    PrepareDownload(Offer(), QStringLiteral("Plyfold"));
    // Preparation alone points InstallerFile at the part file and records the offered version; the
    // final name appears only once the download has finished.
    EXPECT_EQ(setting(AutoUpdate::InstallerFile), m_env.partFile());
    EXPECT_EQ(setting(AutoUpdate::InstallerVersion), QStringLiteral("2.1.0.15"));

    RecordingProgress progress;
    DownloadUpdateItem item(&progress);
    // Run ends by reporting Finished to the progress object; the checks below read that report and
    // the whole call log.
    item.Run();
    ASSERT_EQ(progress.finishedCode(), 13);
    EXPECT_EQ(progress.finishedValue(), 0);
    ExpectReady();
    EXPECT_EQ(settingInt(AutoUpdate::InstallerSize), m_package.size());
    // The server copy's size, ETag and Last-Modified are stored, and the resume tests below use
    // them to tell whether that copy changed.
    EXPECT_EQ(setting(AutoUpdate::InstallerETag), QStringLiteral("\"v1\""));
    EXPECT_EQ(setting(AutoUpdate::InstallerModified),
              QStringLiteral("Tue, 01 Dec 2026 10:00:00 GMT"));

    const auto requests = m_server->requests();
    // A fresh download is a single GET with no Range header and the updater's own user agent.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_TRUE(requests[0].header("range").isEmpty());
    EXPECT_EQ(requests[0].header("user-agent"), "Tessarine/AutoUpdate-2.0");

    const QStringList calls = progress.calls();
    // The progress range counts whole kilobytes, rounded down by integer division: a package of
    // 307200 bytes would give a range of 300.
    const int kb = static_cast<int>(m_package.size() / 1024);
    ASSERT_GE(calls.size(), 5);
    // The log starts with a 0..10 placeholder range and two status texts. It switches to the
    // kilobyte range once the size is known, and its last text shows the full count just before
    // Finished.
    EXPECT_EQ(calls[0], QStringLiteral("SetRange(0,10,0)"));
    EXPECT_EQ(calls[1], QStringLiteral("SetText(Initializing Download,-1)"));
    EXPECT_EQ(calls[2], QStringLiteral("SetText(Connecting,-1)"));
    EXPECT_EQ(calls[3], QStringLiteral("SetRange(0,%1,0)").arg(kb));
    EXPECT_EQ(calls[4], QStringLiteral("SetText(Downloading Update,-1)"));
    EXPECT_EQ(calls.last(), QStringLiteral("Finished(13)"));
    EXPECT_EQ(calls[calls.size() - 2],
              QStringLiteral("SetText(Downloading Update\n%1Kb of %1Kb,%1)").arg(kb));
}

TEST_F(DownloadTest, ResumesAfterADroppedConnectionWithARangeRequest) {
    Interrupted(100000);
    // The interrupted state stays for the next run.
    EXPECT_EQ(setting(AutoUpdate::InstallerFile), m_env.partFile());
    EXPECT_EQ(setting(AutoUpdate::InstallerURL), Url());
    EXPECT_EQ(settingInt(AutoUpdate::InstallerReady), 0);

    // The next run's preparation for the same offer keeps the partial file.
    PrepareDownload(Offer(), QStringLiteral("Plyfold"));
    ASSERT_EQ(fileBytes(m_env.partFile()).size(), 100000);

    RecordingProgress progress;
    ASSERT_TRUE(Download(&progress)) << m_failure.toStdString();
    EXPECT_FALSE(m_restarted);
    ExpectReady();
    // With 100000 bytes on disk, offsets 0..99999 are present, so the resume asks for everything
    // from offset 100000 on.
    EXPECT_EQ(m_side->ranges().back(), "bytes=100000-");
    // Only the missing part crossed the wire the second time.
    EXPECT_EQ(m_side->bytesServed(), m_package.size());
    // The resumed progress starts at the kilobytes already on disk: 100000 / 1024 is 97 by integer
    // division.
    EXPECT_TRUE(progress.calls().contains(
        QStringLiteral("SetRange(0,%1,%2)").arg(m_package.size() / 1024).arg(100000 / 1024)));
}

// Servers that cannot continue the partial file as asked: each ends with the exact package.
TEST_F(DownloadTest, ServersThatDoNotContinueAsAskedStillGiveTheExactPackage) {
    // Each row changes the server after a 100000-byte interruption and lists the Range headers of
    // the requests that follow. An empty entry is a request without a Range header, that is, a
    // restart from byte 0.
    const struct {
        const char* name;
        std::function<void(InstallerServerSide&)> misbehave;
        std::vector<QByteArray> ranges; // of the requests after the interruption
        bool restart;
    } cases[] = {
        {"changed ETag",
         [](InstallerServerSide& s) { s.SetEtag("\"v2\""); },
         {"bytes=100000-", ""},
         true},
        {"changed Last-Modified",
         [](InstallerServerSide& s) { s.SetLastModified("Wed, 02 Dec 2026 10:00:00 GMT"); },
         {"bytes=100000-", ""},
         true},
        {"range ignored (200)",
         [](InstallerServerSide& s) { s.SetIgnoreRange(true); },
         {"bytes=100000-"},
         false},
        {"206 starting below",
         [](InstallerServerSide& s) { s.SetRangeStartOverride(40000); },
         {"bytes=100000-"},
         false},
        {"206 starting at 0",
         [](InstallerServerSide& s) { s.SetRangeStartOverride(0); },
         {"bytes=100000-"},
         false},
        {"206 starting beyond",
         [](InstallerServerSide& s) { s.SetRangeStartOverride(150000); },
         {"bytes=100000-", ""},
         true},
    };
    // In the ETag and Last-Modified rows, the server copy no longer matches the stored facts, so
    // the ranged request is followed by a full one and restarted is set. A 200 that ignores the
    // range, or a 206 starting at or below 100000, is used without a second request. A 206
    // starting at 150000 would leave bytes 100000..149999 missing, so that row restarts.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Each row starts from cleared settings and a new server side, so no misbehaviour,
        // recorded range or byte count carries over; the running server picks up the new m_side.
        ClearAutoUpdateSettings();
        m_side = std::make_unique<InstallerServerSide>(m_package);
        Interrupted(100000);
        // The misbehaviour is switched on only after Interrupted, so the interrupted request
        // itself was served normally.
        row.misbehave(*m_side);
        ASSERT_TRUE(Download()) << m_failure.toStdString();
        EXPECT_EQ(m_restarted, row.restart);
        ExpectReady();
        auto ranges = m_side->ranges();
        // The first recorded request is the fresh, range-less one that Interrupted made, so it is
        // dropped before the comparison.
        ranges.erase(ranges.begin()); // the interrupted request
        EXPECT_EQ(ranges, row.ranges);
        // The finished package is removed so that the next row's checks cannot pass on a leftover
        // final file.
        QFile::remove(m_env.finalFile());
    }
}

TEST_F(DownloadTest, FileAlreadyCompleteOnDiskIsFinishedWithoutARequest) {
    Interrupted(100000);
    // The part file is filled with the whole package and InstallerSize is set to its length, so
    // the download finds nothing missing.
    test::WriteFileBytes(m_env.partFile(), m_package);
    WriteProfileInt(kSection, QString::fromLatin1(AutoUpdate::InstallerSize),
                    static_cast<int>(m_package.size()));
    // The request count taken before the call proves that the finish came from disk alone.
    const std::size_t before = m_server->requests().size();
    ASSERT_TRUE(Download());
    EXPECT_EQ(m_server->requests().size(), before);
    ExpectReady();
}

TEST_F(DownloadTest, UnknownSizeRunsAsMarquee) {
    // With no length sent, the total is unknown, so progress runs as a marquee and no "Kb of" text
    // ever appears.
    m_side->SetSendLength(false);
    PrepareDownload(Offer(), QStringLiteral("Plyfold"));
    RecordingProgress progress;
    ASSERT_TRUE(Download(&progress)) << m_failure.toStdString();
    ExpectReady();
    const QStringList calls = progress.calls();
    EXPECT_TRUE(calls.contains(QStringLiteral("SetMarquee")));
    EXPECT_FALSE(calls.filter(QStringLiteral("Kb of")).size() > 0);
}

// Packages that must never be kept: each is deleted, the download forgotten, nothing launched.
TEST_F(DownloadTest, PackagesThatDoNotVerifyAreDeletedAndForgotten) {
    QByteArray tampered = m_package;
    // XOR with 0x55 always changes the byte, so the data no longer matches its signature.
    tampered[tampered.size() / 2] = static_cast<char>(tampered[tampered.size() / 2] ^ 0x55);
    CertificateOptions otherName;
    otherName.commonName = QStringLiteral("Mallory");
    // One certificate is chained to the trusted root but carries another common name; the other is
    // chained to a root the environment does not know. These give the signer-name row and the root
    // row.
    const TestCertificate wrongSigner = MakeCertificate(otherName, &m_env.signing.root);
    const TestCertificate foreignRoot = MakeRoot(QStringLiteral("Foreign"));
    const TestCertificate foreignSigner = MakeCertificate(CertificateOptions(), &foreignRoot);
    // Content of the same size as the good package, either signed per row or served as it is.
    const QByteArray content = InstallerBytes(300 * 1024);

    const struct {
        const char* name;
        QByteArray served;
    } cases[] = {
        {"tampered", tampered},
        {"wrong signer name", SignPackage(content, wrongSigner)},
        {"untrusted root", SignPackage(content, foreignSigner)},
        {"unsigned", content},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ClearAutoUpdateSettings();
        // Each row serves its package under a new ETag; the settings were cleared first, so no
        // earlier row's state is resumed.
        m_side->SetPackage(row.served, "\"bad\"");
        PrepareDownload(Offer(), QStringLiteral("Plyfold"));
        EXPECT_FALSE(Download());
        EXPECT_EQ(m_outcome, DownloadOutcome::NotVerified);
        // A package that fails verification leaves no part or final file, and no InstallerFile,
        // InstallerURL, ready flag or size, so nothing of it can be resumed or launched later.
        EXPECT_FALSE(QFileInfo::exists(m_env.partFile()));
        EXPECT_FALSE(QFileInfo::exists(m_env.finalFile()));
        EXPECT_TRUE(setting(AutoUpdate::InstallerFile).isEmpty());
        EXPECT_TRUE(setting(AutoUpdate::InstallerURL).isEmpty());
        EXPECT_EQ(settingInt(AutoUpdate::InstallerReady), 0);
        EXPECT_EQ(settingInt(AutoUpdate::InstallerSize), 0);
        EXPECT_FALSE(IsInstallerReady());
        EXPECT_FALSE(LaunchInstaller());
    }
    // Across all rows, the environment recorded no launch.
    EXPECT_TRUE(m_env.launched().empty());
}

TEST_F(DownloadTest, ServerErrorKeepsThePartialFileForLater) {
    Interrupted(100000);
    UpdateInfo info = Offer();
    info.actionAddress = QStringLiteral("http://") + m_server->server() + "/missing.msi";
    // Only the stored address is rewritten, to a path the server does not have. PrepareDownload is
    // not called, so the part file and InstallerFile stay as Interrupted left them.
    WriteProfileString(kSection, QString::fromLatin1(AutoUpdate::InstallerURL), info.actionAddress);
    EXPECT_FALSE(Download());
    EXPECT_EQ(m_outcome, DownloadOutcome::Failed);
    // A failed request keeps the 100000 bytes already on disk unchanged for a later resume.
    EXPECT_EQ(fileBytes(m_env.partFile()), m_package.left(100000));
    EXPECT_EQ(setting(AutoUpdate::InstallerFile), m_env.partFile());
}

// Cancelling while the body is arriving: the user's cancel forgets the download; a stopped thread
// (the item's own cancel flag) keeps the partial file for resuming.
TEST_F(DownloadTest, CancelMidTransfer) {
    // Two rows: a cancel through the progress object, and a cancel through the item's cancel flag.
    for (const bool byUser : {true, false}) {
        SCOPED_TRACE(byUser ? "user" : "thread stopped");
        ClearAutoUpdateSettings();
        PrepareDownload(Offer(), QStringLiteral("Plyfold"));
        // The response stops after 120000 bytes, so the worker is waiting for more data when the
        // cancel arrives.
        m_side->DropNextAfter(120000, 20000);
        RecordingProgress progress;
        DownloadUpdateItem item(&progress);
        // ready starts true, so the later check proves that Download itself returned false.
        bool ready = true;
        // Download runs on its own thread because it blocks until the transfer ends; the test
        // thread cancels it meanwhile.
        std::thread worker([&] { ready = item.Download(); });
        // Wait until the first part is on disk, then cancel while the server stalls.
        for (int i = 0; i < 500 && QFileInfo(m_env.partFile()).size() < 120000; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The poll gives up after 500 rounds of 10 ms, about 5 s; this ASSERT then stops the row
        // if the first 120000 bytes never arrived.
        ASSERT_EQ(QFileInfo(m_env.partFile()).size(), 120000);
        const auto started = std::chrono::steady_clock::now();
        if (byUser) {
            progress.cancelled = true;
        } else {
            item.cancelFlag = &alwaysCancelled;
        }
        // Cancel is called in both rows; which of the two flags was set decides whether the
        // partial file is kept.
        item.Cancel();
        worker.join();
        // The cancel must end the blocked transfer within 5 seconds instead of waiting on the
        // server.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        EXPECT_FALSE(ready);
        EXPECT_EQ(item.outcome(), DownloadOutcome::Cancelled);
        EXPECT_FALSE(QFileInfo::exists(m_env.finalFile()));
        // A user cancel deletes the part file and clears InstallerFile and InstallerURL. A stopped
        // thread keeps all 120000 bytes and both settings for a resume.
        if (byUser) {
            EXPECT_FALSE(QFileInfo::exists(m_env.partFile()));
            EXPECT_TRUE(setting(AutoUpdate::InstallerFile).isEmpty());
            EXPECT_TRUE(setting(AutoUpdate::InstallerURL).isEmpty());
        } else {
            EXPECT_EQ(QFileInfo(m_env.partFile()).size(), 120000);
            EXPECT_EQ(setting(AutoUpdate::InstallerFile), m_env.partFile());
            EXPECT_EQ(setting(AutoUpdate::InstallerURL), Url());
        }
        // A newly started server replaces this row's, so the next row begins with a fresh server
        // and an empty request log.
        m_server->Stop();
        m_server = std::make_unique<LoopbackHttpServer>(
            [this](const HttpRequest& request) { return m_side->Handle(request); });
        ASSERT_TRUE(m_server->Start());
    }
}

// The rows expect any scheme followed by a host to be accepted: ftp passes, a missing path becomes
// "/", and a port stays in host. secure is true for "https" but false for "HTTPS". An address
// without a scheme, or with an empty host, fails.
TEST(InstallerAddressTest, SplitsAsTheDownloadReadsIt) {
    const struct {
        const char* url;
        bool ok;
        const char* host;
        const char* path;
        bool secure;
    } cases[] = {
        {"http://dl.example.test/dir/setup.msi", true, "dl.example.test", "/dir/setup.msi", false},
        {"https://dl.example.test/setup.msi", true, "dl.example.test", "/setup.msi", true},
        {"HTTPS://dl.example.test/setup.msi", true, "dl.example.test", "/setup.msi", false},
        {"ftp://dl.example.test", true, "dl.example.test", "/", false},
        {"http://127.0.0.1:8080/a.msi", true, "127.0.0.1:8080", "/a.msi", false},
        {"dl.example.test/setup.msi", false, "", "", false},
        {"http:///setup.msi", false, "", "", false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.url);
        InstallerAddress address;
        ASSERT_EQ(SplitInstallerAddress(QString::fromLatin1(row.url), &address), row.ok);
        EXPECT_EQ(address.host, QString::fromLatin1(row.host));
        EXPECT_EQ(address.path, QString::fromLatin1(row.path));
        EXPECT_EQ(address.secure, row.secure);
    }
}

// Offer takes any version and address, so a test can vary them one at a time.
class InstallerStateTest : public ::testing::Test {
protected:
    UpdateInfo Offer(const char* version, const char* url) const {
        UpdateInfo info;
        info.kind = UpdateInfo::NewVersion;
        ParseVersion(QString::fromLatin1(version), &info.version);
        info.actionAddress = QString::fromLatin1(url);
        return info;
    }
    InstallerEnvironment m_env;
};

TEST_F(InstallerStateTest, PrepareKeepsTheSameDownloadAndReplacesAnother) {
    // Preparation creates the download folder and records the offered version as the last one
    // notified.
    PrepareDownload(Offer("2.1.0.15", "http://a.test/p.msi"), QStringLiteral("Plyfold"));
    EXPECT_TRUE(QDir(m_env.downloadFolder()).exists());
    EXPECT_EQ(setting(AutoUpdate::LastNotifiedVersion), QStringLiteral("2.1.0.15"));
    test::WriteFileBytes(m_env.partFile(), "partial");

    // The same version from the same address keeps the partial file for resuming.
    PrepareDownload(Offer("2.1.0.15", "http://a.test/p.msi"), QStringLiteral("Plyfold"));
    EXPECT_EQ(fileBytes(m_env.partFile()), "partial");

    // Another version, or the same from another address: the old file goes.
    for (const auto& [version, url] : {std::pair{"2.1.0.16", "http://a.test/p.msi"},
                                       std::pair{"2.1.0.16", "http://b.test/p.msi"}}) {
        test::WriteFileBytes(m_env.partFile(), "partial");
        PrepareDownload(Offer(version, url), QStringLiteral("Plyfold"));
        EXPECT_FALSE(QFileInfo::exists(m_env.partFile()));
        EXPECT_EQ(setting(AutoUpdate::InstallerFile), m_env.partFile());
        EXPECT_EQ(setting(AutoUpdate::InstallerURL), QString::fromLatin1(url));
        EXPECT_EQ(setting(AutoUpdate::InstallerVersion), QString::fromLatin1(version));
    }
    // A ready installer of an older offer is replaced too, with what was unpacked from it.
    test::WriteFileBytes(m_env.finalFile(), "old");
    test::WriteFileBytes(m_env.contentFile(), "old content");
    WriteProfileString(kSection, QString::fromLatin1(AutoUpdate::InstallerFile), m_env.finalFile());
    WriteProfileInt(kSection, QString::fromLatin1(AutoUpdate::InstallerReady), 1);
    WriteProfileInt(kSection, QString::fromLatin1(AutoUpdate::InstallerOverride), 1);
    // The settings describe a ready installer with InstallerOverride set. A newer offer deletes
    // both the final and the unpacked content file and resets both flags to 0.
    PrepareDownload(Offer("3.0.0.0", "http://a.test/p.msi"), QStringLiteral("Plyfold"));
    EXPECT_FALSE(QFileInfo::exists(m_env.finalFile()));
    EXPECT_FALSE(QFileInfo::exists(m_env.contentFile()));
    EXPECT_EQ(settingInt(AutoUpdate::InstallerReady), 0);
    EXPECT_EQ(settingInt(AutoUpdate::InstallerOverride), 0);
}

TEST_F(InstallerStateTest, ForgetDeletesAndClearsButKeepsTheServerCopyFacts) {
    PrepareDownload(Offer("2.1.0.15", "http://a.test/p.msi"), QStringLiteral("Plyfold"));
    test::WriteFileBytes(m_env.partFile(), "partial");
    // Size and ETag describe the server's copy, so ForgetInstaller leaves them while it deletes
    // the part file and clears the file, address and version.
    WriteProfileInt(kSection, QString::fromLatin1(AutoUpdate::InstallerSize), 1234);
    WriteProfileString(kSection, QString::fromLatin1(AutoUpdate::InstallerETag), "\"e\"");
    ForgetInstaller();
    EXPECT_FALSE(QFileInfo::exists(m_env.partFile()));
    EXPECT_TRUE(setting(AutoUpdate::InstallerFile).isEmpty());
    EXPECT_TRUE(setting(AutoUpdate::InstallerURL).isEmpty());
    EXPECT_TRUE(setting(AutoUpdate::InstallerVersion).isEmpty());
    EXPECT_EQ(settingInt(AutoUpdate::InstallerSize), 1234);
    EXPECT_EQ(setting(AutoUpdate::InstallerETag), QStringLiteral("\"e\""));
}

TEST_F(InstallerStateTest, LaunchStartsOnlyAVerifiedInstallerWithTheSpecifiedParameters) {
    // The signed installer is written as the final file but not yet named in the settings.
    QDir().mkpath(m_env.downloadFolder());
    const QByteArray installer = InstallerBytes(5000);
    test::WriteFileBytes(m_env.finalFile(), m_env.signing.Sign(installer));

    // No file named and none stored.
    EXPECT_FALSE(LaunchInstaller());
    EXPECT_FALSE(IsInstallerReady());

    // IsInstallerReady needs both the InstallerFile setting and InstallerReady set to 1.
    WriteProfileString(kSection, QString::fromLatin1(AutoUpdate::InstallerFile), m_env.finalFile());
    EXPECT_FALSE(IsInstallerReady()); // not marked ready
    WriteProfileInt(kSection, QString::fromLatin1(AutoUpdate::InstallerReady), 1);
    EXPECT_TRUE(IsInstallerReady());

    // A launch unpacks the signed file into contentFile and starts msiexec on that copy, not on
    // the signed file.
    EXPECT_TRUE(LaunchInstaller());
    // A UILanguage option adds a ProductLanguage parameter, as the second launch record shows.
    WriteProfileInt(QStringLiteral("Options"), QStringLiteral("UILanguage"), 1031);
    // With launchAnswer false, the environment reports a failed start but still records the
    // attempt, which is why there are two records.
    m_env.launchAnswer = false;
    EXPECT_FALSE(LaunchInstaller(m_env.finalFile()));

    const auto launched = m_env.launched();
    ASSERT_EQ(launched.size(), 2u);
    EXPECT_EQ(launched[0].program, QStringLiteral("msiexec"));
    EXPECT_EQ(launched[0].installerPath, m_env.contentFile());
    EXPECT_EQ(launched[0].parameters,
              QStringLiteral("/i \"%1\" /qb LAUNCHAPPONEXIT=\"1\"").arg(m_env.contentFile()));
    EXPECT_EQ(launched[1].parameters,
              QStringLiteral("/i \"%1\" /qb LAUNCHAPPONEXIT=\"1\" ProductLanguage=1031")
                  .arg(m_env.contentFile()));
    // The unpacked content is the installer without its signature, byte for byte.
    EXPECT_EQ(fileBytes(m_env.contentFile()), installer);
    // InstallerParameters quotes the path it is given and reads the language option itself, so the
    // UILanguage written above still applies.
    EXPECT_EQ(InstallerParameters(QStringLiteral("/x.msi")),
              QStringLiteral("/i \"/x.msi\" /qb LAUNCHAPPONEXIT=\"1\" ProductLanguage=1031"));

    // Changed after it was found ready: refused at launch, nothing started.
    QByteArray changed = ReadFileBytes(m_env.finalFile());
    // One bit is flipped 100 bytes from the end of the signed file, so the earlier ready flag
    // alone must no longer make it ready.
    changed[changed.size() - 100] = static_cast<char>(changed[changed.size() - 100] ^ 1);
    test::WriteFileBytes(m_env.finalFile(), changed);
    // The old content copy is removed, so the last check shows that the refused launch did not
    // unpack again.
    QFile::remove(m_env.contentFile());
    EXPECT_FALSE(IsInstallerReady());
    EXPECT_FALSE(LaunchInstaller());
    EXPECT_EQ(m_env.launched().size(), 2u);
    EXPECT_FALSE(QFileInfo::exists(m_env.contentFile()));
}

} // namespace
