/*
 * Adapts the window's document list to the merge checks and writer that work on MergeSource
 * vectors. Most functions rebuild the sources with MergeSources on each call and forward to the
 * overload of the same name. WriteMergedFile runs MergeJob's Prepare, Write and Finish in that
 * order on the calling thread. WriteDocumentPages splices one document into an output the caller
 * already opened.
 */
#include "app/MergeDocuments.h"

#include "controls/MessageBox.h"
#include "engine/CDoc.h"
#include "engine/DocumentList.h"
#include "engine/PDFInstance.h"
#include "res/Strings.h"

#include <optional>
#include <utility>

namespace plyfold {

std::vector<MergeSource> MergeSources(const DocumentList& documents) {
    std::vector<MergeSource> sources;
    sources.reserve(documents.documents().size());
    for (const auto& doc : documents.documents()) {
        MergeSource source;
        source.path = doc->path();
        // A document without an instance gets an empty password, which the opener treats as no
        // password, and no repaired copy.
        source.password = doc->instance() != nullptr ? doc->instance()->password : QString();
        source.repaired = doc->instance() != nullptr ? doc->instance()->repairedCopy : nullptr;
        source.included = doc->included();
        source.ranges = doc->ranges();
        sources.push_back(std::move(source));
    }
    return sources;
}

std::int64_t CountSelectedPages(const DocumentList& documents) {
    return CountSelectedPages(MergeSources(documents));
}

int CountDistinctSources(const DocumentList& documents) {
    return CountDistinctSources(MergeSources(documents));
}

int CheckMergeSelection(const DocumentList& documents) {
    return CheckMergeSelection(MergeSources(documents));
}

bool IsExactInputPath(const DocumentList& documents, const QString& path) {
    return IsExactInputPath(MergeSources(documents), path);
}

bool IsSameFileAsInput(const DocumentList& documents, const QString& path) {
    return IsSameFileAsInput(MergeSources(documents), path);
}

bool IsInputFile(const DocumentList& documents, const QString& path) {
    return IsInputFile(MergeSources(documents), path);
}

bool WriteDocumentPages(const CDoc& doc, XpdfSpliceOutput output, QWidget* owner) {
    if (!doc.included()) {
        return true;
    }
    XpdfSpliceInput input = doc.OpenSpliceInput();
    bool success = input != nullptr;
    // Ranges are end-exclusive, so each splice call takes first through end - 1; the loop stops at
    // the first failing range.
    for (const PageRange& range : doc.ranges()) {
        if (!success) {
            break;
        }
        success = xpdfSpliceAddPages(input, range.first, range.end - 1, output);
    }
    // The input is closed whether or not the copy succeeded, and the failure message is shown once
    // per document.
    if (input != nullptr) {
        xpdfSpliceCloseInput(input);
    }
    if (!success) {
        AppMessageBox(owner, ids::IDS_READ_ERROR, {doc.GetPath()}, MessageIcon::Error);
    }
    return success;
}

MergeResult WriteMergedFile(const DocumentList& documents, const QString& path,
                            const OutputProtection* protection, QWidget* owner, bool outlines,
                            const XpdfSpliceProgress& progress) {
    MergeJob job;
    job.SetDoubleSided(documents.doubleSided());
    if (const MergeResult prepared = job.Prepare(MergeSources(documents), path, owner);
        prepared != MergeResult::Written) {
        return prepared;
    }
    std::optional<OutputProtection> given;
    if (protection != nullptr) {
        given = *protection;
    }
    // Finish moves the temporary file over the target only when Write reports Written; otherwise
    // it discards the file and shows the failure messages.
    return job.Finish(job.Write(given, outlines, progress), owner);
}

} // namespace plyfold
