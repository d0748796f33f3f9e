/*
 * Checks the pure helpers behind the save path's output options and dialog layout: turning the
 * permission boxes into a 32-bit permission word, validating a protection choice into a message id
 * or 0, computing the passwords and word the writer receives, converting a string-table file
 * filter into Qt name filters, and scaling dialog units with a font. Each test is table-driven: a
 * local Case array lists inputs and expected outputs, and a loop checks every row with a stream
 * message naming the row, so a failure points at its case. The accepted-choices test asserts
 * validation passes before it computes a result.
 */
#include "app/OutputProtection.h"
#include "app/FileDialogFilter.h"
#include "controls/DialogUnits.h"
#include "res/Strings.h"

#include <QFont>
#include <QFontMetrics>
#include <gtest/gtest.h>

using namespace plyfold;

namespace {

// Each required action clears its bits from an all-set word. For example, printing and copying
// together clear 0x4|0x800|0x10|0x200 = 0xA14, giving ~0xA14 = 0xFFFFF5EB. Viewing has no
// parameter here and no bit.
TEST(OutputProtection, PermissionWordClearsTheBitsOfEachRequiredAction) {
    struct Case {
        bool printing, copying, annotation, forms;
        std::uint32_t word;
    };
    const Case cases[] = {
        {false, false, false, false, 0xFFFFFFFF},
        {true, false, false, false, 0xFFFFF7FB}, // print 0x4, high-quality print 0x800
        {false, true, false, false, 0xFFFFFDEF}, // copy 0x10, accessibility 0x200
        {false, false, true, false, 0xFFFFFFDF}, // annotate 0x20
        {false, false, false, true, 0xFFFFFEFF}, // fill forms 0x100
        {true, true, false, false, 0xFFFFF5EB},
        {true, true, true, true, 0xFFFFF4CB},
        {false, true, true, true, 0xFFFFFCCF},
    };
    for (const Case& c : cases) {
        const std::uint32_t word = PermissionWord(c.printing, c.copying, c.annotation, c.forms);
        // std::hex makes the word print in hex; the four flags follow as 0/1 digits, so printing
        // plus copying reads 1100.
        EXPECT_EQ(word, c.word) << std::hex << "got 0x" << word << " for " << c.printing
                                << c.copying << c.annotation << c.forms;
        // Modify contents, assemble and everything above 0x800 stay allowed in every case.
        EXPECT_EQ(word & 0xFFFFF408, 0xFFFFF408u);
    }
}

// Mode 0 is accepted whatever is typed. In mode 1, a ticked box without a password gives
// IDS_EMPTY_PASSWORD, and a password with no box gives IDS_PASSWORD_WITHOUT_PERMISSIONS. Mode 1
// with neither a password nor a box passes, and viewing alone counts as a box.
TEST(OutputProtection, ValidationRefusesAPasswordWithoutUseAndUseWithoutPassword) {
    struct Case {
        OutputProtectionChoice choice;
        int message;
    };
    // Builds the aggregate in field order, so each row reads mode, password, then viewing,
    // printing, copying, annotation, forms.
    auto choice = [](int mode, const QString& password, bool viewing, bool printing, bool copying,
                     bool annotation, bool forms) {
        return OutputProtectionChoice{mode,    password,   viewing, printing,
                                      copying, annotation, forms};
    };
    const Case cases[] = {
        {choice(0, "", false, false, false, false, false), 0},
        {choice(0, "secret", false, false, false, false, false), 0},
        {choice(0, "", true, true, true, true, true), 0},
        {choice(1, "", false, false, false, false, false), 0},
        {choice(1, "", false, true, false, false, false), ids::IDS_EMPTY_PASSWORD},
        {choice(1, "", false, false, false, false, true), ids::IDS_EMPTY_PASSWORD},
        {choice(1, "secret", false, false, false, false, false),
         ids::IDS_PASSWORD_WITHOUT_PERMISSIONS},
        {choice(1, "secret", true, false, false, false, false), 0},
        {choice(1, "secret", false, false, true, false, false), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ValidateOutputProtection(c.choice), c.message)
            << "mode " << c.choice.protectMode << " password \"" << c.choice.password.toStdString()
            << "\"";
    }
    // The ids are pinned to their exact English texts, so a string-table edit fails here too.
    EXPECT_EQ(LoadResString(ids::IDS_EMPTY_PASSWORD), "Error: you must enter a non-empty password");
    EXPECT_EQ(LoadResString(ids::IDS_PASSWORD_WITHOUT_PERMISSIONS),
              "Error: you've entered a password, but didn't select any permissions to require "
              "that password");
}

// AES-128 stores a password in the single-byte form readers match a typed one in, which holds
// printable ASCII and Latin-1 only; any other password is refused with a message offering AES-256,
// which holds every password.
TEST(OutputProtection, PasswordsThatAes128CannotHoldAreSentToAes256) {
    const struct {
        const char16_t* password;
        bool fitsAes128;
    } cases[] = {
        {u"secret 1+1=2", true},
        {u"p\u00e4ssw\u00f6rt", true},
        {u"\u00bfcaf\u00e9? \u00c6\u00d8\u00ff", true},
        {u"\u043f\u0430\u0440\u043e\u043b\u044c", false}, // Cyrillic
        {u"\u65e5\u672c\u8a9e\u30d1\u30b9", false},       // Japanese
        {u"\u20acuro", false},        // the euro sign: PDFDocEncoding has it, Latin-1 does not
        {u"soft\u00adhyphen", false}, // Latin-1 has it, PDFDocEncoding does not
        {u"non\u00a0breaking", false},
        {u"tab\there", false},
        {u"key \U0001F511", false},
    };
    for (const auto& row : cases) {
        // The key emoji becomes a surrogate pair in QString, well outside Latin-1.
        const QString password = QString::fromUtf16(row.password);
        SCOPED_TRACE(password.toStdString());
        EXPECT_EQ(PasswordFitsAes128(password), row.fitsAes128);
        // Mode 1 with only viewing ticked passes every other check, so the password's encoding is
        // the only possible refusal while the encryption is left at its default.
        OutputProtectionChoice choice{1, password, true, false, false, false, false};
        EXPECT_EQ(ValidateOutputProtection(choice),
                  row.fitsAes128 ? 0 : ids::IDS_PASSWORD_NEEDS_AES256);
        choice.encryption = OutputEncryption::Aes256;
        EXPECT_EQ(ValidateOutputProtection(choice), 0);
        // The computed result carries the chosen encryption through.
        EXPECT_EQ(ComputeOutputProtection(choice).encryption, OutputEncryption::Aes256);
        // "Unprotected" ignores the password whatever it is.
        choice.protectMode = 0;
        // Resetting to AES-128 shows that mode 0 skips the encoding check itself, rather than
        // passing because AES-256 was still set.
        choice.encryption = OutputEncryption::Aes128;
        EXPECT_EQ(ValidateOutputProtection(choice), 0);
    }
    EXPECT_TRUE(LoadResString(ids::IDS_PASSWORD_NEEDS_AES256).contains("AES-256"));
}

// In mode 1 with a password and a box, the owner password is the typed one; the user password is
// set only when viewing is required, so a file restricted only in printing and copying opens
// without one. Mode 0 and an empty mode-1 password give empty passwords and Encrypts() false, yet
// mode 0 still turns its boxes into a word: 0xFFFFF7FB for printing.
TEST(OutputProtection, AcceptedChoicesBecomePasswordsAndPermissionWord) {
    struct Case {
        const char* name;
        OutputProtectionChoice choice;
        OutputProtection result;
        bool encrypts;
    };
    const Case cases[] = {
        {"unprotected", {0, "", false, false, false, false, false}, {"", "", 0xFFFFFFFF}, false},
        {"unprotected ignores a typed password and its boxes",
         {0, "secret", true, true, false, false, false},
         {"", "", 0xFFFFF7FB},
         false},
        {"protect, empty password, no box",
         {1, "", false, false, false, false, false},
         {"", "", 0xFFFFFFFF},
         false},
        {"protect, only viewing",
         {1, "pw", true, false, false, false, false},
         {"pw", "pw", 0xFFFFFFFF},
         true},
        {"protect, printing and copying",
         {1, "pw", false, true, true, false, false},
         {"pw", "", 0xFFFFF5EB},
         true},
        {"protect, all five",
         {1, "pw", true, true, true, true, true},
         {"pw", "pw", 0xFFFFF4CB},
         true},
    };
    for (const Case& c : cases) {
        // ASSERT, not EXPECT: a computed result is only meaningful for a choice that validation
        // accepts.
        ASSERT_EQ(ValidateOutputProtection(c.choice), 0) << c.name;
        const OutputProtection result = ComputeOutputProtection(c.choice);
        EXPECT_EQ(result.ownerPassword, c.result.ownerPassword) << c.name;
        EXPECT_EQ(result.userPassword, c.result.userPassword) << c.name;
        EXPECT_EQ(result.permissions, c.result.permissions) << c.name;
        EXPECT_EQ(result.Encrypts(), c.encrypts) << c.name;
    }
}

// The string-table form alternates a display name and its patterns with '|', joins patterns with
// ';' and ends with '||'. Patterns are appended to the name in parentheses, space-separated,
// unless the name already shows them. A trailing name without patterns is dropped, as is a pair
// with an empty name, and an empty string gives no filters.
TEST(FileDialogFilter, ConvertsTheStringTableFormToNameFilters) {
    struct Case {
        QString filter;
        QStringList expected;
    };
    const Case cases[] = {
        {LoadResString(ids::IDS_PDF_FILTER), {"PDF Files (*.pdf)", "All Files (*)"}},
        {"Images|*.png;*.jpg||", {"Images (*.png *.jpg)"}},
        {"Text (*.txt)|*.txt|Broken", {"Text (*.txt)"}},
        {"|*.pdf|No patterns||", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NameFiltersFromResFilter(c.filter), c.expected) << c.filter.toStdString();
    }
}

// X(4) equals BaseX and Y(8) equals BaseY, so a horizontal unit is a quarter of the font-derived
// base width and a vertical unit an eighth of the font height.
TEST(DialogUnits, ScaleWithTheFontAndMapEachEdge) {
    QFont font;
    font.setPixelSize(13);
    const DialogUnits du(font);
    const QFontMetrics metrics(font);
    EXPECT_EQ(du.BaseY(), metrics.height());
    EXPECT_GT(du.BaseX(), 0);
    EXPECT_EQ(du.X(4), du.BaseX());
    EXPECT_EQ(du.Y(8), du.BaseY());
    EXPECT_EQ(du.X(0), 0);
    // Rectangles map left and right edges separately, so neighbouring controls never overlap.
    const QRect a = du.Rect(7, 44, 87, 14);
    // a spans 7..94 and b starts at 94, so a's right edge and b's left edge both map through X(94)
    // and meet exactly whatever the rounding.
    const QRect b = du.Rect(94, 44, 10, 14);
    EXPECT_EQ(a.left() + a.width(), b.left());
    EXPECT_EQ(a.top(), du.Y(44));
    // QRect::bottom is top + height - 1, hence the + 1 to reach Y(44 + 14).
    EXPECT_EQ(a.bottom() + 1, du.Y(58));

    QFont larger = font;
    larger.setPixelSize(26);
    // Doubling the pixel size must widen the same 138-unit span.
    EXPECT_GT(DialogUnits(larger).X(138), du.X(138));
}

} // namespace
