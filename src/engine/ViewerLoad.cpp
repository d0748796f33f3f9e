#include "engine/ViewerLoad.h"

#include "engine/MemoryFile.h"
#include "engine/TextConversion.h"
#include "platform/splice/XpdfSplice.h"
#include "platform/viewer/XpdfViewer.h"

#include <optional>

namespace plyfold {

namespace {

const char16_t* wide(const QString& text) {
    return reinterpret_cast<const char16_t*>(text.utf16());
}

// Loads the splicing layer's plain copy of an opened input into the viewer. The engine opens the
// copy by its descriptor's name and holds its own descriptor of it, so the memory file lives on
// with the document and goes with it.
bool LoadPlainCopy(std::int32_t viewer, XpdfSpliceInput input) {
    const MemoryFile copy;
    return copy.valid() && xpdfSpliceWritePlainCopy(input, copy.descriptor()) &&
           pdfLoadFileW(viewer, wide(copy.name())) == kPdfOk;
}

} // namespace

ViewerLoad LoadIntoViewer(std::int32_t viewer, const QString& path, const QString* password) {
    const std::optional<QByteArray> narrow =
        password != nullptr ? std::optional<QByteArray>(ToNarrow(*password)) : std::nullopt;
    const std::int32_t loaded =
        narrow ? pdfLoadFileWithPasswordW(viewer, wide(path), narrow->constData())
               : pdfLoadFileW(viewer, wide(path));
    if (loaded == kPdfOk) {
        return ViewerLoad::Loaded;
    }
    XpdfSpliceOpenError error = XpdfSpliceOpenError::Unreadable;
    const SpliceInputHandle input(
        xpdfSpliceOpenInputExW(wide(path), narrow ? narrow->constData() : nullptr, &error));
    if (input && LoadPlainCopy(viewer, input.get())) {
        return ViewerLoad::Loaded;
    }
    // A password helps when either library says so; a file that neither reads stays refused.
    return loaded == kPdfErrEncrypted || error == XpdfSpliceOpenError::Password
               ? ViewerLoad::NeedsPassword
               : ViewerLoad::Failed;
}

} // namespace plyfold
