/*
 * Builds the object lists of small hand-made PDFs for the viewer tests and hands them to
 * WriteRawPdf, which numbers the objects from 1 in list order and adds the cross-reference table.
 * writeMiniPdf lays out a catalog, a root /Pages node, an intermediate /Pages node, and then a
 * page and content-stream pair for each page, so every object number follows from its position in
 * the list. wideTreeObjects returns a fixed eight-object document whose root /Kids and /Count are
 * written exactly as given. alternatingKids produces the /Kids entries for that document.
 */
#include "ViewerTestSupport.h"

#include <sstream>

namespace plyfold::test {

QString writeMiniPdf(const QString& dir, const QString& name, const std::vector<MiniPage>& pages,
                     const std::vector<MiniPage>& inherited, const std::string& inheritedRotate) {
    // Objects: 1 catalog, 2 root pages, 3 intermediate pages, then per page: page + content.
    std::vector<std::string> objects;
    // The root /Count covers both lists: for example, 2 direct pages and 1 inherited page give 3.
    const int total = static_cast<int>(pages.size() + inherited.size());
    // Page i is object 4 + 2i, with its content stream right after it: 4 and 5 for the first page,
    // 6 and 7 for the second. The inherited pages continue this numbering after the direct pages.
    auto pageObj = [](int i) { return 4 + 2 * i; };
    std::ostringstream kids, innerKids;
    for (std::size_t i = 0; i < pages.size(); ++i)
        kids << pageObj(static_cast<int>(i)) << " 0 R ";
    for (std::size_t i = 0; i < inherited.size(); ++i)
        innerKids << pageObj(static_cast<int>(pages.size() + i)) << " 0 R ";
    if (!inherited.empty())
        kids << "3 0 R";

    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [" + kids.str() + "] /Count " + std::to_string(total) +
                      " >>");
    // Object 3 is written even when no page is inherited. In that case no /Kids list names it.
    objects.push_back("<< /Type /Pages /Parent 2 0 R /Kids [" + innerKids.str() + "] /Count " +
                      std::to_string(inherited.size()) +
                      (inheritedRotate.empty() ? "" : " /Rotate " + inheritedRotate) + " >>");
    auto addPage = [&](const MiniPage& page, int parent) {
        // The page dictionary becomes object objects.size() + 1 and its content becomes the next
        // object. With three objects already present, the page is 4 and its content 5, which
        // matches pageObj.
        const int contentObj = static_cast<int>(objects.size()) + 2;
        std::string dict = "<< /Type /Page /Parent " + std::to_string(parent) + " 0 R /MediaBox " +
                           page.mediaBox + " /Contents " + std::to_string(contentObj) + " 0 R";
        if (!page.rotate.empty())
            dict += " /Rotate " + page.rotate;
        if (!page.extraFont.empty())
            dict += " /Resources << /Font << /F1 " + page.extraFont + " >> >>";
        dict += " >>";
        objects.push_back(dict);
        objects.push_back("<< /Length " + std::to_string(page.content.size()) + " >>\nstream\n" +
                          page.content + "\nendstream");
    };
    // Direct pages must be added before inherited ones, because the /Kids lists built above assume
    // that order.
    for (const MiniPage& page : pages)
        addPage(page, 2);
    for (const MiniPage& page : inherited)
        addPage(page, 3);

    return WriteRawPdf(dir, name, objects);
}

std::vector<std::string> wideTreeObjects(const std::vector<std::string>& kids, std::size_t count) {
    std::string list;
    for (const std::string& kid : kids)
        list += kid + " ";
    const std::string text = "BT /F1 24 Tf 72 700 Td (Wide) Tj ET";
    const std::string turned = "0 g 0 0 300 200 re f";
    return {"<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [" + list + "] /Count " + std::to_string(count) + " >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
            " /Resources << /Font << /F1 7 0 R >> >> >>",
            "<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Rotate 90 /Contents 6 0 R >>",
            "<< /Length " + std::to_string(turned.size()) + " >>\nstream\n" + turned +
                "\nendstream",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
            "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R] /Count 1 >>"};
}

std::vector<std::string> alternatingKids(std::size_t n) {
    std::vector<std::string> kids;
    // Even positions name page 3 and odd positions name page 5: n = 3 gives 3, 5, 3.
    for (std::size_t i = 0; i < n; ++i)
        kids.push_back(i % 2 == 0 ? "3 0 R" : "5 0 R");
    return kids;
}

} // namespace plyfold::test
