/*
 * Opening either shares an instance already registered with the manager or opens and registers a
 * new one, then chooses every page. The setters notify the holding list only on a real change.
 * Splice input reads the repaired copy when one exists, otherwise the document's own path.
 */
#include "engine/CDoc.h"

#include "engine/DocumentList.h"
#include "engine/PlyfoldInstance.h"
#include "engine/TextConversion.h"
#include "platform/splice/XpdfSplice.h"

#include <memory>

namespace plyfold {

CDoc::CDoc(PDFInstanceManager* manager)
    : m_manager(manager != nullptr ? manager : &PDFInstanceManager::Global()) {}

CDoc::~CDoc() {
    ReleaseInstance();
}

void CDoc::ReleaseInstance() {
    if (m_instance != nullptr) {
        // The member is cleared before the manager releases the instance, so a later call, such as
        // the destructor's, finds nothing to release again.
        PDFInstance* instance = m_instance;
        m_instance = nullptr;
        m_manager->Release(instance);
    }
}

bool CDoc::Open(const QString& path) {
    // Released first, so a failed open leaves the document without any instance.
    ReleaseInstance();
    PDFInstance* instance = m_manager->Lookup(path);
    if (instance == nullptr) {
        auto opened = std::make_unique<PlyfoldInstance>(m_manager);
        if (!opened->Open(path)) {
            return false;
        }
        // Ownership passes to the manager only after a successful open; on failure the unique_ptr
        // deletes the new instance.
        instance = opened.release();
        m_manager->Register(path, instance);
    }
    m_instance = instance;
    m_path = path;
    m_ranges = PageRangeList();
    const int pages = instance->PageCount();
    if (pages > 0) {
        // The end is one past the last page: 5 pages give {1, 6}. A document with no pages gets no
        // range.
        m_ranges.Insert(PageRange{1, pages + 1});
    }
    return true;
}

int CDoc::PageCount() const {
    return m_instance != nullptr ? m_instance->PageCount() : 0;
}

void CDoc::SetRanges(const PageRangeList& list) {
    if (m_ranges.Equals(list)) {
        return;
    }
    m_ranges = list;
    if (m_list != nullptr) {
        m_list->Notify(NotifyCode::DocRangesChanged, this);
    }
}

void CDoc::SetIncluded(bool included) {
    if (m_included == included) {
        return;
    }
    m_included = included;
    if (m_list != nullptr) {
        m_list->Notify(NotifyCode::DocIncludedChanged, this);
    }
}

XpdfSpliceInput CDoc::OpenSpliceInput() const {
    if (m_instance == nullptr) {
        return nullptr;
    }
    const QString read =
        m_instance->repairedCopy != nullptr ? m_instance->repairedCopy->name() : m_path;
    const auto* path = reinterpret_cast<const char16_t*>(read.utf16());
    const QString& password = m_instance->password;
    if (password.isEmpty()) {
        return xpdfSpliceOpenInputW(path);
    }
    return xpdfSpliceOpenInputWithPasswordW(path, ToNarrow(password).constData());
}

} // namespace plyfold
