/*
 * Drives the program's save-related dialogs through their real widgets: the output file dialog
 * with its Options button, the output options dialog it opens, the Save Merge Complete dialog, and
 * the path comparison that refuses an input file as output. ModalDriver takes one callback per
 * modal dialog that opens, in order, so each .when step acts on the state the previous step left.
 * MessageBoxRecorder captures each message box request and answers from its queue. The static
 * answerer hooks let DoModal run without a window, and the fixture's TearDown resets all three so
 * no test leaves one installed for the next.
 */
#include "ModalDriver.h"

#include "app/COutputFileDialog.h"
#include "app/CPDFOutputOptionDlg.h"
#include "app/CSavedMergeDlg.h"
#include "app/DialogIds.h"
#include "app/DocumentCommands.h"
#include "controls/DialogUnits.h"
#include "res/Resources.h"
#include "res/Strings.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <algorithm>

using namespace plyfold;
using plyfold::test::clickButton;
using plyfold::test::MessageBoxRecorder;
using plyfold::test::ModalDriver;
using plyfold::test::postClick;

namespace {

// Opening WriteOnly truncates, so an existing file ends up holding just `content`; the file is
// closed when `file` leaves scope. An ASSERT in a void helper returns only from the helper, not
// from the calling test.
void touch(const QString& path, const QByteArray& content = "old") {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Types a name into the dialog's name field and presses Enter.
void typeAndSave(COutputFileDialog* dlg, const QString& name) {
    // Found by object name; these are the names Qt's widget file dialog gives its own children,
    // which needs the non-native dialog.
    auto* edit = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    edit->setText(name);
    // Return in the name field goes through the dialog's accept path, so the dialog's own checks
    // run on the typed name.
    QTest::keyClick(edit, Qt::Key_Return);
}

QPushButton* cancelButton(COutputFileDialog* dlg) {
    auto* box = dlg->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    // Null when no button box is found.
    return box ? box->button(QDialogButtonBox::Cancel) : nullptr;
}

class SaveDialogs : public ::testing::Test {
protected:
    // Each test gets a fresh temporary folder holding a Report.pdf, given to the save dialog as
    // the input it must refuse.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        input = dir.filePath("Report.pdf");
        touch(input);
    }
    void TearDown() override {
        // The answerers are static, so a leftover one would answer the dialogs of later tests in
        // place of a window.
        COutputFileDialog::SetFileNameAnswerer({});
        CPDFOutputOptionDlg::SetAnswerer({});
        CSavedMergeDlg::SetAnswerer({});
    }

    QTemporaryDir dir;
    QString input;
    const QString filter = LoadResString(ids::IDS_PDF_FILTER);
};

// Qt's own file dialogs (used where the desktop offers none, and always for saving, which carries
// the Options button) open large enough to show every column of their list in full, also after a
// dialog of the program has remembered narrower columns.
TEST_F(SaveDialogs, QtsFileDialogsShowTheirColumnsInFull) {
    // The current date in the short locale form and a formatted size are the widest texts the date
    // and size columns must show.
    const QString now = QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
    const QString size = QLocale().formattedDataSize(196'550);
    CPDFOutputOptionDlg options;
    // The second round builds fresh dialogs after the first round shrank every column to 30
    // pixels, so it checks that remembered narrow columns are widened again.
    for (int round = 0; round < 2; ++round) {
        CAddFileDialog open(nullptr);
        CFolderBrowser browse(nullptr, dir.path());
        COutputFileDialog save(filter, nullptr, &options, {input});
        for (QFileDialog* dialog : std::initializer_list<QFileDialog*>{&open, &browse, &save}) {
            dialog->setDirectory(dir.path());
            dialog->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
            // A short wait after exposure lets the view lay out and size its columns.
            QTest::qWait(20);
            auto* list = dialog->findChild<QTreeView*>("treeView");
            ASSERT_NE(list, nullptr);
            QHeaderView* header = list->header();
            ASSERT_EQ(header->count(), 4); // name, size, type, date modified
            const QFontMetrics metrics = list->fontMetrics();
            // The name column must hold 30 average characters.
            EXPECT_GE(header->sectionSize(0), 30 * metrics.averageCharWidth());
            EXPECT_GT(header->sectionSize(1), metrics.horizontalAdvance(size));
            EXPECT_GT(header->sectionSize(2), metrics.horizontalAdvance("PDF document"));
            EXPECT_GT(header->sectionSize(3), metrics.horizontalAdvance(now));
            // The columns fit beside the side bar without a horizontal scroll, unless the
            // dialog already takes nearly the whole screen.
            const int screenWidth = dialog->screen()->availableGeometry().width();
            // Below 90% of the available width, e.g. under 1728 pixels of 1920, the dialog is
            // expected to have room for every column without scrolling.
            if (dialog->width() < screenWidth * 9 / 10) {
                EXPECT_LE(header->length(), list->viewport()->width());
            }
            // What the next dialog finds remembered: narrow columns.
            for (int i = 0; i < header->count(); ++i) {
                // 30 pixels is narrower than any minimum checked above.
                header->resizeSection(i, 30);
            }
            dialog->hide();
        }
    }
}

TEST_F(SaveDialogs, SaveDialogIsTheWidgetDialogInSaveModeWithItsOptionsButton) {
    QWidget owner;
    CPDFOutputOptionDlg options;
    COutputFileDialog dlg(filter, &owner, &options, {input});
    EXPECT_EQ(dlg.parentWidget(), &owner);
    EXPECT_EQ(dlg.acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dlg.fileMode(), QFileDialog::AnyFile);
    // The Options button is added to Qt's widget dialog, so the native dialog has to be off.
    EXPECT_TRUE(dlg.testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dlg.defaultSuffix(), "pdf");
    EXPECT_EQ(dlg.nameFilters(), (QStringList{"PDF Files (*.pdf)", "All Files (*)"}));
    EXPECT_EQ(dlg.optionsConfirmed(), 0);

    QPushButton* optionsButton = dlg.optionsButton();
    ASSERT_NE(optionsButton, nullptr);
    EXPECT_EQ(optionsButton->text(), "Options...");
    // Not autoDefault, so Enter in the name field still saves instead of opening the options.
    EXPECT_FALSE(optionsButton->autoDefault());
    // One more row below Save and Cancel, in their column.
    auto* grid = qobject_cast<QGridLayout*>(dlg.layout());
    auto* box = dlg.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(box, nullptr);
    int boxRow, boxColumn, boxRowSpan, boxColumnSpan, row, column, rowSpan, columnSpan;
    grid->getItemPosition(grid->indexOf(box), &boxRow, &boxColumn, &boxRowSpan, &boxColumnSpan);
    grid->getItemPosition(grid->indexOf(optionsButton), &row, &column, &rowSpan, &columnSpan);
    // The row right after the whole span of the button box, in its column.
    EXPECT_EQ(row, boxRow + boxRowSpan);
    EXPECT_EQ(column, boxColumn);
}

// Whether the file system of `folder` ignores letter case: a file made there is found under
// another case.
bool IgnoresLetterCase(const QString& folder) {
    // The probe is made in lower case and looked up in upper case; a case-sensitive system finds
    // nothing. Removing it keeps folder listings unchanged.
    const QString probe = QDir(folder).filePath("case-probe");
    touch(probe);
    const bool ignores = QFileInfo::exists(QDir(folder).filePath("CASE-PROBE"));
    QFile::remove(probe);
    return ignores;
}

// The case probe decides the script. Where case counts, REPORT.PDF is a new file and the second
// try is accepted. Where it does not, REPORT.PDF is refused again and a third step types "merged",
// which gets .pdf as the default suffix.
TEST_F(SaveDialogs, RefusesAnInputFileAndStaysOpen) {
    MessageBoxRecorder messages;
    CPDFOutputOptionDlg options;
    COutputFileDialog dlg(filter, nullptr, &options, {input});
    dlg.setDirectory(dir.path());
    const bool ignoresCase = IgnoresLetterCase(dir.path());
    ModalDriver driver;
    driver
        .when<COutputFileDialog>([&](COutputFileDialog* d) {
            // The input itself exists, but it is refused before any overwrite question.
            typeAndSave(d, "Report.pdf");
        })
        .when<COutputFileDialog>([&](COutputFileDialog* d) {
            ASSERT_EQ(messages.requests().size(), 1u);
            EXPECT_EQ(messages.requests()[0].text, LoadResString(ids::IDS_OUTPUT_IS_INPUT));
            EXPECT_EQ(messages.requests()[0].icon, MessageIcon::Warning);
            // The warning is owned by the save dialog itself, so it shows over that dialog.
            EXPECT_EQ(messages.requests()[0].owner, d);
            // Another file where letter case counts; the input itself where it does not.
            typeAndSave(d, "REPORT.PDF");
        });
    if (ignoresCase) {
        driver.when<COutputFileDialog>([&](COutputFileDialog* d) {
            ASSERT_EQ(messages.requests().size(), 2u);
            EXPECT_EQ(messages.requests()[1].text, LoadResString(ids::IDS_OUTPUT_IS_INPUT));
            typeAndSave(d, "merged");
        });
    }
    ASSERT_EQ(dlg.DoModal(), ids::IDOK);
    EXPECT_EQ(dlg.GetPathName(), dir.filePath(ignoresCase ? "merged.pdf" : "REPORT.PDF"));
    EXPECT_EQ(messages.requests().size(), ignoresCase ? 2u : 1u);
    // The options were never opened.
    EXPECT_EQ(dlg.optionsConfirmed(), 0);
}

TEST_F(SaveDialogs, AsksBeforeReplacingAFileAndRefusesAMissingFolder) {
    touch(dir.filePath("old.pdf"));
    // Answers are used in order: No to the first overwrite question, Ok to the missing-folder
    // warning, Yes to the second overwrite question, so three messages are expected.
    MessageBoxRecorder messages({QMessageBox::No, QMessageBox::Ok, QMessageBox::Yes});
    COutputFileDialog dlg(filter, nullptr, nullptr, {input});
    dlg.setDirectory(dir.path());
    ModalDriver driver;
    driver.when<COutputFileDialog>([&](COutputFileDialog* d) { typeAndSave(d, "old.pdf"); })
        .when<COutputFileDialog>([&](COutputFileDialog* d) {
            ASSERT_EQ(messages.requests().size(), 1u);
            EXPECT_EQ(messages.requests()[0].text, "old.pdf already exists.\nDo you want to "
                                                   "replace it?");
            EXPECT_EQ(messages.requests()[0].icon, MessageIcon::Warning);
            EXPECT_EQ(messages.requests()[0].buttons, QMessageBox::Yes | QMessageBox::No);
            EXPECT_EQ(messages.requests()[0].caption, d->windowTitle());
            // An absolute path in the name field overrides the dialog's folder; its parent folder
            // does not exist.
            typeAndSave(d, dir.filePath("no such folder/out.pdf"));
        })
        .when<COutputFileDialog>([&](COutputFileDialog* d) {
            ASSERT_EQ(messages.requests().size(), 2u);
            EXPECT_TRUE(messages.requests()[1].text.contains("Directory not found"));
            EXPECT_EQ(messages.requests()[1].icon, MessageIcon::Warning);
            typeAndSave(d, "old.pdf"); // "Yes" to the question this time
        });
    ASSERT_EQ(dlg.DoModal(), ids::IDOK);
    EXPECT_EQ(messages.requests().size(), 3u);
    // The accepted name is joined with the dialog's folder.
    EXPECT_EQ(dlg.GetPathName(), dir.filePath("old.pdf"));
}

TEST_F(SaveDialogs, CancelGivesNoPath) {
    COutputFileDialog dlg(filter, nullptr, nullptr, {input});
    dlg.setDirectory(dir.path());
    ModalDriver driver;
    driver.when<COutputFileDialog>([&](COutputFileDialog* d) {
        // Text typed before Cancel must not become the result path.
        d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText("typed.pdf");
        postClick(cancelButton(d));
    });
    EXPECT_EQ(dlg.DoModal(), ids::IDCANCEL);
    EXPECT_TRUE(dlg.GetPathName().isEmpty());
}

TEST_F(SaveDialogs, OptionsButtonShowsTheOutputOptionsOverTheSaveDialog) {
    MessageBoxRecorder messages;
    CPDFOutputOptionDlg options;
    COutputFileDialog dlg(filter, nullptr, &options, {input});
    dlg.setDirectory(dir.path());
    ModalDriver driver;
    driver.when<COutputFileDialog>([](COutputFileDialog* d) { postClick(d->optionsButton()); })
        .when<CPDFOutputOptionDlg>([&](CPDFOutputOptionDlg* o) {
            EXPECT_EQ(o, &options);
            // The options dialog is shown with the save dialog as its parent; after DoModal its
            // parent is null again.
            EXPECT_EQ(o->parentWidget(), &dlg);
            // Accept a password that guards viewing.
            o->Control(ids::IDC_PROTECT)->setFocus();
            clickButton(qobject_cast<QAbstractButton*>(o->Control(ids::IDC_PROTECT)));
            QTest::keyClicks(o->Control(ids::IDC_PASSWORD), "first");
            clickButton(qobject_cast<QAbstractButton*>(o->Control(ids::IDC_REQUIRE_VIEWING)));
            postClick(o->Control(ids::IDOK));
        })
        .when<COutputFileDialog>([](COutputFileDialog* d) {
            // Back from OK, the file name has the keyboard focus: what is left is to type it.
            EXPECT_EQ(d->focusWidget(), d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")));
            postClick(d->optionsButton());
        })
        .when<CPDFOutputOptionDlg>([](CPDFOutputOptionDlg* o) {
            // A second showing: another password, then Cancel.
            auto* edit = qobject_cast<QLineEdit*>(o->Control(ids::IDC_PASSWORD));
            // The same options object keeps the password from its first showing.
            EXPECT_EQ(edit->text(), "first");
            edit->setText("second");
            // Cancel discards "second": after DoModal both passwords are still "first".
            postClick(o->Control(ids::IDCANCEL));
        })
        .when<COutputFileDialog>([](COutputFileDialog* d) { typeAndSave(d, "protected.pdf"); });
    ASSERT_EQ(dlg.DoModal(), ids::IDOK);
    // Nonzero once the options have been shown; the next test shows that a showing ended with
    // Cancel is enough.
    EXPECT_NE(dlg.optionsConfirmed(), 0);
    EXPECT_TRUE(messages.requests().empty());
    EXPECT_EQ(options.parentWidget(), nullptr);
    EXPECT_EQ(options.ownerPassword(), "first");
    EXPECT_EQ(options.userPassword(), "first");
    // Only viewing was required: both passwords are the typed one and no permission bit is
    // cleared.
    EXPECT_EQ(options.permissions(), 0xFFFFFFFFu);
}

TEST_F(SaveDialogs, OptionsClosedWithCancelStillCountAsShown) {
    CPDFOutputOptionDlg options;
    COutputFileDialog dlg(filter, nullptr, &options, {input});
    int shown = 0;
    // The answerer runs in place of showing the window; clicking Cancel through its widget closes
    // it as a person would.
    CPDFOutputOptionDlg::SetAnswerer([&](CPDFOutputOptionDlg& o) {
        ++shown;
        qobject_cast<QAbstractButton*>(o.Control(ids::IDCANCEL))->click();
    });
    // OnButtonClicked acts only on the Options button's id.
    dlg.OnButtonClicked(ids::IDOK); // not the Options button: ignored
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(dlg.optionsConfirmed(), 0);
    dlg.OnButtonClicked(ids::IDC_OUTPUT_OPTIONS_BUTTON);
    EXPECT_EQ(shown, 1);
    // Nonzero even though the options were closed with Cancel.
    EXPECT_NE(dlg.optionsConfirmed(), 0);
    EXPECT_TRUE(options.ownerPassword().isEmpty());

    // Without an options dialog the button does nothing.
    COutputFileDialog bare(filter, nullptr, nullptr, {});
    bare.OnButtonClicked(ids::IDC_OUTPUT_OPTIONS_BUTTON);
    EXPECT_EQ(bare.optionsConfirmed(), 0);
}

TEST_F(SaveDialogs, FileNameAnswererGoesThroughTheSameChecks) {
    touch(dir.filePath("existing.pdf"));
    struct Case {
        const char* name;
        QStringList answers; // what the person types, one per time the dialog is open
        std::deque<int> messageAnswers;
        int result;
        QString path;         // relative to the folder
        QStringList messages; // texts shown, in order
    };
    const QString refused = LoadResString(ids::IDS_OUTPUT_IS_INPUT);
    // The rows show the input is matched after cleaning ("sub/../Report.pdf") and after the
    // default suffix is added ("Report" becomes Report.pdf). They also show the missing-folder
    // message names the folder with native separators.
    const Case cases[] = {
        {"cancel", {""}, {}, ids::IDCANCEL, "", {}},
        {"plain name gets the extension", {"merged"}, {}, ids::IDOK, "merged.pdf", {}},
        {"name with its own extension", {"merged.v2"}, {}, ids::IDOK, "merged.v2", {}},
        {"input refused, then another name",
         {"Report.pdf", "out.pdf"},
         {},
         ids::IDOK,
         "out.pdf",
         {refused}},
        {"input reached through a detour",
         {"sub/../Report.pdf", ""},
         {},
         ids::IDCANCEL,
         "",
         {refused}},
        {"input without its extension", {"Report"}, {}, ids::IDCANCEL, "", {refused}},
        {"missing folder, then a good name",
         {"no such folder/out.pdf", "out.pdf"},
         {},
         ids::IDOK,
         "out.pdf",
         {QDir::toNativeSeparators(dir.filePath("no such folder")) +
          "\nDirectory not found.\nPlease verify the correct directory name was given."}},
        {"existing file, replace declined, then accepted",
         {"existing.pdf", "existing.pdf"},
         {QMessageBox::No, QMessageBox::Yes},
         ids::IDOK,
         "existing.pdf",
         {"existing.pdf already exists.\nDo you want to replace it?",
          "existing.pdf already exists.\nDo you want to replace it?"}},
    };
    for (const Case& c : cases) {
        MessageBoxRecorder messages(c.messageAnswers);
        COutputFileDialog dlg(filter, nullptr, nullptr, {input});
        dlg.setDirectory(dir.path());
        int asked = 0;
        // With an answerer installed, DoModal asks it for a name each time instead of showing the
        // window. An empty name cancels, and a refused or declined name makes it ask again.
        COutputFileDialog::SetFileNameAnswerer([&](COutputFileDialog& d) {
            EXPECT_EQ(&d, &dlg);
            EXPECT_FALSE(d.isVisible());
            // After the last scripted answer the person cancels.
            return asked < c.answers.size() ? c.answers[asked++] : QString();
        });
        EXPECT_EQ(dlg.DoModal(), c.result) << c.name;
        EXPECT_EQ(dlg.GetPathName(), c.path.isEmpty() ? QString() : dir.filePath(c.path)) << c.name;
        // texts() lists every box shown, in order, so each row's whole message history is
        // compared.
        EXPECT_EQ(messages.texts(), c.messages) << c.name;
    }
}

TEST_F(SaveDialogs, AnswererThatInsistsOnARefusedNameEndsAsCancel) {
    MessageBoxRecorder messages;
    COutputFileDialog dlg(filter, nullptr, nullptr, {input});
    // The answerer never gives up on the refused input, so DoModal has to end by itself; it ends
    // as Cancel after at least one warning.
    COutputFileDialog::SetFileNameAnswerer([&](COutputFileDialog&) { return input; });
    EXPECT_EQ(dlg.DoModal(), ids::IDCANCEL);
    EXPECT_FALSE(messages.requests().empty());
}

// Equal paths match by text once made absolute and cleaned, whether or not the file exists. Beyond
// that, two paths match when they reach the same existing file, through a link or, where the file
// system ignores case, through another letter case.
TEST(OutputFileDialogPaths, InputsAreTheSamePathOrTheSameFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString d = dir.path();
    touch(d + "/sizes.pdf");
    // The link case needs symbolic links to be available here.
    ASSERT_TRUE(QFile::link(d + "/sizes.pdf", d + "/link.pdf"));
    ASSERT_TRUE(QDir().mkdir(d + "/sub"));
    const bool ignoresCase = IgnoresLetterCase(d);
    struct Case {
        QString path;
        QStringList inputs;
        bool isInput;
    };
    // A relative input is resolved against the current directory, so the row builds the expected
    // absolute path from it.
    const QString cwd = QDir::currentPath();
    const Case cases[] = {
        // The same path, once absolute and clean, whether or not the file exists.
        {"/data//x/../in.pdf", {"/data/./in.pdf"}, true},
        {"/data/in.pdf", {"/other/a.pdf", "/data/in.pdf"}, true},
        {cwd + "/rel.pdf", {"rel.pdf"}, true},
        {"/data/in.pdf.bak", {"/data/in.pdf"}, false},
        {"/data/in.pdf", {"/data2/in.pdf"}, false},
        {"/data/in.pdf", {}, false},
        // Names that differ only in letter case: one file only where the file system ignores
        // case.
        {"/data/In.pdf", {"/data/in.PDF"}, false},
        {d + "/SIZES.PDF", {d + "/sizes.pdf"}, ignoresCase},
        {QString::fromUtf8("/d/\xc3\x84rger.pdf"),
         {QString::fromUtf8("/d/\xc3\xa4rger.pdf")},
         false},
        // The same file through a link or a linked folder's "..".
        {d + "/link.pdf", {d + "/sizes.pdf"}, true},
        {d + "/sub/../sizes.pdf", {d + "/link.pdf"}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(COutputFileDialog::IsInputPath(c.path, c.inputs), c.isInput)
            << c.path.toStdString();
    }
}

TEST(SavedMergeDialog, IsBuiltFromItsTemplateWithABoldHeadline) {
    CSavedMergeDlg dlg;
    const DialogUnits du(dlg.font());
    EXPECT_EQ(dlg.windowTitle(), "Save Merge Complete");
    // Sizes and places come from the template in dialog units, mapped with the dialog's own font.
    EXPECT_EQ(dlg.size(), du.Size(255, 65));

    auto* headline = qobject_cast<QLabel*>(dlg.Control(ids::IDC_SAVE_COMPLETE_HEADLINE));
    ASSERT_NE(headline, nullptr);
    EXPECT_EQ(headline->text(), "Your merged PDF file has been saved successfully!");
    EXPECT_EQ(headline->geometry(), du.Rect(7, 7, 241, 8));
    EXPECT_EQ(headline->font().weight(), QFont::Bold);
    // 700 is the numeric Bold weight; the headline keeps the dialog's family and changes only the
    // weight.
    EXPECT_EQ(dlg.headlineFont().weight(), 700);
    EXPECT_EQ(dlg.headlineFont().family(), dlg.font().family());

    bool foundQuestion = false;
    for (QLabel* label : dlg.findChildren<QLabel*>()) {
        if (label->text() == "What would you like to do next?") {
            foundQuestion = true;
            // The template's place; wider where this system's font needs more room.
            const QRect place = du.Rect(7, 20, 104, 8);
            EXPECT_EQ(label->pos(), place.topLeft());
            EXPECT_EQ(label->height(), place.height());
            // Labels and buttons keep the template's left, top and height, but grow to
            // TextNeededWidth when the system font's text needs more room than the template gives.
            EXPECT_EQ(label->width(), std::max(place.width(), TextNeededWidth(label)));
            EXPECT_NE(label->font().weight(), QFont::Bold);
        }
    }
    EXPECT_TRUE(foundQuestion);

    auto* icon = qobject_cast<QLabel*>(dlg.Control(ids::IDC_SAVE_COMPLETE_ICON));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->geometry(), du.Rect(225, 7, 21, 20));
    EXPECT_FALSE(icon->pixmap().isNull());
    // The icon resource itself must load, not only the label's pixmap.
    EXPECT_FALSE(LoadResIcon(ids::IDI_SAVE_COMPLETE).isNull());

    struct Button {
        int id;
        QString text;
        QRect rect;
    };
    const Button buttons[] = {
        {ids::IDOK, "Open merged file", du.Rect(7, 44, 87, 14)},
        {ids::IDC_SHOW_FOLDER, "Show containing folder", du.Rect(102, 44, 85, 14)},
        {ids::IDCANCEL, "Done", du.Rect(198, 44, 50, 14)},
    };
    for (const Button& b : buttons) {
        auto* button = qobject_cast<QPushButton*>(dlg.Control(b.id));
        ASSERT_NE(button, nullptr) << b.id;
        EXPECT_EQ(button->text(), b.text);
        EXPECT_EQ(button->pos(), b.rect.topLeft());
        EXPECT_EQ(button->height(), b.rect.height());
        EXPECT_EQ(button->width(), std::max(b.rect.width(), TextNeededWidth(button)));
        // Only "Open merged file" is the default button, which is what Enter presses in the next
        // test.
        EXPECT_EQ(button->isDefault(), b.id == ids::IDOK);
    }
}

TEST(SavedMergeDialog, ReturnsTheChosenNextStep) {
    struct Case {
        const char* name;
        std::function<void(CSavedMergeDlg*)> act;
        int result;
    };
    // Returns a per-id action, so the table keeps one row per way of closing.
    auto clickControl = [](int id) {
        return [id](CSavedMergeDlg* d) { postClick(d->Control(id)); };
    };
    const Case cases[] = {
        {"Open merged file", clickControl(ids::IDOK), CSavedMergeDlg::kOpenMergedFile},
        {"Show containing folder", clickControl(ids::IDC_SHOW_FOLDER),
         CSavedMergeDlg::kShowContainingFolder},
        {"Done", clickControl(ids::IDCANCEL), CSavedMergeDlg::kDone},
        {"Enter presses the default button",
         [](CSavedMergeDlg* d) { QTest::keyClick(d, Qt::Key_Return); },
         CSavedMergeDlg::kOpenMergedFile},
        {"Escape", [](CSavedMergeDlg* d) { QTest::keyClick(d, Qt::Key_Escape); },
         CSavedMergeDlg::kDone},
        {"close box", [](CSavedMergeDlg* d) { d->close(); }, CSavedMergeDlg::kDone},
    };
    // Each row gets a fresh dialog and driver. Escape and the close box both end as kDone, the
    // same as the Done button.
    for (const Case& c : cases) {
        CSavedMergeDlg dlg;
        ModalDriver driver;
        driver.when<CSavedMergeDlg>(c.act);
        EXPECT_EQ(dlg.DoModal(), c.result) << c.name;
    }
    // The result values are pinned as 1, 6 and 2, so a renumbering fails here.
    EXPECT_EQ(CSavedMergeDlg::kOpenMergedFile, 1);
    EXPECT_EQ(CSavedMergeDlg::kShowContainingFolder, 6);
    EXPECT_EQ(CSavedMergeDlg::kDone, 2);
}

TEST(SavedMergeDialog, AnswererChoosesWithoutAWindow) {
    CSavedMergeDlg dlg;
    CSavedMergeDlg::SetAnswerer([](CSavedMergeDlg& d) {
        EXPECT_FALSE(d.isVisible());
        qobject_cast<QPushButton*>(d.Control(ids::IDC_SHOW_FOLDER))->click();
    });
    EXPECT_EQ(dlg.DoModal(), CSavedMergeDlg::kShowContainingFolder);
    // An answerer that clicks nothing leaves the dialog to return kDone, as closing it would.
    CSavedMergeDlg::SetAnswerer([](CSavedMergeDlg&) {});
    EXPECT_EQ(dlg.DoModal(), CSavedMergeDlg::kDone);
    // This test has no fixture, so it clears the static answerer itself.
    CSavedMergeDlg::SetAnswerer({});
}

} // namespace
