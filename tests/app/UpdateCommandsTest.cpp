// Check for Updates end to end against a loopback server that answers the enciphered query and
// serves a signed installer package with Range support, with the message box, the offer dialog,
// the browser, the installer launcher and the application's quit replaced by recorders. Then the
// help menu's other commands: About and the three links.

#include "app/UpdateCommands.h"

#include "app/CNewProgressDlg.h"
#include "app/CPlyfoldApp.h"
#include "app/CPlyfoldSplash.h"
#include "app/ShellOpen.h"
#include "controls/MessageBox.h"
#include "engine/Registry.h"
#include "engine/VersionInfo.h"
#include "res/CommandIds.h"
#include "res/Links.h"
#include "res/Strings.h"
#include "server/InstallerServerSide.h"
#include "server/LoopbackHttpServer.h"
#include "server/UpdateServerSide.h"
#include "update/CUpdateNotifyDlg.h"
#include "update/InstallerTestSupport.h"
#include "update/UpdateServer.h"
#include "update/UpdateSettings.h"
#include "update/UpdateTestSupport.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace plyfold {
namespace {

using namespace plyfold::test;

// Profile section that the update run writes to and these tests read back: LastNotifiedVersion,
// LastNotifiedPatch and InstallerFile.
const QString kSection = QStringLiteral("AutoUpdate");

// Presses Cancel in the progress dialog as soon as `when` holds while it is up.
class ProgressCanceller {
public:
    // Every 10 ms the timer scans all top-level widgets for a visible progress dialog that is not
    // yet cancelled, and clicks its Cancel button once `m_when` holds. The `!dialog->cancelled`
    // check stops a second click on the same dialog, so `presses` can be expected to equal 1.
    explicit ProgressCanceller(std::function<bool()> when) : m_when(std::move(when)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<CNewProgressDlg*>(widget);
                if (dialog != nullptr && dialog->isVisible() && !dialog->cancelled && m_when()) {
                    dialog->cancelButton()->click();
                    ++presses;
                }
            }
        });
        // The timer fires only while an event loop runs, so all the checks happen inside Run(),
        // while the progress dialog is up.
        m_timer.start(10);
    }
    // Clicks made so far; the tests expect exactly one, proving the dialog was up when the
    // condition held.
    int presses = 0;

private:
    std::function<bool()> m_when;
    // Declared after `m_when`, so it is destroyed first and its lambda cannot call a destroyed
    // `m_when`.
    QTimer m_timer;
};

// Fixture that stands up one loopback server for both the enciphered query and the installer
// download, and points the program at it through two environment variables. It replaces the
// message box, the offer dialog, the URL opener and quit with recorders that append to the vectors
// below. Set `m_accept` before Run() to choose the offer dialog's button.
class UpdateRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The signed package served for download is 200 KiB of installer bytes. Tests compare the
        // final file with this and the content file with the unsigned bytes.
        m_package = m_env.signing.Sign(InstallerBytes(200 * 1024, 3));
        m_query = std::make_unique<UpdateServerSide>(readTestKey("test_private.pem"));
        // Without the private key the server could not read any query, so the test stops here.
        ASSERT_TRUE(m_query->hasKey());
        m_installer = std::make_unique<InstallerServerSide>(m_package);
        // POSTs are update queries; every other request, including Range requests, goes to the
        // installer side.
        m_server = std::make_unique<LoopbackHttpServer>([this](const HttpRequest& request) {
            return request.method == "POST" ? m_query->Handle(request)
                                            : m_installer->Handle(request);
        });
        ASSERT_TRUE(m_server->Start());
        // server() gives host and port; the trailing slash makes the URL the base address.
        qputenv("PLYFOLD_UPDATE_URL", "http://" + m_server->server().toLatin1() + "/");
        qputenv("PLYFOLD_UPDATE_PUBKEY", testKeyPath("test_public.key").toLocal8Bit());
        // Default answer is an empty UpdateInfo, which the "no update" case shows leads to
        // NoUpdate.
        Answer(UpdateInfo());

        // Records each message and answers Ok, so no box ever waits for a user.
        SetMessageBoxAnswerer([this](const MessageBoxRequest& request) {
            m_messages.push_back(request);
            return int(QMessageBox::Ok);
        });
        // Records the headline label's text, then clicks Action or Decline by `m_accept`, which
        // closes the dialog without a user.
        CUpdateNotifyDlg::SetAnswerer([this](CUpdateNotifyDlg& dialog) {
            m_offers.push_back(
                qobject_cast<QLabel*>(dialog.Control(ids::IDC_UPDATE_HEADLINE))->text());
            const int button = m_accept ? ids::IDC_UPDATE_ACTION : ids::IDC_UPDATE_DECLINE;
            qobject_cast<QPushButton*>(dialog.Control(button))->click();
        });
        SetUrlOpener([this](const QUrl& url) {
            m_opened.push_back(url.toString());
            return true;
        });
        // Counts quit requests instead of ending the test process.
        SetQuitRequester([this] { ++m_quits; });
        m_window.show();
    }
    // Every hook is cleared because each one captures `this`. A later test, such as
    // HelpCommandsTest, would otherwise call into a destroyed fixture.
    void TearDown() override {
        m_server->Stop();
        SetMessageBoxAnswerer({});
        CUpdateNotifyDlg::SetAnswerer({});
        SetUrlOpener({});
        SetQuitRequester({});
        qunsetenv("PLYFOLD_UPDATE_URL");
        qunsetenv("PLYFOLD_UPDATE_PUBKEY");
    }

    // Installer address on the same loopback server. NewVersion uses it as actionAddress, so
    // downloads hit `m_installer` and its recorded ranges.
    QString InstallerUrl() const {
        return QStringLiteral("http://") + m_server->server() +
               QString::fromLatin1(m_installer->path());
    }

    // The server's answer to every query.
    void Answer(const UpdateInfo& info) {
        // `info` is captured by value, so a later change to the caller's object does not alter the
        // answer; each call replaces the previous responder.
        m_query->respond = [info](const UpdateRequest&) { return UpdateServerSide::Reply(info); };
    }

    UpdateInfo NewVersion() const {
        UpdateInfo info;
        info.kind = UpdateInfo::NewVersion;
        info.version = {2, 1, 0, 15};
        info.actionAddress = InstallerUrl();
        info.infoAddress = QStringLiteral("http://www.example.test/news");
        info.lines = {QStringLiteral("Faster")};
        return info;
    }

    // Every run is parented to the shown fixture window.
    UpdateRunResult Run() { return RunUpdateCheck(&m_window); }

    InstallerEnvironment m_env;
    QByteArray m_package;
    std::unique_ptr<UpdateServerSide> m_query;
    std::unique_ptr<InstallerServerSide> m_installer;
    std::unique_ptr<LoopbackHttpServer> m_server;
    QWidget m_window;
    bool m_accept = true;
    std::vector<MessageBoxRequest> m_messages;
    std::vector<QString> m_offers;
    std::vector<QString> m_opened;
    int m_quits = 0;
};

// "No updates found" only when the server says so; every failure of the query says that the
// check could not be made, and writes nothing.
TEST_F(UpdateRunTest, FailedQueriesSayTheCheckCouldNotBeMade) {
    // Points the program at a key file holding ProductionUpdatePublicKey, which the fixture
    // server's private key does not match. The server then cannot read the query and refuses it.
    const QTemporaryDir keyDir;
    const QString otherKey = keyDir.filePath(QStringLiteral("other.key"));
    WriteFileBytes(otherKey, ProductionUpdatePublicKey());
    // Shared by two rows, so only the body is wrong while the content type is right.
    const QByteArray replyType = "application/x-tessarine-auto-update-reply";
    const struct {
        const char* name;
        std::function<HttpResponse(const UpdateRequest&)> respond;
        QByteArray url;    // replaces the server's address when not empty
        QByteArray pubkey; // replaces the program's key file when not empty
        UpdateRunResult result;
    } cases[] = {
        {"wrong content type",
         [](const UpdateRequest&) { return UpdateServerSide::Raw("00000000", "text/plain"); },
         {},
         {},
         UpdateRunResult::CheckFailed},
        {"unreadable reply",
         [&](const UpdateRequest&) { return UpdateServerSide::Raw("0200", replyType); },
         {},
         {},
         UpdateRunResult::CheckFailed},
        {"garbage",
         [&](const UpdateRequest&) { return UpdateServerSide::Raw("<html>", replyType); },
         {},
         {},
         UpdateRunResult::CheckFailed},
        {"server down",
         {},
         "http://127.0.0.1:" + QByteArray::number(UnusedLoopbackPort()) + "/",
         {},
         UpdateRunResult::CheckFailed},
        {"server cannot read the query",
         {},
         {},
         QFile::encodeName(otherKey),
         UpdateRunResult::CheckFailed},
        {"no update",
         [](const UpdateRequest&) { return UpdateServerSide::Reply(UpdateInfo()); },
         {},
         {},
         UpdateRunResult::NoUpdate},
    };
    // The fixture's values, restored for each row whose own url or pubkey is empty.
    const QByteArray url = qgetenv("PLYFOLD_UPDATE_URL");
    const QByteArray pubkey = qgetenv("PLYFOLD_UPDATE_PUBKEY");
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        m_messages.clear();
        // Resets to no-update first, so rows without a responder (server down, other key) get a
        // well-formed answer.
        Answer(UpdateInfo());
        if (row.respond) {
            m_query->respond = row.respond;
        }
        qputenv("PLYFOLD_UPDATE_URL", row.url.isEmpty() ? url : row.url);
        qputenv("PLYFOLD_UPDATE_PUBKEY", row.pubkey.isEmpty() ? pubkey : row.pubkey);
        EXPECT_EQ(Run(), row.result);
        // Exactly one message per row, whether the query failed or there was no update.
        ASSERT_EQ(m_messages.size(), 1u);
        if (row.result == UpdateRunResult::NoUpdate) {
            EXPECT_EQ(m_messages[0].text, QStringLiteral("No updates found"));
            EXPECT_EQ(m_messages[0].icon, MessageIcon::Information);
        } else {
            EXPECT_EQ(m_messages[0].text, LoadResString(ids::IDS_UPDATE_CHECK_FAILED));
            EXPECT_EQ(m_messages[0].icon, MessageIcon::Error);
            // A failed check records no last-checked time.
            EXPECT_FALSE(ReadLastChecked(nullptr));
        }
        EXPECT_TRUE(m_offers.empty());
    }
    // Across all six rows only the other-key row is refused. "Server down" never reaches the
    // server, and the other rows' queries were read.
    EXPECT_EQ(m_query->refusals().size(), 1u);
    EXPECT_EQ(m_quits, 0);
}

TEST_F(UpdateRunTest, AcceptedUpdateIsDownloadedAcrossADroppedConnectionVerifiedAndLaunched) {
    Answer(NewVersion());
    // The next installer response is cut after 70000 bytes, which is the size the part file keeps.
    m_installer->DropNextAfter(70000);

    // The first run's download breaks off: nothing is started, the user is told, the partial
    // download stays.
    EXPECT_EQ(Run(), UpdateRunResult::DownloadFailed);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].text, LoadResString(ids::IDS_UPDATE_DOWNLOAD_FAILED));
    EXPECT_EQ(m_messages[0].icon, MessageIcon::Error);
    EXPECT_EQ(m_quits, 0);
    EXPECT_TRUE(m_env.launched().empty());
    EXPECT_EQ(QFileInfo(m_env.partFile()).size(), 70000);
    // The offered version is remembered even though its download failed.
    EXPECT_EQ(GetProfileString(kSection, QStringLiteral("LastNotifiedVersion")),
              QStringLiteral("2.1.0.15"));
    ASSERT_EQ(m_offers.size(), 1u);
    EXPECT_EQ(m_offers[0],
              QStringLiteral("Version 2.1.0.15 of Plyfold is available for download!"));

    // The next run resumes where it stopped, verifies, launches and asks the application to quit.
    m_messages.clear();
    EXPECT_EQ(Run(), UpdateRunResult::Launched);
    // The first request had no Range header; the second resumes at the byte where the first broke
    // off.
    EXPECT_EQ(m_installer->ranges(), (std::vector<QByteArray>{"", "bytes=70000-"}));
    EXPECT_EQ(m_quits, 1);
    const auto launched = m_env.launched();
    ASSERT_EQ(launched.size(), 1u);
    // The launch targets the extracted content file. The final file holds the whole signed
    // package, and the content file holds exactly the unsigned installer bytes.
    EXPECT_EQ(launched[0].parameters,
              QStringLiteral("/i \"%1\" /qb LAUNCHAPPONEXIT=\"1\"").arg(m_env.contentFile()));
    EXPECT_EQ(ReadFileBytes(m_env.finalFile()), m_package);
    EXPECT_EQ(ReadFileBytes(m_env.contentFile()), InstallerBytes(200 * 1024, 3));
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(UpdateRunTest, PendingDownloadIsOfferedWithItsVersionWhenTheServerHasNothingNew) {
    Answer(NewVersion());
    m_installer->DropNextAfter(50000);
    EXPECT_EQ(Run(), UpdateRunResult::DownloadFailed);

    // "No update" now turns into the offer of the pending installer, named by its version.
    Answer(UpdateInfo());
    EXPECT_EQ(Run(), UpdateRunResult::Launched);
    // Two offers: one from the failed first run, one from this run for the pending download.
    ASSERT_EQ(m_offers.size(), 2u);
    EXPECT_EQ(m_offers[1],
              QStringLiteral("Version 2.1.0.15 of Plyfold is available for download!"));
    // The pending download resumes from the 50000 bytes kept by the first run.
    EXPECT_EQ(m_installer->ranges().back(), "bytes=50000-");
    EXPECT_EQ(m_env.launched().size(), 1u);
    EXPECT_EQ(m_quits, 1);
}

// Packages that must never be started: each is deleted, the user is told that it could not be
// verified and that nothing was installed, and the download is forgotten.
TEST_F(UpdateRunTest, PackageThatDoesNotVerifyIsReportedAndNeverLaunched) {
    // Unsigned bytes, re-signed below with other certificates.
    const QByteArray content = InstallerBytes(200 * 1024, 3);
    QByteArray altered = m_package;
    // Flips the lowest bit of the middle byte, so the signature no longer matches.
    altered[altered.size() / 2] = static_cast<char>(altered[altered.size() / 2] ^ 0x01);
    CertificateOptions otherName;
    otherName.commonName = QStringLiteral("Mallory");
    // Chained to the trusted root but with a different common name, for the wrong-signer case; the
    // foreign signer below chains to an untrusted root.
    const TestCertificate mallory = MakeCertificate(otherName, &m_env.signing.root);
    const TestCertificate foreignRoot = MakeRoot(QStringLiteral("Foreign"));
    const TestCertificate foreignSigner = MakeCertificate(CertificateOptions(), &foreignRoot);
    const struct {
        const char* name;
        QByteArray served;
    } cases[] = {
        {"altered", altered},
        {"truncated", m_package.left(m_package.size() - 100)},
        {"wrong signer", SignPackage(content, mallory)},
        {"untrusted root", SignPackage(content, foreignSigner)},
    };
    Answer(NewVersion());
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        m_messages.clear();
        m_installer->SetPackage(row.served, QByteArray("\"") + row.name + "\"");
        EXPECT_EQ(Run(), UpdateRunResult::NotVerified);
        ASSERT_EQ(m_messages.size(), 1u);
        EXPECT_EQ(m_messages[0].text, LoadResString(ids::IDS_UPDATE_NOT_VERIFIED));
        EXPECT_EQ(m_messages[0].icon, MessageIcon::Error);
        // Both the partial and the final file are deleted for each rejected package.
        EXPECT_FALSE(QFileInfo::exists(m_env.partFile()));
        EXPECT_FALSE(QFileInfo::exists(m_env.finalFile()));
    }
    EXPECT_TRUE(m_env.launched().empty());
    EXPECT_EQ(m_quits, 0);

    // With the pending download forgotten, "no update" is just that.
    Answer(UpdateInfo());
    // After the rejections no pending download is left to offer, so this empty answer gives
    // NoUpdate.
    EXPECT_EQ(Run(), UpdateRunResult::NoUpdate);
}

TEST_F(UpdateRunTest, InstallerThatCannotStartLeavesTheApplicationRunning) {
    Answer(NewVersion());
    // The launcher reports failure, yet it is still called once, and no quit is requested.
    m_env.launchAnswer = false;
    EXPECT_EQ(Run(), UpdateRunResult::LaunchFailed);
    EXPECT_EQ(m_env.launched().size(), 1u);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].text, LoadResString(ids::IDS_UPDATE_LAUNCH_FAILED));
    EXPECT_EQ(m_quits, 0);
}

TEST_F(UpdateRunTest, DeclinedOfferIsRememberedAndNothingElseHappens) {
    UpdateInfo patch = NewVersion();
    // With a Patch, declining stores the third version field (7) as LastNotifiedPatch. No download
    // starts and no InstallerFile is saved.
    patch.kind = UpdateInfo::Patch;
    patch.version = {2, 1, 7, 0};
    Answer(patch);
    m_accept = false;
    EXPECT_EQ(Run(), UpdateRunResult::Declined);
    EXPECT_EQ(GetProfileInt(kSection, QStringLiteral("LastNotifiedPatch"), 0), 7);
    EXPECT_TRUE(m_installer->ranges().empty());
    EXPECT_TRUE(GetProfileString(kSection, QStringLiteral("InstallerFile")).isEmpty());
}

TEST_F(UpdateRunTest, PaidUpgradeOpensOnlyAWebPage) {
    // Only http and https addresses with a host are opened. A file URL, a bare path, a script URL
    // and an empty address are refused, and the version is remembered in both cases.
    const struct {
        const char* address;
        UpdateRunResult result;
    } cases[] = {
        {"https://www.example.test/buy?upgrade=2", UpdateRunResult::PurchaseOpened},
        {"http://www.example.test/buy", UpdateRunResult::PurchaseOpened},
        {"file:///usr/bin/xterm", UpdateRunResult::PurchaseRefused},
        {"/usr/bin/xterm", UpdateRunResult::PurchaseRefused},
        {"javascript:alert(1)", UpdateRunResult::PurchaseRefused},
        {"", UpdateRunResult::PurchaseRefused},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.address);
        m_opened.clear();
        UpdateInfo paid = NewVersion();
        paid.kind = UpdateInfo::PaidUpgrade;
        paid.version = {3, 0, 0, 1};
        paid.actionAddress = QString::fromLatin1(row.address);
        Answer(paid);
        EXPECT_EQ(Run(), row.result);
        if (row.result == UpdateRunResult::PurchaseOpened) {
            EXPECT_EQ(m_opened, std::vector<QString>{QString::fromLatin1(row.address)});
        } else {
            EXPECT_TRUE(m_opened.empty());
        }
        EXPECT_EQ(GetProfileString(kSection, QStringLiteral("LastNotifiedVersion")),
                  QStringLiteral("3.0.0.1"));
    }
    // No row of a paid upgrade ever requests the installer.
    EXPECT_TRUE(m_installer->ranges().empty());
    EXPECT_EQ(m_quits, 0);
}

TEST_F(UpdateRunTest, CancellingTheQueryEndsTheRunWithoutAMessage) {
    // The reply is held back 20000 ms, so the query is still in progress when Cancel is clicked.
    // The predicate waits until the server has received the query.
    m_query->respond = [](const UpdateRequest&) {
        HttpResponse response = UpdateServerSide::Reply(UpdateInfo());
        response.stallBeforeMs = 20000;
        return response;
    };
    ProgressCanceller canceller([this] { return !m_query->queries().empty(); });
    // Cancelling during the query ends the run without a message box or an offer.
    EXPECT_EQ(Run(), UpdateRunResult::Cancelled);
    EXPECT_EQ(canceller.presses, 1);
    EXPECT_TRUE(m_messages.empty());
    EXPECT_TRUE(m_offers.empty());
}

TEST_F(UpdateRunTest, CancellingTheDownloadForgetsIt) {
    Answer(NewVersion());
    m_installer->DropNextAfter(60000, 20000);
    // The predicate waits until at least 60000 bytes are on disk, so Cancel lands mid-download.
    ProgressCanceller canceller([this] { return QFileInfo(m_env.partFile()).size() >= 60000; });
    EXPECT_EQ(Run(), UpdateRunResult::DownloadCancelled);
    EXPECT_EQ(canceller.presses, 1);
    // Unlike a dropped connection, a cancel deletes the part file and forgets InstallerFile.
    EXPECT_FALSE(QFileInfo::exists(m_env.partFile()));
    EXPECT_TRUE(GetProfileString(kSection, QStringLiteral("InstallerFile")).isEmpty());
    EXPECT_TRUE(m_env.launched().empty());
    EXPECT_EQ(m_quits, 0);
}

TEST(WebAddressTest, OnlyHttpAndHttpsWithAHost) {
    EXPECT_TRUE(IsWebAddress(QStringLiteral("https://a.test/x")));
    // The scheme match ignores case. Other schemes, a missing host, a missing scheme and a space
    // before the host are all rejected.
    EXPECT_TRUE(IsWebAddress(QStringLiteral("HTTP://a.test")));
    for (const char* bad : {"file:///etc/passwd", "ftp://a.test/x", "https://", "a.test/x",
                            "mailto:x@a.test", "http:// a.test"}) {
        EXPECT_FALSE(IsWebAddress(QString::fromLatin1(bad))) << bad;
    }
}

// Registering the commands adds handlers for all five ids.
TEST(HelpCommandsTest, RegisteredCommandsOpenTheLinksAndTheAboutWindow) {
    CPlyfoldApp app;
    RegisterUpdateCommands(app);
    for (const int id : {ids::ID_CHECK_FOR_UPDATES, ids::ID_APP_ABOUT, ids::ID_ONLINE_HELP,
                         ids::ID_WEBSITE, ids::ID_TRY_TABULON}) {
        EXPECT_TRUE(app.commands().HasHandler(id)) << id;
    }

    std::vector<QString> opened;
    // The opener returns false, yet each link command still reports itself handled.
    SetUrlOpener([&](const QUrl& url) {
        opened.push_back(url.toString());
        return false; // the result is ignored
    });
    EXPECT_TRUE(app.OnCommand(ids::ID_ONLINE_HELP));
    EXPECT_TRUE(app.OnCommand(ids::ID_WEBSITE));
    EXPECT_TRUE(app.OnCommand(ids::ID_TRY_TABULON));
    SetUrlOpener({});
    EXPECT_EQ(opened, (std::vector<QString>{QString::fromLatin1(links::kOnlineHelpUrl),
                                            QString::fromLatin1(links::kMakerHomeUrl),
                                            QString::fromLatin1(links::kOtherProductUrl)}));

    // About: the splash in about mode, modal until dismissed.
    bool sawModalAbout = false;
    // Fires inside the About window's modal loop, checks that it is modal and dismissed by a
    // click, and closes it. Without the close, OnCommand would not return.
    QTimer::singleShot(50, [&] {
        CPlyfoldSplash* splash = CPlyfoldSplash::Current();
        sawModalAbout = splash != nullptr && splash->isModal() && splash->clickToDismiss();
        if (splash != nullptr) {
            splash->Close(false);
        }
    });
    EXPECT_TRUE(app.OnCommand(ids::ID_APP_ABOUT));
    EXPECT_TRUE(sawModalAbout);
    CloseSplash(true);
}

// No window is shown and no responder is set. The query side's default answer yields "No updates
// found", so the check needs no main frame to parent its messages.
TEST(HelpCommandsTest, CheckForUpdatesRunsWithoutAMainFrame) {
    InstallerEnvironment env;
    UpdateServerSide query(readTestKey("test_private.pem"));
    LoopbackHttpServer server([&](const HttpRequest& request) { return query.Handle(request); });
    ASSERT_TRUE(server.Start());
    qputenv("PLYFOLD_UPDATE_URL", "http://" + server.server().toLatin1() + "/");
    qputenv("PLYFOLD_UPDATE_PUBKEY", testKeyPath("test_public.key").toLocal8Bit());
    std::vector<QString> texts;
    SetMessageBoxAnswerer([&](const MessageBoxRequest& request) {
        texts.push_back(request.text);
        return int(QMessageBox::Ok);
    });

    CPlyfoldApp app;
    RegisterUpdateCommands(app);
    EXPECT_TRUE(app.OnCommand(ids::ID_CHECK_FOR_UPDATES));
    EXPECT_EQ(texts, std::vector<QString>{QStringLiteral("No updates found")});
    // Exactly one query reached the server for the single command.
    EXPECT_EQ(query.queries().size(), 1u);

    // Without a fixture TearDown, the hook and environment are reset here so later tests do not
    // see them.
    SetMessageBoxAnswerer({});
    server.Stop();
    qunsetenv("PLYFOLD_UPDATE_URL");
    qunsetenv("PLYFOLD_UPDATE_PUBKEY");
}

} // namespace
} // namespace plyfold
