/*
 * Tests the command bar CCommandsWnd inside a FakeFrame, which records the commands and
 * notification codes it receives. The tests cover which buttons and the zoom group stay visible at
 * each width and where every control is placed. They also check captions and two-part tooltips,
 * posted command ids, tab order and focus fallback, the help menu through a replaceable menu
 * runner, the zoom slider applying on release, and the logo link. Two more tests check the real
 * CMainFrame: accessible names, and screenshots compared by pixel colours. The fixture saves and
 * restores the global thumbnailSize, because the slider tests change it.
 */
#include "FakeWindows.h"

#include "app/CCommandsWnd.h"
#include "app/CMainFrame.h"
#include "app/CMainView.h"
#include "app/ShellOpen.h"
#include "controls/CPictureStatic.h"
#include "engine/DocumentList.h"
#include "engine/PDFInstance.h"
#include "engine/ProcessGlobals.h"
#include "res/CommandIds.h"
#include "res/Links.h"
#include "support/TestData.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMouseEvent>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTest>
#include <gtest/gtest.h>

using namespace plyfold;
using namespace plyfold::test;

namespace {

// The frame and bar height; vertical centring expectations and the screenshot's shading rows are
// derived from it.
constexpr int kBarHeight = 72;

// A command bar inside a stand-in main frame, at a chosen width.
class CommandBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        // thumbnailSize is set to 100 so the slider starts at value 10: the tests expect
        // thumbnailSize to equal the slider value times 10.
        savedThumbnailSize = thumbnailSize;
        thumbnailSize = 100;
        frame = std::make_unique<FakeFrame>();
        // The bar has the frame as its Qt parent, so frame.reset in TearDown destroys it as well;
        // bar is never deleted separately.
        bar = new CCommandsWnd(frame.get());
        frame->resize(1200, kBarHeight);
        bar->resize(1200, kBarHeight);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    }
    void TearDown() override {
        frame.reset();
        thumbnailSize = savedThumbnailSize;
    }

    void SetWidth(int cx) {
        frame->resize(cx, kBarHeight);
        // The bar is resized directly as well as the frame, so its width is exactly cx.
        bar->resize(cx, kBarHeight);
    }

    // The first x a command control may take: 6 pixels past the logo's right edge.
    int leftLimit() const { return bar->logo().width() + 6; }
    int width(CCommandButton* b) const { return b->sizeHint().width(); }
    // The whole zoom group: both pictures, the slider, and two 3-pixel gaps.
    int groupWidth() const {
        return bar->smallPicture()->width() + bar->zoomSlider()->width() +
               bar->largePicture()->width() + 2 * 3;
    }

    // "F", "D", "C", "S" for the visible buttons, "Z" for the zoom group.
    QString Visible() const {
        QString shown;
        const char letters[] = "FDCS";
        for (std::size_t i = 0; i < 4; ++i) {
            if (!bar->commandButtons()[i]->isHidden()) {
                shown += QLatin1Char(letters[i]);
            }
        }
        // The three zoom controls are shown or hidden together, and every call checks this before
        // reporting "Z".
        const bool zoom = !bar->zoomSlider()->isHidden();
        EXPECT_EQ(zoom, !bar->smallPicture()->isHidden());
        EXPECT_EQ(zoom, !bar->largePicture()->isHidden());
        if (zoom) {
            shown += QLatin1Char('Z');
        }
        return shown;
    }

    int savedThumbnailSize = 100;
    std::unique_ptr<FakeFrame> frame;
    CCommandsWnd* bar = nullptr;
};

TEST_F(CommandBarTest, HidesAndBringsBackControlsAsTheWidthChanges) {
    CCommandButton* const f = bar->addFileButton();
    CCommandButton* const d = bar->addFolderButton();
    CCommandButton* const c = bar->clearAllButton();
    CCommandButton* const s = bar->saveMergedButton();
    const int L = leftLimit();
    // Widths at the edges of each rule: Save Merged's left edge meeting the left limit, a button's
    // right edge meeting the right limit (cx - 223), the zoom group's free space W + 6.
    const int saveEdge = L + 220 - (220 - width(s)) / 2;
    // Add File alone stays visible while its right edge, L + width, is no more than cx - 223; with
    // width 100 that means cx of at least L + 323.
    const int fileEdge = L + width(f) + 223;
    const int folderEdge = L + width(f) + 3 + width(d) + 223;
    const int clearEdge = L + width(f) + 3 + width(d) + 3 + width(c) + 223;
    // Without Add Folder, Clear All moves up next to Add File (a hidden button takes no room but
    // its gap) and stays as long as it fits there.
    const int clearAloneEdge = L + width(f) + 3 + 3 + width(c) + 223;
    // If this failed, the cases below would not be in falling width order, and the "FCS" rows
    // would test nothing.
    ASSERT_LT(clearAloneEdge, folderEdge) << "Clear All is narrower than Add Folder";
    // The zoom group needs its own width, plus the 6 pixels of free space, after Clear All's right
    // edge and a gap.
    const int zoomEdge = clearEdge + 3 + groupWidth() + 6;
    struct Case {
        int cx;
        const char* visible;
    };
    // Each threshold is tried at its edge and one pixel below it, from wide to narrow. Controls
    // drop in this order: zoom, Clear All, Add Folder (letting Clear All return), Clear All again,
    // Add File, Save Merged.
    const Case cases[] = {
        {1600, "FDCSZ"},
        {zoomEdge, "FDCSZ"},
        {zoomEdge - 1, "FDCS"},
        {clearEdge, "FDCS"},
        {clearEdge - 1, "FDS"},
        {folderEdge, "FDS"},
        {folderEdge - 1, "FCS"},
        {clearAloneEdge, "FCS"},
        {clearAloneEdge - 1, "FS"},
        {fileEdge, "FS"},
        {fileEdge - 1, "S"},
        {saveEdge, "S"},
        {saveEdge - 1, ""},
        {250, ""},
        {1600, "FDCSZ"}, // widening again brings everything back
    };
    for (const Case& k : cases) {
        SetWidth(k.cx);
        EXPECT_EQ(Visible(), QString::fromLatin1(k.visible)) << "width " << k.cx;
        // A hidden button offers no tooltip; a visible one has its own.
        for (CCommandButton* b : bar->commandButtons()) {
            // A tooltip is offered exactly when its button is visible.
            EXPECT_EQ(b->isHidden(), b->tipText().isEmpty()) << k.cx;
        }
    }
}

TEST_F(CommandBarTest, PlacesControlsWithoutOverlapInsideTheirLimits) {
    // Widths from 300 to 1500 in steps of 7 cover every visibility state of the first test without
    // listing the thresholds.
    for (int cx = 300; cx <= 1500; cx += 7) {
        SetWidth(cx);
        const QRect logo = bar->logoRect();
        // The logo has a fixed size and is centred vertically: (72 - 56) / 2 = 8.
        EXPECT_EQ(logo, QRect(3, (kBarHeight - 56) / 2, 198, 56));
        EXPECT_EQ(bar->helpButton()->geometry().topRight(), QPoint(cx - 1, 0));

        std::vector<QWidget*> shown;
        for (CCommandButton* b : bar->commandButtons()) {
            if (!b->isHidden()) {
                shown.push_back(b);
                // Buttons round the centring as (72 - h) / 2, while the zoom controls use 36 - h /
                // 2; for h = 25 these give 23 and 24, so each formula is checked against its own
                // controls.
                EXPECT_EQ(b->y(), (kBarHeight - b->height()) / 2);
            }
        }
        for (QWidget* w :
             {static_cast<QWidget*>(bar->smallPicture()), static_cast<QWidget*>(bar->zoomSlider()),
              static_cast<QWidget*>(bar->largePicture())}) {
            if (!w->isHidden()) {
                shown.push_back(w);
                EXPECT_EQ(w->y(), kBarHeight / 2 - w->height() / 2);
            }
        }
        // Every visible control must lie between the left limit and the bar's last pixel column
        // and overlap none of the others.
        for (QWidget* w : shown) {
            EXPECT_GE(w->x(), leftLimit()) << cx;
            EXPECT_LE(w->geometry().right(), cx - 1) << cx;
            for (QWidget* other : shown) {
                if (other != w) {
                    EXPECT_FALSE(w->geometry().intersects(other->geometry()))
                        << cx << " " << w->objectName().toStdString() << " / "
                        << other->objectName().toStdString();
                }
            }
        }
        CCommandButton* save = bar->saveMergedButton();
        if (!save->isHidden()) {
            // Example: at cx 1000 with a 120-wide button, x is 780 + 50 = 830.
            EXPECT_EQ(save->x(), cx - 220 + (220 - save->width()) / 2);
        }
        if (!bar->zoomSlider()->isHidden()) {
            // The group is centred between the last visible left button and the right limit.
            EXPECT_EQ(bar->zoomSlider()->size(), QSize(100, 24));
            EXPECT_EQ(bar->zoomSlider()->x(), bar->smallPicture()->geometry().right() + 1 + 3);
            EXPECT_EQ(bar->largePicture()->x(), bar->zoomSlider()->geometry().right() + 1 + 3);
        }
    }
}

TEST_F(CommandBarTest, ButtonsCarryCaptionsPicturesAndTwoPartTooltips) {
    struct Case {
        CCommandButton* button;
        int command;
        const char* caption;
        const char* tip;
    };
    const Case cases[] = {
        {bar->addFileButton(), ids::ID_ADD_FILE, "Add File",
         "Add File (Ctrl+O)\nAdd a file to merge"},
        {bar->addFolderButton(), ids::ID_ADD_FOLDER, "Add Folder",
         "Add Folder (ctrl+f)\nAdd contents of folder to merge"},
        {bar->clearAllButton(), ids::ID_EDIT_CLEAR, "Clear All",
         "Clear All (ctrl+x)\nRemove all files from merge"},
        {bar->saveMergedButton(), ids::ID_FILE_SAVE, "Save Merged",
         "Save Merged (ctrl+s)\nCreate merged file and save"},
    };
    for (const Case& c : cases) {
        // Each button carries its command id, caption and 32-pixel picture. tipText is the plain
        // two-line text, while the shown tooltip is built from it with the first line in bold.
        EXPECT_EQ(c.button->commandId(), c.command);
        EXPECT_EQ(c.button->text(), c.caption);
        EXPECT_EQ(c.button->picture().size(), QSize(32, 32));
        EXPECT_EQ(c.button->tipText(), c.tip);
        // The first line before the newline is the title; everything after the first newline is
        // the description.
        const QString title = QString::fromUtf8(c.tip).section('\n', 0, 0);
        const QString description = QString::fromUtf8(c.tip).section('\n', 1);
        EXPECT_TRUE(c.button->toolTip().contains("<b>" + title + "</b>")) << c.caption;
        EXPECT_TRUE(c.button->toolTip().contains(description)) << c.caption;
        EXPECT_EQ(c.button->font().family(), "Arial");
        EXPECT_TRUE(c.button->font().bold());
        EXPECT_EQ(c.button->font().pointSize(), 11);
    }
    EXPECT_EQ(bar->helpButton()->commandId(), ids::ID_HELP);
    EXPECT_TRUE(bar->helpButton()->text().isEmpty());
    // The help button shows only its 16-pixel picture, with no caption and no tooltip.
    EXPECT_TRUE(bar->helpButton()->toolTip().isEmpty());
    EXPECT_EQ(bar->helpButton()->picture().size(), QSize(16, 16));
    EXPECT_EQ(bar->smallPicture()->PictureSize(), QSize(16, 16));
    EXPECT_EQ(bar->largePicture()->PictureSize(), QSize(24, 24));
    // Markup in a tooltip text is shown as text.
    EXPECT_TRUE(TwoPartToolTip("a<b\nc&d").contains("a&lt;b"));
    EXPECT_TRUE(TwoPartToolTip("a<b\nc&d").contains("c&amp;d"));
}

TEST_F(CommandBarTest, ButtonsPostTheirCommandIdsToTheTopLevelWindow) {
    for (CCommandButton* b : bar->commandButtons()) {
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Clicks post their commands, so nothing has arrived before the event loop runs; afterwards
    // the ids arrive in click order.
    EXPECT_TRUE(frame->commands.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->commands, (QList<int>{ids::ID_ADD_FILE, ids::ID_ADD_FOLDER, ids::ID_EDIT_CLEAR,
                                           ids::ID_FILE_SAVE}));
    // Space on a focused button clicks it too.
    frame->commands.clear();
    bar->clearAllButton()->setFocus();
    QTest::keyClick(bar->clearAllButton(), Qt::Key_Space);
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->commands, (QList<int>{ids::ID_EDIT_CLEAR}));
}

// Tab visits the bar's controls as they are read, left to right, the help button last; with no
// document left to take it, the focus comes to the first control that shows.
TEST_F(CommandBarTest, TabVisitsTheControlsLeftToRightAndTheFocusFallsBackToTheFirst) {
    const QList<QWidget*> order{bar->addFileButton(),    bar->addFolderButton(),
                                bar->clearAllButton(),   bar->zoomSlider(),
                                bar->saveMergedButton(), bar->helpButton()};
    for (qsizetype i = 1; i < order.size(); ++i) {
        // Widgets with Qt::NoFocus, such as the pictures, are skipped while walking the chain, so
        // only controls that can take focus are compared.
        QWidget* next = order[i - 1]->nextInFocusChain();
        while (next != nullptr && next->focusPolicy() == Qt::NoFocus) {
            next = next->nextInFocusChain();
        }
        EXPECT_EQ(next, order[i]) << i;
    }
    bar->FocusFirstCommand();
    EXPECT_EQ(bar->focusWidget(), bar->addFileButton());
    // At width 250 every command is hidden (see the first test), so the fallback goes to the help
    // button.
    SetWidth(250); // too narrow for any command: the help button is left
    bar->FocusFirstCommand();
    EXPECT_EQ(bar->focusWidget(), bar->helpButton());
}

TEST_F(CommandBarTest, HelpButtonDropsMenu325AndForwardsTheChoice) {
    struct Item {
        int command;
        const char* text; // null: separator
    };
    const Item expected[] = {
        {ids::ID_ONLINE_HELP, "Plyfold Online &Help..."},
        {ids::ID_WEBSITE, links::kMakerHost},
        {ids::ID_TRY_TABULON, "Try &Tabulon"},
        {0, nullptr},
        {ids::ID_CHECK_FOR_UPDATES, "Check for &Updates"},
        {0, nullptr},
        {ids::ID_APP_ABOUT, "About &Plyfold..."},
    };
    const QList<QAction*> actions = bar->helpMenu()->actions();
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(std::size(expected)));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        if (expected[i].text == nullptr) {
            EXPECT_TRUE(actions[i]->isSeparator()) << i;
            continue;
        }
        EXPECT_EQ(actions[i]->data().toInt(), expected[i].command) << i;
        EXPECT_EQ(actions[i]->text(), expected[i].text) << i;
    }

    struct Case {
        int choose; // 0: the menu is dismissed
        QList<int> posted;
    };
    const Case cases[] = {{ids::ID_CHECK_FOR_UPDATES, {ids::ID_CHECK_FOR_UPDATES}},
                          {ids::ID_APP_ABOUT, {ids::ID_APP_ABOUT}},
                          {0, {}}};
    for (const Case& c : cases) {
        QPoint openedAt;
        // The runner takes the place of showing the menu: it records where the menu would open and
        // returns the chosen action, or null to act like a dismissed menu.
        bar->SetMenuRunner([&](QMenu& menu, const QPoint& pos) -> QAction* {
            openedAt = pos;
            for (QAction* a : menu.actions()) {
                if (c.choose != 0 && a->data().toInt() == c.choose) {
                    return a;
                }
            }
            return nullptr;
        });
        frame->commands.clear();
        QTest::mouseClick(bar->helpButton(), Qt::LeftButton);
        QCoreApplication::processEvents();
        // The menu opens at the help button's bottom-left corner, in global coordinates.
        EXPECT_EQ(openedAt, bar->helpButton()->mapToGlobal(QPoint(0, bar->helpButton()->height())));
        // The help command itself never reaches the frame.
        EXPECT_EQ(frame->commands, c.posted);
    }
}

TEST_F(CommandBarTest, SliderAppliesOnReleaseOrStepNeverWhileTracking) {
    QSlider* slider = bar->zoomSlider();
    // Slider values 8 to 16 stand for thumbnail sizes 80 to 160, and 10 matches the 100 set up by
    // the fixture.
    EXPECT_EQ(slider->minimum(), 8);
    EXPECT_EQ(slider->maximum(), 16);
    EXPECT_EQ(slider->value(), 10);

    // The handle and groove rectangles are asked from the current style, so the mouse events hit
    // them whatever the platform's style is.
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = Qt::Horizontal;
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option,
                                                         QStyle::SC_SliderHandle, slider);
    const QRect groove = slider->style()->subControlRect(QStyle::CC_Slider, &option,
                                                         QStyle::SC_SliderGroove, slider);
    const QPoint grab = handle.center();
    // Press and release name LeftButton as the event's button, moves name none; buttons is the
    // held-button state, which is empty at release.
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(at), QPointF(slider->mapToGlobal(at)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(slider, &e);
    };

    // Drag the thumb to the far right: nothing changes until the release.
    send(QEvent::MouseButtonPress, grab, Qt::LeftButton);
    send(QEvent::MouseMove, QPoint(grab.x() + 20, grab.y()), Qt::LeftButton);
    // Moving past the groove's right end clamps the slider to its maximum of 16.
    send(QEvent::MouseMove, QPoint(groove.right() + 10, grab.y()), Qt::LeftButton);
    EXPECT_EQ(slider->sliderPosition(), 16);
    EXPECT_TRUE(frame->codes.isEmpty());
    EXPECT_EQ(thumbnailSize, 100);
    send(QEvent::MouseButtonRelease, QPoint(groove.right() + 10, grab.y()), Qt::NoButton);
    // Only the release applies the value: 16 times 10 is 160, sent as a single notification.
    EXPECT_EQ(thumbnailSize, 160);
    EXPECT_EQ(frame->codes, (QList<NotifyCode>{NotifyCode::ThumbSizeChanged}));

    // Dragged away and back to where it was: released on the old value, nothing is sent.
    frame->codes.clear();
    // The handle now sits at 16, so its rectangle is computed again from the current position.
    const QRect handleNow = [&] {
        option.sliderPosition = slider->sliderPosition();
        option.sliderValue = slider->value();
        return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle,
                                               slider);
    }();
    send(QEvent::MouseButtonPress, handleNow.center(), Qt::LeftButton);
    send(QEvent::MouseMove, QPoint(groove.left(), grab.y()), Qt::LeftButton);
    send(QEvent::MouseMove, handleNow.center(), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, handleNow.center(), Qt::NoButton);
    EXPECT_EQ(slider->value(), 16);
    EXPECT_TRUE(frame->codes.isEmpty());
    EXPECT_EQ(thumbnailSize, 160);

    // Steps apply at once: keys, and each step notifies once.
    slider->setFocus();
    struct Step {
        Qt::Key key;
        int size;
    };
    // From 16: Left gives 15 (150), Home gives 8 (80), PageUp moves one value to 9 (90), and End
    // gives 16 (160).
    const Step steps[] = {
        {Qt::Key_Left, 150}, {Qt::Key_Home, 80}, {Qt::Key_PageUp, 90}, {Qt::Key_End, 160}};
    for (const Step& s : steps) {
        frame->codes.clear();
        QTest::keyClick(slider, s.key);
        EXPECT_EQ(thumbnailSize, s.size) << s.key;
        EXPECT_EQ(frame->codes.size(), 1) << s.key;
    }
    // A step past the end changes nothing and sends nothing.
    frame->codes.clear();
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_EQ(thumbnailSize, 160);
    EXPECT_TRUE(frame->codes.isEmpty());

    // A click on the track left of the thumb changes the size at once.
    frame->codes.clear();
    // The test only requires a smaller size that still matches the slider value times 10, so it
    // does not depend on how far a track click moves the slider.
    QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, QPoint(groove.left() + 2, grab.y()));
    EXPECT_LT(thumbnailSize, 160);
    EXPECT_EQ(thumbnailSize, slider->value() * 10);
    EXPECT_EQ(frame->codes.size(), 1);
}

TEST_F(CommandBarTest, LogoIsALinkToTheMakersHomePage) {
    QList<QUrl> opened;
    SetUrlOpener([&opened](const QUrl& url) {
        opened << url;
        return true;
    });
    const QRect logo = bar->logoRect();
    // Inside the logo the cursor is a pointing hand; two pixels to its right it is the arrow
    // again.
    QTest::mouseMove(bar, logo.center());
    EXPECT_EQ(bar->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(bar, QPoint(logo.right() + 2, logo.center().y()));
    EXPECT_EQ(bar->cursor().shape(), Qt::ArrowCursor);

    // A left click outside the logo and a right click on it open nothing; only the left click on
    // the logo's top-left corner opens the page, exactly once.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(logo.right() + 2, 5));
    QTest::mouseClick(bar, Qt::RightButton, Qt::NoModifier, logo.center());
    EXPECT_TRUE(opened.isEmpty());
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, logo.topLeft());
    // The opener is reset before the checks, so a failing assertion does not leave the capturing
    // lambda installed.
    SetUrlOpener({});
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl(QString::fromLatin1(links::kMakerHomeUrl)));
    // The logo opens the page itself and posts no command to the frame.
    EXPECT_TRUE(frame->commands.isEmpty());
}

TEST(MainFrameLook, EveryControlHasAnAccessibleName) {
    CMainFrame frame([](int) {});
    frame.resize(1100, 600);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    int controls = 0;
    for (QWidget* w : frame.findChildren<QWidget*>()) {
        // Buttons, sliders and picture controls count as controls, and each must expose a
        // non-empty accessible name.
        const bool isControl = qobject_cast<QAbstractButton*>(w) != nullptr ||
                               qobject_cast<QAbstractSlider*>(w) != nullptr ||
                               qobject_cast<CPictureStatic*>(w) != nullptr;
        if (!isControl) {
            continue;
        }
        ++controls;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
        ASSERT_NE(face, nullptr);
        EXPECT_FALSE(face->text(QAccessible::Name).isEmpty()) << w->objectName().toStdString();
    }
    EXPECT_GE(controls, 8); // four buttons, help, slider, two pictures

    const CCommandsWnd* bar = frame.view()->commandBar();
    const char* const names[] = {"Add File", "Add Folder", "Clear All", "Save Merged"};
    for (std::size_t i = 0; i < 4; ++i) {
        // A command button's accessible name is its caption, and it also carries a description.
        EXPECT_EQ(bar->commandButtons()[i]->accessibleName(), names[i]);
        EXPECT_FALSE(bar->commandButtons()[i]->accessibleDescription().isEmpty());
    }
    for (QAction* a : bar->helpMenu()->actions()) {
        if (!a->isSeparator()) {
            EXPECT_FALSE(a->text().isEmpty());
        }
    }
}

// The window as a person sees it, wide and narrow: shading across the top, the logo, the grey
// strip between the areas. Set PLYFOLD_SCREENSHOT_DIR to keep the pictures.
TEST(MainFrameLook, ScreenshotsWideAndNarrow) {
    DocumentList documents;
    CMainFrame frame([](int) {}, &documents);
    for (const char* file : {"refcard-nf.pdf", "boxes.pdf", "grid_example.pdf"}) {
        ASSERT_NE(documents.AddDocument(pdfPath(QString::fromUtf8(file))), nullptr);
    }
    struct Case {
        const char* file;
        QSize size;
    };
    const Case cases[] = {{"frame-wide.png", {1100, 560}}, {"frame-narrow.png", {560, 400}}};
    for (const Case& c : cases) {
        frame.resize(c.size);
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
        // Let the thumbnails arrive (they render on the page service's worker).
        for (int i = 0; i < 100; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QTest::qSleep(10);
            if (PDFInstanceManager::Global().QueuedRequests() == 0 && i > 20) {
                break;
            }
        }
        const QImage shot = frame.grab().toImage();
        ASSERT_EQ(shot.size(), c.size);
        // The bar starts e pixels down, so e + 71 is its last row when the bar is 72 pixels high.
        const int e = CMainView::kClientEdge;
        // The bar's shading: light at the top, dark at the bottom.
        const QColor top(shot.pixel(c.size.width() / 2, e));
        const QColor bottom(shot.pixel(c.size.width() / 2, e + 71));
        EXPECT_NEAR(top.red(), 74, 8);
        EXPECT_NEAR(bottom.red(), 12, 8);
        // The strip between the areas.
        const int stripX = c.size.width() - e - 220 - 2;
        EXPECT_EQ(QColor(shot.pixel(stripX, c.size.height() - 20)), QColor(105, 105, 105));
        // The pictures are written only when the environment variable names a folder, which is
        // created if needed.
        if (const QByteArray dir = qgetenv("PLYFOLD_SCREENSHOT_DIR"); !dir.isEmpty()) {
            QDir().mkpath(QString::fromLocal8Bit(dir));
            EXPECT_TRUE(shot.save(QDir(QString::fromLocal8Bit(dir)).filePath(c.file)));
        }
    }
}

} // namespace
