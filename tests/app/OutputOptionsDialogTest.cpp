/*
 * Tests drive the PDF output options dialog through its two ways of being answered and check what
 * it hands back after OK or Cancel. ModalDriver runs handlers on a shown, modal dialog and works
 * through real mouse clicks and key presses. SetAnswerer instead answers a dialog that is never
 * shown by calling the controls directly. MessageBoxRecorder captures the messages the dialog
 * raises, so refused input can be checked without a real box. The fixture clears the remembered
 * encryption and double-sided settings around every test, because accepted showings write them and
 * later dialogs read them back.
 */
#include "ModalDriver.h"

#include "app/CPDFOutputOptionDlg.h"
#include "app/DialogIds.h"
#include "controls/DialogUnits.h"
#include "engine/Registry.h"
#include "res/Strings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace plyfold;
using plyfold::test::clickButton;
using plyfold::test::MessageBoxRecorder;
using plyfold::test::ModalDriver;
using plyfold::test::postClick;

namespace {

// Looks a control up by its dialog id as a button; qobject_cast yields null when the control is
// not a button, and callers use the result without checking.
QAbstractButton* button(const CPDFOutputOptionDlg& dlg, int id) {
    return qobject_cast<QAbstractButton*>(dlg.Control(id));
}
// Same lookup for the password field, which the layout test expects to be a QLineEdit in password
// echo mode.
QLineEdit* passwordEdit(const CPDFOutputOptionDlg& dlg) {
    return qobject_cast<QLineEdit*>(dlg.Control(ids::IDC_PASSWORD));
}

// The encryption list; its items are expected at index 0 for AES-128 and index 1 for AES-256.
QComboBox* encryptionList(const CPDFOutputOptionDlg& dlg) {
    return qobject_cast<QComboBox*>(dlg.Control(ids::IDC_ENCRYPTION));
}

// The controls that follow the radio buttons: Protect enables them, Unprotected disables them. The
// two radio buttons are left out because they stay enabled either way.
const int kProtectionControls[] = {ids::IDC_PASSWORD,         ids::IDC_REQUIRE_VIEWING,
                                   ids::IDC_REQUIRE_PRINTING, ids::IDC_REQUIRE_ANNOTATION,
                                   ids::IDC_REQUIRE_FORMS,    ids::IDC_REQUIRE_COPYING,
                                   ids::IDC_ENCRYPTION};

// Section and key names under which the dialog's remembered choices are read and written.
const QString kOptions = QStringLiteral("Options");
const QString kEncryption = QStringLiteral("Encryption");
const QString kDoubleSided = QStringLiteral("DoubleSided");

// `when` only labels failure output so a failed expectation shows which step it came from.
void expectProtectionControlsEnabled(const CPDFOutputOptionDlg& dlg, bool enabled,
                                     const char* when) {
    for (int id : kProtectionControls) {
        EXPECT_EQ(dlg.Control(id)->isEnabled(), enabled) << "control " << id << " " << when;
    }
    EXPECT_TRUE(dlg.Control(ids::IDC_UNPROTECTED)->isEnabled()) << when;
    EXPECT_TRUE(dlg.Control(ids::IDC_PROTECT)->isEnabled()) << when;
}

// A person's input for one showing: clicks the radio button, types the password, ticks boxes.
struct Input {
    int radio = 0; // 0: leave as it is; else the id to click
    QString password;
    bool typePassword = false;
    std::vector<int> ticks; // boxes to click
};

// With `mouse`, through mouse clicks and key presses on the shown dialog; otherwise through the
// controls' own click and text calls, for a dialog that is not shown.
void enter(CPDFOutputOptionDlg& dlg, const Input& input, bool mouse = true) {
    // Both paths end in a button click, so the radio and the ticks go through the dialog's click
    // handling either way.
    auto click = [&](int id) {
        if (mouse) {
            clickButton(button(dlg, id));
        } else {
            button(dlg, id)->click();
        }
    };
    if (input.radio != 0) {
        click(input.radio);
    }
    if (input.typePassword) {
        QLineEdit* edit = passwordEdit(dlg);
        if (mouse) {
            // Selecting all and pressing Backspace empties a prefilled field through key events
            // before the new text is typed.
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Backspace);
            // ASCII text is typed one key at a time; a single character of 128 or above makes the
            // whole string go in at once.
            bool ascii = true;
            for (QChar c : input.password) {
                ascii = ascii && c.unicode() < 128;
            }
            if (ascii) {
                QTest::keyClicks(edit, input.password);
            } else {
                edit->insert(input.password); // as an input method enters it
            }
        } else {
            edit->setText(input.password);
        }
    }
    // Ticks are clicks, so a box that is already checked ends up unchecked.
    for (int id : input.ticks) {
        click(id);
    }
}

// Fixture for every test below; settings written by one test would otherwise change the starting
// state of the next.
class OutputOptionsDialog : public ::testing::Test {
protected:
    // Every test starts with the encryption and the double-sided choice never made (AES-128,
    // not double-sided).
    void SetUp() override { Forget(); }
    void TearDown() override {
        // The answerer is set on the class, not on one dialog, so it is reset here to keep it from
        // answering dialogs in later tests.
        CPDFOutputOptionDlg::SetAnswerer({});
        Forget();
    }
    // Runs before and after each test, so settings written by an accepted showing reach neither
    // other tests nor the stored profile.
    static void Forget() {
        WriteProfileString(kOptions, kEncryption, QString());
        WriteProfileString(kOptions, kDoubleSided, QString());
    }
};

TEST_F(OutputOptionsDialog, IsBuiltFromItsTemplateInDialogUnits) {
    CPDFOutputOptionDlg dlg;
    // Expected geometry is converted from template units using the dialog's own font, so the
    // comparisons hold for whatever font is in use.
    const DialogUnits du(dlg.font());
    EXPECT_EQ(dlg.windowTitle(), "Output Options");
    EXPECT_EQ(dlg.size(), du.Size(138, 239));
    EXPECT_EQ(dlg.minimumSize(), dlg.maximumSize()); // fixed size

    struct Expected {
        int id;
        const char* type;
        QString text;
        QRect rect;
    };
    const Expected controls[] = {
        {ids::IDC_UNPROTECTED, "QRadioButton", "Unprotected", du.Rect(6, 3, 132, 17)},
        {ids::IDC_PROTECT, "QRadioButton", "Protect with password:", du.Rect(6, 18, 132, 17)},
        {ids::IDC_PASSWORD, "QLineEdit", "", du.Rect(15, 37, 84, 13)},
        {ids::IDC_REQUIRE_VIEWING, "QCheckBox", "Viewing", du.Rect(15, 66, 84, 14)},
        {ids::IDC_REQUIRE_COPYING, "QCheckBox", "Copying", du.Rect(15, 80, 84, 14)},
        {ids::IDC_REQUIRE_PRINTING, "QCheckBox", "Printing", du.Rect(15, 94, 84, 14)},
        {ids::IDC_REQUIRE_ANNOTATION, "QCheckBox", "Annotation", du.Rect(15, 108, 84, 14)},
        {ids::IDC_REQUIRE_FORMS, "QCheckBox", "Filling Forms", du.Rect(15, 123, 84, 14)},
        {ids::IDC_ENCRYPTION, "QComboBox", "", du.Rect(60, 142, 60, 13)},
        {ids::IDC_DOUBLE_SIDED, "QCheckBox", "&Double-sided printing", du.Rect(6, 161, 126, 14)},
        {ids::IDOK, "QPushButton", "OK", du.Rect(27, 207, 50, 14)},
        {ids::IDCANCEL, "QPushButton", "Cancel", du.Rect(83, 207, 50, 14)},
    };
    // The id is streamed with each failure because the table holds many controls of the same type.
    for (const Expected& c : controls) {
        QWidget* w = dlg.Control(c.id);
        ASSERT_NE(w, nullptr) << c.id;
        EXPECT_STREQ(w->metaObject()->className(), c.type) << c.id;
        EXPECT_EQ(w->geometry(), c.rect) << c.id;
        // Only buttons carry their caption as text; the line edit and combo box have empty text in
        // the table and are not compared.
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            EXPECT_EQ(b->text(), c.text) << c.id;
        }
    }
    EXPECT_EQ(passwordEdit(dlg)->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(qobject_cast<QPushButton*>(dlg.Control(ids::IDOK))->isDefault());

    const QList<QLabel*> labels = dlg.findChildren<QLabel*>();
    // The count is asserted first because the indexing below relies on exactly these three labels,
    // in the order findChildren returns them.
    ASSERT_EQ(labels.size(), 3);
    EXPECT_EQ(labels[0]->text(), "Require this password for:");
    EXPECT_EQ(labels[0]->geometry(), du.Rect(16, 55, 103, 9));
    EXPECT_EQ(labels[1]->text(), "&Encryption:");
    EXPECT_EQ(labels[1]->buddy(), dlg.Control(ids::IDC_ENCRYPTION));
    ASSERT_EQ(encryptionList(dlg)->count(), 2);
    EXPECT_EQ(encryptionList(dlg)->itemText(0), "AES-128");
    EXPECT_EQ(encryptionList(dlg)->itemText(1), "AES-256");
    EXPECT_EQ(encryptionList(dlg)->currentIndex(), 0);
    // The double-sided box's note, wrapped below it, says what it does.
    EXPECT_TRUE(labels[2]->wordWrap());
    EXPECT_EQ(labels[2]->geometry(), du.Rect(18, 175, 114, 26));
    EXPECT_TRUE(labels[2]->text().startsWith("Adds a blank page after each document"));
    // The wrapped note's height for its own width must fit in its rectangle, otherwise its last
    // lines would be cut off.
    EXPECT_LE(labels[2]->heightForWidth(labels[2]->width()), labels[2]->height()); // not clipped
    // The note doubles as the checkbox's accessible description, so both must hold the same text.
    EXPECT_EQ(dlg.Control(ids::IDC_DOUBLE_SIDED)->accessibleDescription(), labels[2]->text());

    // Tab order: the buttons, then the controls, Copying after the other boxes although it is
    // drawn second, the encryption, the double-sided box last.
    const int order[] = {ids::IDOK,
                         ids::IDCANCEL,
                         ids::IDC_UNPROTECTED,
                         ids::IDC_PROTECT,
                         ids::IDC_PASSWORD,
                         ids::IDC_REQUIRE_VIEWING,
                         ids::IDC_REQUIRE_PRINTING,
                         ids::IDC_REQUIRE_ANNOTATION,
                         ids::IDC_REQUIRE_FORMS,
                         ids::IDC_REQUIRE_COPYING,
                         ids::IDC_ENCRYPTION,
                         ids::IDC_DOUBLE_SIDED};
    // Each pair of neighbours in `order` is checked, starting from the second entry.
    for (size_t i = 1; i < std::size(order); ++i) {
        QWidget* next = dlg.Control(order[i - 1])->nextInFocusChain();
        // Widgets with NoFocus, such as the labels, sit in the focus chain but are skipped when
        // tabbing.
        while (next && next->focusPolicy() == Qt::NoFocus) {
            next = next->nextInFocusChain();
        }
        EXPECT_EQ(next, dlg.Control(order[i])) << "after " << order[i - 1];
    }
}

TEST_F(OutputOptionsDialog, RadioButtonClicksSwitchTheProtectionControls) {
    CPDFOutputOptionDlg dlg;
    // The handler runs while DoModal blocks below; clicking Cancel ends the showing so DoModal can
    // return.
    ModalDriver driver;
    driver.when<CPDFOutputOptionDlg>([](CPDFOutputOptionDlg* d) {
        EXPECT_TRUE(button(*d, ids::IDC_UNPROTECTED)->isChecked());
        EXPECT_FALSE(button(*d, ids::IDC_PROTECT)->isChecked());
        expectProtectionControlsEnabled(*d, false, "at first");
        clickButton(button(*d, ids::IDC_PROTECT));
        expectProtectionControlsEnabled(*d, true, "after Protect");
        clickButton(button(*d, ids::IDC_UNPROTECTED));
        expectProtectionControlsEnabled(*d, false, "after Unprotected");
        clickButton(button(*d, ids::IDC_PROTECT));
        // Typing works here only because clicking Protect has just enabled the field.
        QTest::keyClicks(passwordEdit(*d), "abc");
        EXPECT_EQ(passwordEdit(*d)->text(), "abc");
        postClick(d->Control(ids::IDCANCEL));
    });
    // DoModal returns the id of the button that closed the dialog.
    EXPECT_EQ(dlg.DoModal(), ids::IDCANCEL);
}

TEST_F(OutputOptionsDialog, RefusesIncompleteProtectionAndStaysOpen) {
    struct Case {
        const char* name;
        Input input;
        int message;
    };
    const Case cases[] = {
        {"Printing without password",
         {ids::IDC_PROTECT, "", false, {ids::IDC_REQUIRE_PRINTING}},
         ids::IDS_EMPTY_PASSWORD},
        {"Viewing and Filling Forms without password",
         {ids::IDC_PROTECT, "", false, {ids::IDC_REQUIRE_VIEWING, ids::IDC_REQUIRE_FORMS}},
         ids::IDS_EMPTY_PASSWORD},
        {"password without any box",
         {ids::IDC_PROTECT, "secret", true, {}},
         ids::IDS_PASSWORD_WITHOUT_PERMISSIONS},
    };
    for (const Case& c : cases) {
        // A new recorder for each case, so the message count starts at zero.
        MessageBoxRecorder messages;
        CPDFOutputOptionDlg dlg;
        ModalDriver driver;
        // Two handlers are chained: the first presses OK, and the second checks that the dialog is
        // still open after the refusal and then cancels it.
        driver
            .when<CPDFOutputOptionDlg>([&](CPDFOutputOptionDlg* d) {
                enter(*d, c.input);
                clickButton(button(*d, ids::IDOK));
            })
            .when<CPDFOutputOptionDlg>([&](CPDFOutputOptionDlg* d) {
                // Still open, after exactly one message with the error icon, owned by the dialog.
                ASSERT_EQ(messages.requests().size(), 1u) << c.name;
                EXPECT_EQ(messages.requests()[0].text, LoadResString(c.message)) << c.name;
                EXPECT_EQ(messages.requests()[0].icon, MessageIcon::Error) << c.name;
                EXPECT_EQ(messages.requests()[0].owner, d) << c.name;
                postClick(d->Control(ids::IDCANCEL));
            });
        EXPECT_EQ(dlg.DoModal(), ids::IDCANCEL) << c.name;
        // After a refused OK followed by Cancel, none of the typed password or protection choice
        // reaches the results.
        EXPECT_TRUE(dlg.ownerPassword().isEmpty()) << c.name;
        EXPECT_TRUE(dlg.userPassword().isEmpty()) << c.name;
        EXPECT_EQ(dlg.choice().protectMode, 0) << c.name; // nothing kept from the refused OK
    }
}

TEST_F(OutputOptionsDialog, OkTurnsTheControlsIntoPasswordsAndPermissions) {
    struct Case {
        const char* name;
        Input input;
        QString owner, user;
        std::uint32_t permissions;
    };
    const Case cases[] = {
        {"unprotected", {0, "", false, {}}, "", "", 0xFFFFFFFF},
        {"protect, empty password, no box", {ids::IDC_PROTECT, "", false, {}}, "", "", 0xFFFFFFFF},
        {"only Viewing",
         {ids::IDC_PROTECT, "pw", true, {ids::IDC_REQUIRE_VIEWING}},
         "pw",
         "pw",
         0xFFFFFFFF},
        {"Printing and Copying",
         {ids::IDC_PROTECT, "pw", true, {ids::IDC_REQUIRE_PRINTING, ids::IDC_REQUIRE_COPYING}},
         "pw",
         "",
         0xFFFFF5EB},
        {"all five",
         {ids::IDC_PROTECT,
          QString::fromUtf8("p\xc3\xa4ss w"),
          true,
          {ids::IDC_REQUIRE_VIEWING, ids::IDC_REQUIRE_PRINTING, ids::IDC_REQUIRE_ANNOTATION,
           ids::IDC_REQUIRE_FORMS, ids::IDC_REQUIRE_COPYING}},
         QString::fromUtf8("p\xc3\xa4ss w"),
         QString::fromUtf8("p\xc3\xa4ss w"),
         0xFFFFF4CB},
        {"boxes ticked, then back to Unprotected",
         {ids::IDC_PROTECT, "pw", true, {ids::IDC_REQUIRE_PRINTING}},
         "",
         "",
         0xFFFFF7FB},
    };
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        MessageBoxRecorder messages;
        CPDFOutputOptionDlg dlg;
        ModalDriver driver;
        driver.when<CPDFOutputOptionDlg>([&](CPDFOutputOptionDlg* d) {
            enter(*d, c.input);
            // Only the last case switches back to Unprotected after ticking; its expected mask
            // still differs from the unticked cases, so the tick is kept while both passwords are
            // cleared.
            if (k == std::size(cases) - 1) {
                clickButton(button(*d, ids::IDC_UNPROTECTED));
            }
            // Enter presses the default button, OK.
            QTest::keyClick(d->Control(ids::IDC_UNPROTECTED), Qt::Key_Return);
        });
        // The dialog must close with OK in every case, with no message raised.
        EXPECT_EQ(dlg.DoModal(), ids::IDOK) << c.name;
        EXPECT_TRUE(messages.requests().empty()) << c.name;
        EXPECT_EQ(dlg.ownerPassword(), c.owner) << c.name;
        EXPECT_EQ(dlg.userPassword(), c.user) << c.name;
        EXPECT_EQ(dlg.permissions(), c.permissions)
            << c.name << std::hex << " 0x" << dlg.permissions();
    }
}

TEST_F(OutputOptionsDialog, ReopeningShowsTheLastAcceptedChoice) {
    // One dialog object is reused across several showings, so each showing starts from what the
    // previous one accepted or kept.
    CPDFOutputOptionDlg dlg;
    {
        ModalDriver driver;
        driver.when<CPDFOutputOptionDlg>([](CPDFOutputOptionDlg* d) {
            enter(*d, {ids::IDC_PROTECT, "first", true, {ids::IDC_REQUIRE_PRINTING}});
            postClick(d->Control(ids::IDOK));
        });
        ASSERT_EQ(dlg.DoModal(), ids::IDOK);
    }
    {
        // The accepted password enables the controls; edits then Cancel change nothing.
        ModalDriver driver;
        driver.when<CPDFOutputOptionDlg>([](CPDFOutputOptionDlg* d) {
            EXPECT_TRUE(button(*d, ids::IDC_PROTECT)->isChecked());
            EXPECT_EQ(passwordEdit(*d)->text(), "first");
            EXPECT_TRUE(button(*d, ids::IDC_REQUIRE_PRINTING)->isChecked());
            expectProtectionControlsEnabled(*d, true, "after an accepted password");
            // Radio 0 leaves Protect selected; the new password and the Viewing tick are then
            // cancelled.
            enter(*d, {0, "second", true, {ids::IDC_REQUIRE_VIEWING}});
            postClick(d->Control(ids::IDCANCEL));
        });
        EXPECT_EQ(dlg.DoModal(), ids::IDCANCEL);
        EXPECT_EQ(dlg.ownerPassword(), "first");
        // The user password stays empty because Viewing was not ticked in the accepted showing.
        EXPECT_EQ(dlg.userPassword(), "");
        EXPECT_EQ(dlg.permissions(), 0xFFFFF7FBu);
    }
    {
        // The cancelled edits are gone; switching to Unprotected and OK clears the password but
        // keeps the ticks.
        ModalDriver driver;
        driver.when<CPDFOutputOptionDlg>([](CPDFOutputOptionDlg* d) {
            EXPECT_EQ(passwordEdit(*d)->text(), "first");
            EXPECT_FALSE(button(*d, ids::IDC_REQUIRE_VIEWING)->isChecked());
            clickButton(button(*d, ids::IDC_UNPROTECTED));
            postClick(d->Control(ids::IDOK));
        });
        ASSERT_EQ(dlg.DoModal(), ids::IDOK);
        // Accepting Unprotected clears the owner password, while the Printing tick stays and is
        // checked again in the next showing.
        EXPECT_EQ(dlg.ownerPassword(), "");
    }
    {
        ModalDriver driver;
        driver.when<CPDFOutputOptionDlg>([](CPDFOutputOptionDlg* d) {
            EXPECT_TRUE(button(*d, ids::IDC_UNPROTECTED)->isChecked());
            EXPECT_EQ(passwordEdit(*d)->text(), "");
            EXPECT_TRUE(button(*d, ids::IDC_REQUIRE_PRINTING)->isChecked());
            expectProtectionControlsEnabled(*d, false, "after accepting Unprotected");
            // "Protect with password:" with nothing else is accepted without a message.
            clickButton(button(*d, ids::IDC_PROTECT));
            // This click unticks Printing, leaving Protect with an empty password and no box,
            // which is accepted without a message.
            clickButton(button(*d, ids::IDC_REQUIRE_PRINTING));
            postClick(d->Control(ids::IDOK));
        });
        MessageBoxRecorder messages;
        ASSERT_EQ(dlg.DoModal(), ids::IDOK);
        EXPECT_TRUE(messages.requests().empty());
        EXPECT_TRUE(dlg.ownerPassword().isEmpty());
    }
    {
        // Protect is selected again, but without an accepted password the controls stay off
        // until a radio button is clicked.
        ModalDriver driver;
        driver.when<CPDFOutputOptionDlg>([](CPDFOutputOptionDlg* d) {
            // The radio state is restored, but the protection controls stay disabled until a radio
            // button is clicked again.
            EXPECT_TRUE(button(*d, ids::IDC_PROTECT)->isChecked());
            expectProtectionControlsEnabled(*d, false, "after protect with no password");
            clickButton(button(*d, ids::IDC_PROTECT));
            expectProtectionControlsEnabled(*d, true, "after clicking Protect again");
            postClick(d->Control(ids::IDCANCEL));
        });
        EXPECT_EQ(dlg.DoModal(), ids::IDCANCEL);
    }
}

// AES-128 takes only passwords that every reader matches as typed; a Cyrillic or Japanese one is
// refused with a message that offers AES-256, which takes it. The encryption accepted last is the
// one the next save's dialog starts with.
TEST_F(OutputOptionsDialog, EncryptionIsChosenCheckedAgainstThePasswordAndRemembered) {
    // Two passwords the test expects AES-128 to refuse.
    const QString russian = QString::fromUtf8("\xd0\xbf\xd0\xb0\xd1\x80\xd0\xbe\xd0\xbb\xd1\x8c");
    const QString japanese =
        QString::fromUtf8("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x83\x91\xe3\x82\xb9");
    for (const QString& password : {russian, japanese}) {
        SCOPED_TRACE(password.toStdString());
        // The setting is reset on each pass because the previous pass accepted AES-256 and stored
        // it.
        WriteProfileString(kOptions, kEncryption, QString()); // never chosen: AES-128
        MessageBoxRecorder messages;
        CPDFOutputOptionDlg dlg;
        ModalDriver driver;
        driver
            .when<CPDFOutputOptionDlg>([&](CPDFOutputOptionDlg* d) {
                enter(*d, {ids::IDC_PROTECT, password, true, {ids::IDC_REQUIRE_VIEWING}});
                clickButton(button(*d, ids::IDOK));
            })
            .when<CPDFOutputOptionDlg>([&](CPDFOutputOptionDlg* d) {
                // Refused under AES-128; the dialog stays open, the message names AES-256.
                ASSERT_EQ(messages.requests().size(), 1u);
                EXPECT_EQ(messages.requests()[0].text,
                          LoadResString(ids::IDS_PASSWORD_NEEDS_AES256));
                EXPECT_TRUE(messages.requests()[0].text.contains("AES-256"));
                QComboBox* list = encryptionList(*d);
                list->setFocus();
                // Down moves the current item from index 0 to index 1.
                QTest::keyClick(list, Qt::Key_Down); // AES-256
                clickButton(button(*d, ids::IDOK));
            });
        ASSERT_EQ(dlg.DoModal(), ids::IDOK);
        // The second OK raises no further message, so the count is still one.
        EXPECT_EQ(messages.requests().size(), 1u);
        EXPECT_EQ(dlg.ownerPassword(), password);
        EXPECT_EQ(dlg.userPassword(), password);
        EXPECT_EQ(dlg.protection().encryption, OutputEncryption::Aes256);
        // The stored value is the list item's text.
        EXPECT_EQ(GetProfileString(kOptions, kEncryption), "AES-256");
    }

    // The next save starts with AES-256; a Latin-1 password then AES-128 is accepted and kept.
    CPDFOutputOptionDlg next;
    ModalDriver driver;
    driver.when<CPDFOutputOptionDlg>([](CPDFOutputOptionDlg* d) {
        EXPECT_EQ(encryptionList(*d)->currentText(), "AES-256");
        expectProtectionControlsEnabled(*d, false, "before Protect");
        enter(*d, {ids::IDC_PROTECT,
                   QString::fromUtf8("caf\xc3\xa9"),
                   true,
                   {ids::IDC_REQUIRE_PRINTING}});
        // The setting now starts at AES-256, so index 0 is chosen here to accept under AES-128.
        encryptionList(*d)->setCurrentIndex(0);
        postClick(d->Control(ids::IDOK));
    });
    MessageBoxRecorder messages;
    ASSERT_EQ(next.DoModal(), ids::IDOK);
    EXPECT_TRUE(messages.requests().empty());
    EXPECT_EQ(next.protection().encryption, OutputEncryption::Aes128);
    EXPECT_EQ(GetProfileString(kOptions, kEncryption), "AES-128");
    // A fresh dialog reads the setting just stored and starts with AES-128.
    EXPECT_EQ(CPDFOutputOptionDlg().choice().encryption, OutputEncryption::Aes128);
}

// The double-sided box, independent of the protection, keeps the choice of the last accepted
// showing in the settings for the next save's dialog; a cancelled showing, or an OK refused for
// the password, keeps nothing. Acceptance is signalled (the save flow passes the choice on then).
TEST_F(OutputOptionsDialog, DoubleSidedIsRememberedWhenAccepted) {
    struct Step {
        const char* what;
        bool startsTicked;
        bool refusedPassword; // also asks for a password without a box ticked
        int button;           // pressed after the double-sided box was clicked
        int result;
        bool doubleSided; // after the showing, in the dialog and in the settings
    };
    // Each step creates a new dialog, and its starting tick comes from the settings left by the
    // steps before it. The cancelled step and the refused step both leave the earlier accepted
    // value in place.
    const Step steps[] = {
        {"ticked and accepted", false, false, ids::IDOK, ids::IDOK, true},
        {"a new dialog starts ticked; cancelled", true, false, ids::IDCANCEL, ids::IDCANCEL, true},
        {"OK refused for the password", true, true, ids::IDOK, ids::IDCANCEL, true},
        {"unticked and accepted", true, false, ids::IDOK, ids::IDOK, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // A new dialog per step, so only the settings carry state between steps.
        CPDFOutputOptionDlg dlg; // a new one, as each save makes
        int accepted = 0;
        // Counts emissions of the accepted signal, so a refused or cancelled showing can be
        // checked to emit none.
        QObject::connect(&dlg, &QDialog::accepted, [&accepted] { ++accepted; });
        MessageBoxRecorder messages;
        CPDFOutputOptionDlg::SetAnswerer([&](CPDFOutputOptionDlg& d) {
            auto* box = qobject_cast<QCheckBox*>(d.Control(ids::IDC_DOUBLE_SIDED));
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->isChecked(), step.startsTicked);
            EXPECT_TRUE(box->isEnabled()); // while "Unprotected" too
            box->click();
            if (step.refusedPassword) {
                // Non-mouse input, because the answerer works on a dialog that is not shown. The
                // password with no box ticked makes OK be refused.
                enter(d, {ids::IDC_PROTECT, QStringLiteral("secret"), true, {}}, false);
            }
            // After a refused OK the dialog stays open, and DoModal reports Cancel.
            button(d, step.button)->click();
        });
        EXPECT_EQ(dlg.DoModal(), step.result);
        EXPECT_EQ(messages.requests().size(), step.refusedPassword ? 1u : 0u);
        EXPECT_EQ(accepted, step.result == ids::IDOK ? 1 : 0);
        EXPECT_EQ(dlg.doubleSided(), step.doubleSided);
        // The -1 default makes a missing setting fail both the 1 and the 0 comparisons.
        EXPECT_EQ(GetProfileInt(kOptions, kDoubleSided, -1), step.doubleSided ? 1 : 0);
    }
}

TEST_F(OutputOptionsDialog, ParentedOnlyWhileShownAndAnswerableWithoutAWindow) {
    CPDFOutputOptionDlg dlg;
    QWidget owner;
    bool answered = false;
    // The answerer runs during DoModal while the dialog is parented to `owner` but hidden.
    CPDFOutputOptionDlg::SetAnswerer([&](CPDFOutputOptionDlg& d) {
        answered = true;
        EXPECT_EQ(d.parentWidget(), &owner);
        EXPECT_FALSE(d.isVisible());
        enter(d, {ids::IDC_PROTECT, "x", true, {ids::IDC_REQUIRE_COPYING}}, false);
        button(d, ids::IDOK)->click();
    });
    EXPECT_EQ(dlg.DoModal(&owner), ids::IDOK);
    EXPECT_TRUE(answered);
    // DoModal removes the parent again after the answer.
    EXPECT_EQ(dlg.parentWidget(), nullptr);
    EXPECT_EQ(dlg.ownerPassword(), "x");
    // Expected mask when Copying is the only box ticked.
    EXPECT_EQ(dlg.permissions(), 0xFFFFFDEFu);

    // An answerer that leaves the dialog open counts as Cancel.
    CPDFOutputOptionDlg::SetAnswerer([](CPDFOutputOptionDlg&) {});
    EXPECT_EQ(dlg.DoModal(&owner), ids::IDCANCEL);
    // The earlier accepted password survives the showing counted as Cancel.
    EXPECT_EQ(dlg.ownerPassword(), "x");
}

} // namespace
