// Files given to the program: the command line read into absolute paths, the paths added as Add
// File and Add Folder add them, the hand-over of a later start to the running window over a real
// local socket, and the queue that holds files while the window is busy.

#include "app/OpenWith.h"
#include "app/CMainFrame.h"
#include "app/CPlyfoldApp.h"
#include "app/DocumentCommands.h"
#include "controls/CStringDlg.h"
#include "controls/MessageBox.h"
#include "engine/CDoc.h"
#include "engine/DocumentList.h"
#include "engine/PDFInstance.h"
#include "res/Strings.h"
#include "support/TestData.h"

#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <future>
#include <thread>

namespace plyfold {
namespace {

QString pdf(const char* name) {
    return test::pdfPath(QString::fromUtf8(name));
}

QStringList PathsOf(const DocumentList& list) {
    QStringList result;
    for (const auto& doc : list.documents()) {
        result.append(doc->GetPath());
    }
    return result;
}

// ---- The command line --------------------------------------------------------------------------

TEST(OpenWithCommandLine, NamesBecomeAbsolutePathsInTheirOrder) {
    const QString cwd = QStringLiteral("/home/ann/work");
    struct Case {
        QStringList arguments; // after the program's name
        QStringList paths;
    };
    const Case cases[] = {
        {{}, {}},
        // Relative to the starting process's folder, cleaned; absolute names stay.
        {{"b.pdf", "../a.pdf", "/tmp/x/./c.pdf", "sub/"},
         {"/home/ann/work/b.pdf", "/home/ann/a.pdf", "/tmp/x/c.pdf", "/home/ann/work/sub"}},
        // A URL of a local file, as some file managers pass it; spaces and letters escaped.
        {{"file:///tmp/My%20Files/r%C3%A9sum%C3%A9.pdf"}, {"/tmp/My Files/résumé.pdf"}},
        // "--" ends the options: a name beginning with "-" is a file.
        {{"--", "-draft.pdf", "--help"}, {"/home/ann/work/-draft.pdf", "/home/ann/work/--help"}},
        // Names with spaces and no extension are files like any other.
        {{"My Scan", "a.PDF"}, {"/home/ann/work/My Scan", "/home/ann/work/a.PDF"}},
    };
    for (const Case& c : cases) {
        const CommandLine line =
            ParseCommandLine(QStringList{QStringLiteral("plyfold")} + c.arguments, cwd);
        EXPECT_TRUE(line.error.isEmpty()) << c.arguments.join(' ').toStdString();
        EXPECT_FALSE(line.help);
        EXPECT_EQ(line.paths, c.paths) << c.arguments.join(' ').toStdString();
    }
}

TEST(OpenWithCommandLine, HelpVersionAndUnknownOptions) {
    const QString cwd = QStringLiteral("/tmp");
    EXPECT_TRUE(ParseCommandLine({"plyfold", "--help"}, cwd).help);
    EXPECT_TRUE(ParseCommandLine({"plyfold", "-h"}, cwd).help);
    EXPECT_TRUE(ParseCommandLine({"plyfold", "a.pdf", "--version"}, cwd).version);
    const CommandLine wrong = ParseCommandLine({"plyfold", "--frobnicate", "a.pdf"}, cwd);
    EXPECT_FALSE(wrong.error.isEmpty());
    EXPECT_TRUE(wrong.error.contains(QStringLiteral("frobnicate")));
    EXPECT_TRUE(wrong.usage.contains(QStringLiteral("plyfold")));
}

// ---- Adding what the command line names ---------------------------------------------------------

class OpenWithAddTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        SetMessageBoxAnswerer([this](const MessageBoxRequest& request) {
            messages.append(request.text);
            return int(QMessageBox::Ok);
        });
        SetStringDlgAnswerer([this](const StringDlgRequest& request) -> std::optional<QString> {
            messages.append(request.title);
            return QStringLiteral("user1");
        });
    }
    void TearDown() override {
        SetMessageBoxAnswerer({});
        SetStringDlgAnswerer({});
    }

    QTemporaryDir dir;
    PDFInstanceManager manager;
    DocumentList list{nullptr, &manager};
    QStringList messages;
};

TEST_F(OpenWithAddTest, FilesAndFoldersAreAddedInOrderWithAddFilesPromptsAndMessages) {
    const QString folder = dir.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(pdf("boxes.pdf"), folder + QStringLiteral("/b.PDF")));
    ASSERT_TRUE(QFile::copy(pdf("refcard-nf.pdf"), folder + QStringLiteral("/a.pdf")));
    ASSERT_TRUE(QFile::copy(pdf("refcard-nf.pdf"), folder + QStringLiteral("/skip.txt")));
    const QString missing = dir.filePath(QStringLiteral("missing.pdf"));
    // A pipe would block the window if it were opened: refused without reading it.
    const QString pipe = dir.filePath(QStringLiteral("pipe.pdf"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    OnOpenWith(list, {pdf("habibi-rotated.pdf"), missing, folder, pdf("c-r2.pdf"), pipe,
                      pdf("not-a-pdf.pdf"), pdf("refcard-nf.pdf")});

    EXPECT_EQ(PathsOf(list),
              (QStringList{pdf("habibi-rotated.pdf"), folder + "/a.pdf", folder + "/b.PDF",
                           pdf("c-r2.pdf"), pdf("refcard-nf.pdf")}));
    EXPECT_EQ(messages,
              (QStringList{FormatResString(ids::IDS_OPEN_FAILED, {missing}),
                           FormatResString(ids::IDS_ENTER_PASSWORD, {QStringLiteral("c-r2.pdf")}),
                           FormatResString(ids::IDS_OPEN_FAILED, {pipe}),
                           FormatResString(ids::IDS_OPEN_FAILED, {pdf("not-a-pdf.pdf")})}));
}

// ---- The hand-over over a real local socket -----------------------------------------------------

class OpenWithHandOverTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        socketName = dir.filePath(QStringLiteral("plyfold-test.socket"));
    }

    // Runs the hand-over of a later start on its own thread (it blocks, as the starting process
    // does) while this thread's event loop serves the running window's end.
    bool HandOver(const QStringList& paths, int timeoutMs = 5000) {
        auto result = std::async(std::launch::async, [&] {
            return HandOverToRunningWindow(paths, socketName, timeoutMs);
        });
        while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
            QCoreApplication::processEvents();
        }
        return result.get();
    }

    QTemporaryDir dir;
    QString socketName;
};

TEST_F(OpenWithHandOverTest, TheRunningWindowGetsEachStartsFilesInOrder) {
    OpenWithServer server;
    ASSERT_TRUE(server.Listen(socketName));
    QSignalSpy received(&server, &OpenWithServer::filesHandedOver);

    const QStringList first{QStringLiteral("/data/b.pdf"), QStringLiteral("/data/a b/ä.pdf")};
    EXPECT_TRUE(HandOver(first));
    // A start without files is a hand-over too: it only raises the window.
    EXPECT_TRUE(HandOver({}));
    QStringList many;
    for (int i = 0; i < 2000; ++i) {
        many.append(QStringLiteral("/data/folder/file-%1.pdf").arg(i));
    }
    EXPECT_TRUE(HandOver(many));

    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 3; }, 5000));
    EXPECT_EQ(received[0][0].toStringList(), first);
    EXPECT_TRUE(received[1][0].toStringList().isEmpty());
    EXPECT_EQ(received[2][0].toStringList(), many);
}

TEST_F(OpenWithHandOverTest, WithoutARunningWindowTheStartGoesOnAlone) {
    // Nobody listens: the start is told at once and opens its own window.
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(HandOver({QStringLiteral("/data/a.pdf")}));
    EXPECT_LT(clock.elapsed(), 2000);

    // A socket file left by a window that crashed: nobody answers on it, and the next window
    // takes the name over.
    const int crashed = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(crashed, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(socketName);
    ASSERT_LT(std::size_t(encoded.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, encoded.constData(), std::size_t(encoded.size()));
    ASSERT_EQ(::bind(crashed, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(crashed);
    ASSERT_TRUE(QFileInfo::exists(socketName));
    EXPECT_FALSE(HandOver({QStringLiteral("/data/a.pdf")}));
    OpenWithServer server;
    ASSERT_TRUE(server.Listen(socketName));
    QSignalSpy received(&server, &OpenWithServer::filesHandedOver);
    EXPECT_TRUE(HandOver({QStringLiteral("/data/a.pdf")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 1; }, 5000));
    // The socket is this user's only.
    EXPECT_EQ(QFileInfo(socketName).permissions() &
                  (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
}

TEST_F(OpenWithHandOverTest, MessagesThatAreNotAHandOverAreDroppedUnanswered) {
    OpenWithServer server;
    ASSERT_TRUE(server.Listen(socketName));
    QSignalSpy received(&server, &OpenWithServer::filesHandedOver);
    const auto message = [](quint32 tag, quint32 count, const QStringList& paths) {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << tag << quint32(1) << count;
        for (const QString& path : paths) {
            out << path;
        }
        return bytes;
    };
    const QByteArray cases[] = {
        QByteArray("GET / HTTP/1.1\r\n\r\n"),
        message(0x12345678, 1, {QStringLiteral("/a.pdf")}),
        // A stated number of paths far beyond any hand-over.
        message(0x504C5946, 0xFFFFFFF0, {QStringLiteral("/a.pdf")}),
        // Relative paths: the starting process makes every path absolute.
        message(0x504C5946, 1, {QStringLiteral("a.pdf")}),
    };
    for (const QByteArray& bytes : cases) {
        auto answer = std::async(std::launch::async, [&] {
            QLocalSocket socket;
            socket.connectToServer(socketName);
            if (!socket.waitForConnected(3000)) {
                return QByteArray("not connected");
            }
            socket.write(bytes);
            socket.waitForBytesWritten(3000);
            socket.waitForReadyRead(1000);
            return socket.readAll();
        });
        while (answer.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
            QCoreApplication::processEvents();
        }
        EXPECT_TRUE(answer.get().isEmpty()) << bytes.left(16).toHex().toStdString();
    }
    QTest::qWait(50);
    EXPECT_EQ(received.size(), 0);
    // The server still serves a real hand-over afterwards.
    EXPECT_TRUE(HandOver({QStringLiteral("/data/a.pdf")}));
}

// ---- The queue ---------------------------------------------------------------------------------

TEST(OpenWithQueue, FilesWaitWhileTheWindowIsBusyAndComeInOrder) {
    bool busy = true;
    QList<QStringList> added;
    OpenWithQueue queue([&] { return busy; },
                        [&](const QStringList& paths) { added.append(paths); });
    queue.Enqueue({QStringLiteral("/a.pdf")});
    queue.Enqueue({QStringLiteral("/b.pdf"), QStringLiteral("/c.pdf")});
    EXPECT_TRUE(added.isEmpty()); // never inside Enqueue
    QTest::qWait(500);
    EXPECT_TRUE(added.isEmpty()); // a dialog is open
    busy = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !added.isEmpty(); }, 2000));
    EXPECT_EQ(added, (QList<QStringList>{{"/a.pdf", "/b.pdf", "/c.pdf"}}));
    EXPECT_TRUE(queue.empty());
}

// ---- The running program ------------------------------------------------------------------------

TEST(OpenWithApp, AHandOverRaisesTheWindowAndAddsTheFilesAfterThoseItHolds) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString socketName = dir.filePath(QStringLiteral("app.socket"));
    CPlyfoldApp app;
    ASSERT_TRUE(app.InitInstance());
    ASSERT_TRUE(app.AcceptHandOvers(socketName));
    app.OpenFiles({pdf("refcard-nf.pdf")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.documents()->size() == 1; }, 10000));

    app.mainFrame()->showMinimized();
    auto handedOver = std::async(std::launch::async, [&] {
        return HandOverToRunningWindow({pdf("boxes.pdf"), pdf("habibi-rotated.pdf")}, socketName);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.documents()->size() == 3; }, 10000));
    EXPECT_TRUE(handedOver.get());
    EXPECT_EQ(PathsOf(*app.documents()),
              (QStringList{pdf("refcard-nf.pdf"), pdf("boxes.pdf"), pdf("habibi-rotated.pdf")}));
    EXPECT_FALSE(app.mainFrame()->isMinimized());
    app.ExitInstance();
    // Once the program has ended, a later start finds nobody and opens its own window.
    EXPECT_FALSE(HandOverToRunningWindow({}, socketName, 1000));
}

} // namespace
} // namespace plyfold
