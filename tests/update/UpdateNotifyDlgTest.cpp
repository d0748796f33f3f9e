// The update offer dialog: its placeholders, the bullet lines, the texts of a paid upgrade, the
// link, and the results of its buttons.

#include "update/CUpdateNotifyDlg.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QLabel>
#include <QObject>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace plyfold {
namespace {

// Drives the update offer dialog without a user. Each test builds an offer, opens CUpdateNotifyDlg
// through DoModal, and checks captions, news slots, the link and the result from inside the run,
// through an answerer that RunWith installs. The answerer is a static hook of the dialog class, so
// RunWith clears it after each run to keep later dialogs unaffected. The last test sets no
// answerer and drives a real modal loop from a timer instead. UrlRecorder takes over the desktop
// URL handlers, so an opened link is recorded rather than sent to a browser.
UpdateInfo Offer(std::int32_t kind, ModuleVersion version, QStringList lines,
                 QString infoAddress = QStringLiteral("https://updates.example.test/news")) {
    UpdateInfo info;
    info.kind = kind;
    info.version = version;
    info.actionAddress = QStringLiteral("https://updates.example.test/setup.msi");
    info.infoAddress = std::move(infoAddress);
    info.lines = std::move(lines);
    return info;
}

// Returns a label's or button's text, and for anything else a marker naming the id, so a wrong or
// missing control fails the comparison with a readable value.
QString TextOf(CUpdateNotifyDlg& dialog, int id) {
    QWidget* w = dialog.Control(id);
    if (auto* label = qobject_cast<QLabel*>(w)) {
        return label->text();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        return button->text();
    }
    return QStringLiteral("<no control %1>").arg(id);
}

bool Shown(CUpdateNotifyDlg& dialog, int id) {
    return !dialog.Control(id)->isHidden();
}

// Runs the dialog with an answerer that looks at it and then does what `act` says.
int RunWith(CUpdateNotifyDlg& dialog, const std::function<void(CUpdateNotifyDlg&)>& act) {
    // The dialog calls the answerer during DoModal. Because it is stored statically, it is reset
    // to empty right after the run.
    CUpdateNotifyDlg::SetAnswerer(act);
    const int result = dialog.DoModal();
    CUpdateNotifyDlg::SetAnswerer({});
    return result;
}

TEST(CUpdateNotifyDlg, FillsThePlaceholdersOfCaptionHeadlineAndButtons) {
    struct Case {
        std::int32_t kind;
        const char* action;
        const char* decline;
    };
    // Patch and new-version offers share the download texts. A paid upgrade turns the buttons into
    // purchase and close. Kind 7 matches no known kind.
    const Case cases[] = {
        {UpdateInfo::Patch, "&Download", "Ignore"},
        {UpdateInfo::NewVersion, "&Download", "Ignore"},
        {UpdateInfo::PaidUpgrade, "&Purchase Update", "Close"},
        {7, "&Download", "Ignore"}, // an unknown kind counts as a new version
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const UpdateInfo info = Offer(c.kind, {2, 1, 0, 15}, {QStringLiteral("Faster merging")});
        CUpdateNotifyDlg dialog(info, QStringLiteral("Plyfold"), nullptr);
        RunWith(dialog, [&](CUpdateNotifyDlg& d) {
            // For every kind, the caption carries the product name and the headline carries the
            // dotted version.
            EXPECT_EQ(d.windowTitle(), QStringLiteral("A New Plyfold Update is Available"));
            EXPECT_EQ(TextOf(d, ids::IDC_UPDATE_HEADLINE),
                      QStringLiteral("Version 2.1.0.15 of Plyfold is available for download!"));
            EXPECT_EQ(TextOf(d, ids::IDC_UPDATE_ACTION), QString::fromUtf8(c.action));
            EXPECT_EQ(TextOf(d, ids::IDC_UPDATE_DECLINE), QString::fromUtf8(c.decline));
            EXPECT_EQ(TextOf(d, ids::IDC_UPDATE_MORE_INFO), QStringLiteral("&More Information..."));
            auto* action = qobject_cast<QPushButton*>(d.Control(ids::IDC_UPDATE_ACTION));
            ASSERT_NE(action, nullptr);
            // The action button is the default one, which is why Enter accepts in the button test
            // below.
            EXPECT_TRUE(action->isDefault());
        });
    }
}

TEST(CUpdateNotifyDlg, NewsLinesFillTheirSlotsAndEmptyOnesHideTheirBullet) {
    const QString a = QStringLiteral("First news");
    const QString b = QStringLiteral("Second news");
    const QString c = QStringLiteral("Third news, long enough to need a second line in its box");
    struct Case {
        const char* name;
        QStringList lines;
        std::vector<QString> shown; // empty: slot and bullet hidden
    };
    // There are three fixed slots: a missing or empty line hides both its slot and its bullet,
    // lines past the third are dropped, and markup must stay literal text.
    const Case cases[] = {
        {"no lines", {}, {QString(), QString(), QString()}},
        {"one line", {a}, {a, QString(), QString()}},
        {"three lines", {a, b, c}, {a, b, c}},
        {"the second empty", {a, QString(), c}, {a, QString(), c}},
        {"more than three", {a, b, c, QStringLiteral("fourth")}, {a, b, c}},
        {"markup shown as text",
         {QStringLiteral("<b>bold</b> & more")},
         {QStringLiteral("<b>bold</b> & more"), QString(), QString()}},
    };
    const int lineIds[] = {ids::IDC_UPDATE_LINE1, ids::IDC_UPDATE_LINE2, ids::IDC_UPDATE_LINE3};
    const int bulletIds[] = {ids::IDC_UPDATE_BULLET1, ids::IDC_UPDATE_BULLET2,
                             ids::IDC_UPDATE_BULLET3};
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        const UpdateInfo info = Offer(UpdateInfo::NewVersion, {3, 0, 0, 1}, tc.lines);
        CUpdateNotifyDlg dialog(info, QStringLiteral("Plyfold"), nullptr);
        RunWith(dialog, [&](CUpdateNotifyDlg& d) {
            for (int slot = 0; slot < 3; ++slot) {
                SCOPED_TRACE(slot);
                // shown has three entries in every row, so indexing by slot 0..2 stays in range.
                const bool expectShown = !tc.shown[static_cast<size_t>(slot)].isEmpty();
                EXPECT_EQ(Shown(d, lineIds[slot]), expectShown);
                EXPECT_EQ(Shown(d, bulletIds[slot]), expectShown);
                if (expectShown) {
                    EXPECT_EQ(TextOf(d, lineIds[slot]), tc.shown[static_cast<size_t>(slot)]);
                    // Plain text format is what keeps the markup row from showing as bold.
                    EXPECT_EQ(qobject_cast<QLabel*>(d.Control(lineIds[slot]))->textFormat(),
                              Qt::PlainText);
                }
            }
        });
    }
}

// An override offer (a pending download) names the version being downloaded, and never
// "version 0.0.0.0" when none is known.
TEST(CUpdateNotifyDlg, OverrideOfferNamesItsVersionOrNoneAndShowsNoLinesAndNoLink) {
    const struct {
        ModuleVersion version;
        const char* headline;
    } cases[] = {
        {{2, 1, 0, 15}, "Version 2.1.0.15 of Plyfold is available for download!"},
        {{}, "An update of Plyfold is available for download!"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.headline);
        UpdateInfo info;
        // Only override and version are set; kind, lines and info address keep their defaults. A
        // default version must give the headline without a number rather than zeros.
        info.override = true;
        info.version = row.version;
        CUpdateNotifyDlg dialog(info, QStringLiteral("Plyfold"), nullptr);
        RunWith(dialog, [&](CUpdateNotifyDlg& d) {
            EXPECT_EQ(TextOf(d, ids::IDC_UPDATE_HEADLINE), QString::fromLatin1(row.headline));
            EXPECT_FALSE(Shown(d, ids::IDC_UPDATE_LINE1));
            EXPECT_FALSE(Shown(d, ids::IDC_UPDATE_BULLET3));
            EXPECT_TRUE(d.linkTarget().isEmpty());
            EXPECT_EQ(TextOf(d, ids::IDC_UPDATE_ACTION), QStringLiteral("&Download"));
        });
    }
}

// Records the addresses the dialog asks the browser to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Registers this object's open slot for the three schemes, so QDesktopServices::openUrl hands
    // those addresses here. The slot is looked up by the name given as a string, so renaming open
    // breaks the capture.
    UrlRecorder() {
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open");
    }
    // Unregisters the schemes, so later tests cannot call into a destroyed recorder.
    ~UrlRecorder() override {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    }
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.push_back(url); }
};

TEST(CUpdateNotifyDlg, TheLinkOpensWebPagesOnlyAndLeavesTheDialogOpen) {
    UrlRecorder recorder;
    struct Case {
        QString target;
        bool opens;
    };
    // Only http and https targets open; an empty target, a file address and a bare path open
    // nothing.
    const Case cases[] = {
        {QStringLiteral("https://updates.example.test/news"), true},
        {QStringLiteral("http://updates.example.test/news?v=2"), true},
        {QString(), false},
        {QStringLiteral("file:///etc/passwd"), false},
        {QStringLiteral("/usr/bin/xterm"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        recorder.opened.clear();
        const UpdateInfo info = Offer(UpdateInfo::NewVersion, {1, 2, 3, 4}, {}, c.target);
        CUpdateNotifyDlg dialog(info, QStringLiteral("Plyfold"), nullptr);
        bool stillOpen = false;
        const int result = RunWith(dialog, [&](CUpdateNotifyDlg& d) {
            EXPECT_EQ(d.linkTarget(), c.target);
            d.show();
            QTest::mouseClick(d.Control(ids::IDC_UPDATE_MORE_INFO), Qt::LeftButton);
            // The click must not end the dialog: it stays visible, and result() is still 0, the
            // value before any done call.
            stillOpen = d.isVisible() && d.result() == 0;
            // Hiding it and returning without pressing a button lets the run end as declined.
            d.hide();
        });
        EXPECT_TRUE(stillOpen);
        EXPECT_EQ(result, CUpdateNotifyDlg::kDeclined) << "left open: declined";
        if (c.opens) {
            ASSERT_EQ(recorder.opened.size(), 1);
            EXPECT_EQ(recorder.opened.front(), QUrl(c.target));
        } else {
            EXPECT_TRUE(recorder.opened.isEmpty());
        }
    }
}

TEST(CUpdateNotifyDlg, ActionAcceptsAndEverythingElseDeclines) {
    struct Case {
        const char* name;
        std::function<void(CUpdateNotifyDlg&)> act;
        int expected;
    };
    // Only the action button and Enter give 1. The decline button, Escape, closing the window and
    // an answerer that does nothing all give 2.
    const Case cases[] = {
        {"action button",
         [](CUpdateNotifyDlg& d) {
             QTest::mouseClick(d.Control(ids::IDC_UPDATE_ACTION), Qt::LeftButton);
         },
         1},
        {"Enter presses the default action",
         [](CUpdateNotifyDlg& d) { QTest::keyClick(&d, Qt::Key_Return); }, 1},
        {"decline button",
         [](CUpdateNotifyDlg& d) {
             QTest::mouseClick(d.Control(ids::IDC_UPDATE_DECLINE), Qt::LeftButton);
         },
         2},
        {"Escape", [](CUpdateNotifyDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }, 2},
        {"closing the window", [](CUpdateNotifyDlg& d) { d.close(); }, 2},
        {"left open", [](CUpdateNotifyDlg&) {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UpdateInfo info = Offer(UpdateInfo::PaidUpgrade, {2, 0, 0, 0}, {});
        CUpdateNotifyDlg dialog(info, QStringLiteral("Plyfold"), nullptr);
        const int result = RunWith(dialog, [&](CUpdateNotifyDlg& d) {
            d.show();
            // The window must be exposed before keys and clicks are sent, or they may not reach
            // it.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
            c.act(d);
        });
        EXPECT_EQ(result, c.expected);
    }
}

// No answerer is set, so DoModal runs a real modal loop. The zero-delay timer fires once that loop
// is running and ends it with a click.
TEST(CUpdateNotifyDlg, RealModalRunEndsWithTheActionButton) {
    const UpdateInfo info =
        Offer(UpdateInfo::NewVersion, {2, 1, 0, 15},
              {QStringLiteral("Pages can be merged from encrypted files"), QString(),
               QStringLiteral("A faster thumbnail view for long documents, with a second line "
                              "of text to show how the third slot wraps")});
    CUpdateNotifyDlg dialog(info, QStringLiteral("Plyfold"), nullptr);
    QTimer::singleShot(0, &dialog, [&] {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // Every control lies inside the dialog, the buttons on one row at the bottom.
        for (QWidget* w : dialog.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            EXPECT_TRUE(dialog.rect().contains(w->geometry())) << w->objectName().toStdString();
        }
        EXPECT_EQ(dialog.Control(ids::IDC_UPDATE_ACTION)->y(),
                  dialog.Control(ids::IDC_UPDATE_DECLINE)->y());
        // A picture of the dialog is saved only when PLYFOLD_SCREENSHOT_DIR is set; otherwise
        // nothing is written.
        if (!qEnvironmentVariableIsEmpty("PLYFOLD_SCREENSHOT_DIR")) {
            dialog.grab().save(qEnvironmentVariable("PLYFOLD_SCREENSHOT_DIR") +
                               QStringLiteral("/update-notify.png"));
        }
        QTest::mouseClick(dialog.Control(ids::IDC_UPDATE_ACTION), Qt::LeftButton);
    });
    EXPECT_EQ(dialog.DoModal(), CUpdateNotifyDlg::kAccepted);
}

} // namespace
} // namespace plyfold

#include "UpdateNotifyDlgTest.moc"
