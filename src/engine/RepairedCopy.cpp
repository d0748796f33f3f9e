/*
 * Has the viewer engine write the file at path, opened with the password if one is given, into a
 * new memory file. The copy is returned only when the splicing layer opens it by name and counts
 * exactly `pages` pages.
 */
#include "engine/RepairedCopy.h"

#include "engine/TextConversion.h"
#include "platform/splice/XpdfSplice.h"
#include "platform/viewer/XpdfViewer.h"

namespace plyfold {

std::shared_ptr<const MemoryFile> WriteRepairedCopy(const QString& path, const QString& password,
                                                    int pages) {
    auto copy = std::make_shared<const MemoryFile>();
    // A zero or negative page count returns null before the engine writes anything.
    if (!copy->valid() || pages <= 0) {
        return nullptr;
    }
    const QByteArray narrow = ToNarrow(password);
    const char* typed = password.isEmpty() ? nullptr : narrow.constData();
    if (pdfWriteRepairedCopyW(reinterpret_cast<const char16_t*>(path.utf16()), typed,
                              copy->descriptor()) != kPdfOk) {
        return nullptr;
    }
    const QString name = copy->name();
    const SpliceInputHandle input(
        xpdfSpliceOpenInputExW(reinterpret_cast<const char16_t*>(name.utf16()), typed, nullptr));
    if (!input || xpdfSpliceGetPageCount(input.get()) != pages) {
        return nullptr;
    }
    return copy;
}

} // namespace plyfold
