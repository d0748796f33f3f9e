// The window reads a file when either PDF layer reads it, and Save Merged copies exactly the pages
// it shows: where the viewer layer cannot read a file, the window shows the splicing layer's plain
// copy of it; where the splicing layer cannot read it, or reads other pages, the merge reads the
// viewer layer's repaired copy. Real files of the wide corpus on which the two libraries part.

#include "app/DialogPrompts.h"
#include "app/MergeDocuments.h"
#include "app/MergeTestSupport.h"
#include "controls/CStringDlg.h"
#include "controls/MessageBox.h"
#include "engine/CDoc.h"
#include "engine/DocumentList.h"
#include "engine/PDFInstance.h"
#include "platform/splice/XpdfSplice.h"
#include "support/WideCorpus.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

namespace plyfold {
namespace {

TEST(WindowReading, AFileEitherLayerReadsIsShownAndMergedAsShown) {
    struct Case {
        const char* file;
        const char* parting; // how the two libraries part on it
        int pages;           // what the window shows and merges
    };
    const Case cases[] = {
        {"qpdf/bad11.pdf", "the viewer layer cannot read it", 1},
        {"qpdf/bad-encryption-length.pdf",
         "the viewer layer asks for a password; the splicing layer opens it without one", 1},
        {"pdfjs/PDFBOX-4352-0.pdf", "the splicing layer cannot read it", 1},
        {"qpdf/recover-xref-stream.pdf", "the splicing layer cannot read it", 1},
        {"qpdf/xref-compressed-in-compressed.pdf", "the layers find other pages", 29},
    };
    xpdfSpliceInit();
    std::string messages;
    SetMessageBoxAnswerer([&messages](const MessageBoxRequest& request) {
        messages += request.text.toStdString() + "\n";
        return int(QMessageBox::Ok);
    });
    SetStringDlgAnswerer([](const StringDlgRequest&) -> std::optional<QString> { return {}; });
    InstallDialogPrompts();
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.parting);
        messages.clear();
        PDFInstanceManager manager;
        DocumentList list{nullptr, &manager};
        const QString path = QDir(test::wideCorpusDir()).filePath(c.file);
        CDoc* doc = list.AddDocument(path);
        ASSERT_NE(doc, nullptr) << messages;
        EXPECT_EQ(doc->PageCount(), c.pages);
        EXPECT_FALSE(doc->instance()->GetPage(c.pages, true).isNull());

        const QString target = QDir(work.path()).filePath(QFileInfo(c.file).fileName());
        ASSERT_EQ(WriteMergedFile(list, target, nullptr, nullptr), MergeResult::Written)
            << messages;
        const test::ToolRun count =
            test::RunTool(QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), target});
        EXPECT_EQ(count.out.trimmed().toInt(), c.pages) << count.err.toStdString();
        // The merged file may carry the input's own damage (a broken content stream copied as it
        // is), no worse.
        const test::ToolRun check =
            test::RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), target});
        const test::ToolRun inputCheck =
            test::RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
        EXPECT_LE(test::CheckSeverity(check.exitCode), test::CheckSeverity(inputCheck.exitCode))
            << (check.out + check.err).toStdString();
    }
}

} // namespace
} // namespace plyfold
