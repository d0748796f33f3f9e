// The viewer layer (what the window shows) and the splice layer (what Save Merged copies) must
// agree on what a file holds: every file of the hostile corpus and of the wide corpus is opened
// by both as the window opens it, without a password, in a child process under a time limit and a
// memory bound, and both find the same number of pages, or both refuse it for the same reason (a
// password is needed, or the file cannot be read). Both read a page tree by one rule and try a
// password in the same spellings; where the two libraries repair a damaged file differently, each
// falls back on a copy the other writes of what it reads.

#include "engine/RepairedCopy.h"
#include "engine/ViewerLoad.h"
#include "platform/splice/XpdfSplice.h"
#include "platform/viewer/XpdfViewer.h"
#include "support/BoundedChild.h"
#include "support/HostileCorpus.h"
#include "support/SyntheticPdf.h"
#include "support/WideCorpus.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace plyfold {
namespace {

constexpr int kChunks = 6;
constexpr long kPeakBoundKb = 2048L * 1024;

struct LayerCase {
    std::string name;
    QString path;
};

// Every hostile case, then every wide case the stride takes.
std::vector<LayerCase> AllCases() {
    std::vector<LayerCase> cases;
    for (const test::HostileCase& c : test::readHostileCorpus())
        cases.push_back({"hostile/" + c.name.toStdString(), c.path});
    const std::vector<test::WideCase> wide = test::readWideCorpus();
    const auto stride = static_cast<std::size_t>(test::wideCorpusStride());
    for (std::size_t i = 0; i < wide.size(); i += stride)
        cases.push_back({"wide/" + wide[i].file.toStdString(), wide[i].path});
    return cases;
}

// What each layer makes of the file, as the window reads it: "open N" with its page count,
// "password" when it needs one, "unreadable" otherwise. The report is the viewer's word (which
// falls back on the splicing layer's plain copy), a space, then the splice layer's (which falls
// back on the viewer's repaired copy, as the window's merge does).
std::string OpenInBothLayers(const QString& path) {
    const auto* wide = reinterpret_cast<const char16_t*>(path.utf16());
    std::string report;
    pdfInitLibrary(nullptr);
    xpdfSpliceInit();
    PdfViewerHandle viewer = 0;
    if (pdfCreateViewer(&viewer, nullptr) != kPdfOk)
        return "no-viewer";
    int viewerPages = 0;
    switch (LoadIntoViewer(viewer, path, nullptr)) {
    case ViewerLoad::Loaded:
        viewerPages = pdfGetNumPages(viewer);
        report = "open:" + std::to_string(viewerPages);
        break;
    case ViewerLoad::NeedsPassword:
        report = "password";
        break;
    case ViewerLoad::Failed:
        report = "unreadable";
        break;
    }
    pdfDestroyViewer(viewer);

    XpdfSpliceOpenError error = XpdfSpliceOpenError::None;
    const SpliceInputHandle input(xpdfSpliceOpenInputExW(wide, nullptr, &error));
    const int splicePages = input != nullptr ? xpdfSpliceGetPageCount(input.get()) : -1;
    if (error == XpdfSpliceOpenError::Password)
        report += " password";
    else if (viewerPages > 0 && splicePages != viewerPages &&
             WriteRepairedCopy(path, QString(), viewerPages) != nullptr)
        report += " open:" + std::to_string(viewerPages);
    else
        report += splicePages >= 0 ? " open:" + std::to_string(splicePages) : " unreadable";
    return report;
}

// The page-tree rule both layers follow, shape by shape: what readers show. Kids that are no
// dictionary are left out, a node is entered once however often it is reached, a page listed
// twice is shown twice, a catalog whose /Pages is a page holds that page, counts are not trusted,
// and a tree without any page is refused.
TEST(LayerAgreement, PageTreeShapesGiveThePagesReadersShow) {
    const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
    const auto page = [](int parent) {
        return "<< /Type /Page /Parent " + std::to_string(parent) +
               " 0 R /MediaBox [0 0 200 200] >>";
    };
    const auto root = [](const std::string& kids, int count) {
        return "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>";
    };
    struct Shape {
        const char* name;
        std::vector<std::string> objects;
        const char* expected; // in both layers
    };
    // A chain of 300 nodes (objects 3 to 302) with a page (303) at its foot, under a root that
    // also holds a page of its own (304): the page too deep to be reached is left out.
    std::vector<std::string> deep{catalog, root("304 0 R 3 0 R", 2)};
    for (int node = 3; node <= 302; ++node)
        deep.push_back("<< /Type /Pages /Parent " + std::to_string(node - 1) + " 0 R /Kids [" +
                       std::to_string(node + 1) + " 0 R] /Count 1 >>");
    deep.push_back(page(302));
    deep.push_back(page(2));
    const Shape shapes[] = {
        {"kids that are no dictionary",
         {catalog, root("3 0 R 42 4 0 R (x) null 5 0 R", 5), page(2), page(2), page(2)},
         "open:3"},
        {"a kid naming a missing object",
         {catalog, root("3 0 R 99 0 R 4 0 R", 3), page(2), page(2)},
         "open:2"},
        {"a root that is a page", {catalog, "<< /Type /Page /MediaBox [0 0 200 200] >>"}, "open:1"},
        {"a root page without a type", {catalog, "<< /MediaBox [0 0 200 200] >>"}, "open:1"},
        {"a loop back to the root",
         {catalog, root("3 0 R 4 0 R", 2), page(2),
          "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 2 0 R] /Count 1 >>", page(4)},
         "open:2"},
        {"a node listed twice",
         {catalog, root("3 0 R 3 0 R", 2),
          "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 1 >>", page(3)},
         "open:1"},
        {"a page listed twice", {catalog, root("3 0 R 3 0 R", 2), page(2)}, "open:2"},
        {"a page with kids",
         {catalog, root("3 0 R", 1),
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Kids [4 0 R] >>", page(2)},
         "open:1"},
        {"nodes without a type",
         {catalog, "<< /Kids [3 0 R] /Count 2 >>", "<< /Parent 2 0 R /Kids [4 0 R 5 0 R] >>",
          page(3), page(3)},
         "open:2"},
        {"counts that lie", {catalog, root("3 0 R 4 0 R", 1000), page(2), page(2)}, "open:2"},
        {"a node nested too deeply", deep, "open:1"},
        {"no kids", {catalog, root("", 0)}, "unreadable"},
        {"only kids that are no dictionary", {catalog, root("42 (x)", 2)}, "unreadable"},
        {"a root that is an array", {catalog, "[3 0 R]", page(2)}, "unreadable"},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    test::ChildLimits limits;
    limits.seconds = test::UnderAddressSanitizer() ? 120 : 30;
    int n = 0;
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const QString path = test::WriteRawPdf(
            dir.path(), QString::number(++n) + QStringLiteral(".pdf"), shape.objects);
        const test::ChildOutcome outcome =
            test::RunBounded([&] { return OpenInBothLayers(path); }, limits);
        ASSERT_TRUE(outcome.exited && outcome.exitCode == 0) << outcome.describe();
        EXPECT_EQ(outcome.report, std::string(shape.expected) + " " + shape.expected)
            << "viewer, then splice layer";
    }
}

class LayerAgreement : public ::testing::TestWithParam<int> {};

TEST_P(LayerAgreement, BothLayersFindTheSamePagesOrTheSameRefusal) {
    const std::vector<LayerCase> cases = AllCases();
    ASSERT_FALSE(test::readHostileCorpus().empty())
        << "no corpus in " << test::hostileCorpusDir().toStdString();
    ASSERT_FALSE(test::readWideCorpus().empty())
        << "no corpus in " << test::wideCorpusDir().toStdString();
    test::ChildLimits limits;
    limits.seconds = test::UnderAddressSanitizer() ? 180 : 60;
    limits.addressSpace = std::size_t{3} << 30;
    for (std::size_t i = static_cast<std::size_t>(GetParam()); i < cases.size(); i += kChunks) {
        const LayerCase& c = cases[i];
        SCOPED_TRACE(c.name);
        const test::ChildOutcome outcome =
            test::RunBounded([&] { return OpenInBothLayers(c.path); }, limits);
        if (!outcome.exited || outcome.exitCode != 0) {
            ADD_FAILURE() << outcome.describe();
            continue;
        }
        EXPECT_LE(outcome.peakResidentKb, kPeakBoundKb) << outcome.describe();
        const QStringList words = QString::fromStdString(outcome.report).split(' ');
        ASSERT_EQ(words.size(), 2) << outcome.report;
        EXPECT_EQ(words[0].toStdString(), words[1].toStdString()) << "viewer, then splice layer";
    }
}

INSTANTIATE_TEST_SUITE_P(Chunk, LayerAgreement, ::testing::Range(0, kChunks));

} // namespace
} // namespace plyfold
