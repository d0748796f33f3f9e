/*
 * Keeps the user's documents as an ordered list of owned CDoc objects and announces each change to
 * one optional sink. Adding opens a CDoc on the page manager and appends it. Removing, clearing
 * and moving find documents by pointer with IndexOf, so a pointer that is not in the list is
 * ignored. Steps that follow a notification check the list again, because a receiver may change
 * it. Page-ready events from the manager are passed on for each document that shows that instance.
 */
#include "engine/DocumentList.h"

#include "engine/CDoc.h"
#include "engine/DocumentPrompts.h"
#include "engine/PDFInstance.h"
#include "res/Strings.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace plyfold {

// A null manager falls back to the process-wide service, so m_manager is never null.
DocumentList::DocumentList(EventNotify* sink, PDFInstanceManager* manager)
    : m_sink(sink), m_manager(manager != nullptr ? manager : &PDFInstanceManager::Global()) {}

DocumentList::~DocumentList() {
    // Newest first, so that each release finds the registry as it was built.
    while (!m_documents.empty()) {
        m_documents.pop_back();
    }
}

int DocumentList::IndexOf(const CDoc* doc) const {
    for (std::size_t i = 0; i < m_documents.size(); ++i) {
        if (m_documents[i].get() == doc) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void DocumentList::Notify(NotifyCode code, NotifyData data) {
    if (m_sink != nullptr) {
        m_sink->Notify(code, data);
    }
}

CDoc* DocumentList::AddDocument(const QString& path) {
    auto doc = std::make_unique<CDoc>(m_manager);
    // The document is tied to this list and appended only after it opened; on failure the list is
    // not touched.
    if (!doc->Open(path)) {
        doc.reset();
        ReportError({m_messageOwner, FormatResString(ids::IDS_OPEN_FAILED, {path}), {}});
        return nullptr;
    }
    doc->m_list = this;
    CDoc* added = doc.get();
    m_documents.push_back(std::move(doc));
    Notify(NotifyCode::DocAdded, added);
    return added;
}

int DocumentList::AddFolderContents(const QString& folder) {
    // Only the folder's own entries; "*.pdf" matches whatever the letter case, as users expect
    // from a file name extension, and entries come in name order so repeated runs agree.
    QDir dir(folder);
    dir.setNameFilters({QStringLiteral("*.pdf")});
    // Dirs is included so that a folder whose name matches is offered to AddDocument and fails
    // there with the open error.
    dir.setFilter(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    dir.setSorting(QDir::Name);
    const QStringList names = dir.entryList();
    QString base = folder;
    // A separator is added only when the folder does not already end in one, so "docs" and "docs/"
    // give the same paths.
    if (!base.endsWith(QLatin1Char('/')) && !base.endsWith(QDir::separator())) {
        base += QDir::separator();
    }
    int added = 0;
    for (const QString& name : names) {
        if (AddDocument(base + name) != nullptr) {
            ++added;
        }
    }
    return added;
}

void DocumentList::RemoveDocument(CDoc* doc) {
    const int index = IndexOf(doc);
    if (index < 0) {
        return;
    }
    Notify(NotifyCode::DocRemoved, doc);
    // The sink may have changed the list meanwhile; look the document up again.
    const int now = IndexOf(doc);
    if (now < 0) {
        return;
    }
    // The document leaves the vector first and has its back pointer cleared; it is destroyed at
    // the end of this scope.
    std::unique_ptr<CDoc> owned = std::move(m_documents[std::size_t(now)]);
    m_documents.erase(m_documents.begin() + now);
    owned->m_list = nullptr;
}

void DocumentList::ClearDocuments() {
    while (!m_documents.empty()) {
        // The front is taken anew each time, since each removal's notification may change the
        // list.
        RemoveDocument(m_documents.front().get());
    }
}

void DocumentList::SetDoubleSided(bool doubleSided) {
    if (doubleSided == m_doubleSided) {
        return;
    }
    m_doubleSided = doubleSided;
    Notify(NotifyCode::DoubleSidedChanged, nullptr);
}

bool DocumentList::AddsBlankAfter(const CDoc& doc) const {
    // For example, with double-sided output on, an included document of 5 chosen pages gets a
    // blank page and one of 4 does not.
    return m_doubleSided && doc.included() && doc.ranges().PageCount() % 2 != 0;
}

void DocumentList::MoveDocument(CDoc* doc, CDoc* anchor) {
    const int index = IndexOf(doc);
    if (index < 0) {
        return;
    }
    std::unique_ptr<CDoc> owned = std::move(m_documents[std::size_t(index)]);
    m_documents.erase(m_documents.begin() + index);
    // The anchor is looked up after doc is erased: in A B C, moving A after C leaves B C, finds C
    // at 1 and inserts at 2, giving B C A.
    const int anchorIndex = anchor != nullptr ? IndexOf(anchor) : -1;
    const auto place =
        anchorIndex < 0 ? m_documents.begin() : m_documents.begin() + anchorIndex + 1;
    m_documents.insert(place, std::move(owned));
    Notify(NotifyCode::DocOrderChanged, nullptr);
}

void DocumentList::OnPageRetrieved(PDFInstance* instance, int page) {
    // Collect first: a receiver may change the list while it is told.
    std::vector<CDoc*> showing;
    for (const auto& doc : m_documents) {
        if (doc->instance() == instance) {
            showing.push_back(doc.get());
        }
    }
    for (CDoc* doc : showing) {
        // A document removed by an earlier receiver is skipped.
        if (IndexOf(doc) < 0) {
            continue;
        }
        PageRetrievedInfo info{doc, page};
        Notify(NotifyCode::PageRetrieved, &info);
    }
}

} // namespace plyfold
