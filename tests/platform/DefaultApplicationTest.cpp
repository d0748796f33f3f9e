// Whether the desktop names a program for a kind of file, asked of xdg-mime: a stand-in xdg-mime
// on the PATH answers as a desktop with and without a PDF viewer would.

#include "platform/DefaultApplication.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace plyfold {
namespace {

class DefaultApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        savedPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(dir.path()));
    }
    void TearDown() override { qputenv("PATH", savedPath); }

    // An xdg-mime that runs `body` (a shell script) and records its arguments.
    void FakeXdgMime(const QByteArray& body) {
        QFile script(dir.filePath(QStringLiteral("xdg-mime")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho \"$@\" > \"${0%/*}/asked\"\n" + body + "\n");
        script.close();
        ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    QByteArray Asked() {
        QFile asked(dir.filePath(QStringLiteral("asked")));
        return asked.open(QIODevice::ReadOnly) ? asked.readAll().trimmed() : QByteArray();
    }

    QTemporaryDir dir;
    QByteArray savedPath;
};

TEST_F(DefaultApplicationTest, AViewerIsThereOnlyWhenTheDesktopNamesOne) {
    struct Case {
        const char* script;
        bool has;
    };
    const Case cases[] = {
        {"echo org.example.Viewer.desktop", true},
        {"exit 0", false},                 // no default: an empty answer
        {"echo '   '", false},             // blank is no answer
        {"echo x.desktop; exit 4", false}, // xdg-mime failed
        {"kill -9 $$", false},             // crashed
    };
    for (const Case& c : cases) {
        FakeXdgMime(c.script);
        EXPECT_EQ(HasDefaultApplication(QStringLiteral("application/pdf")), c.has) << c.script;
        EXPECT_EQ(Asked(), QByteArray("query default application/pdf")) << c.script;
    }
    // Without xdg-mime there is no xdg-open either: nothing can open the file.
    QFile::remove(dir.filePath(QStringLiteral("xdg-mime")));
    EXPECT_FALSE(HasDefaultApplication(QStringLiteral("application/pdf")));
}

} // namespace
} // namespace plyfold
