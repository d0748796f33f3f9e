/*
 * Keeps one section box per document that is included and has chosen pages, in the same order as
 * the document list, and keeps those sections in step with the list's notifications. Notify
 * chooses, for each notification code, whether a section is appended, inserted at its place in the
 * list through InsertSection, removed, or asked to refresh itself. Layout stacks the sections
 * vertically, and each section returns the y where the next one starts. A page removal is posted
 * as a registered message, and event handles it later by checking the page number before
 * OnRemovePageMessage subtracts the page from the document's ranges. The static casts rely on
 * every box being a section, which the boxes this file creates are.
 */
#include "display/COutputAreaView.h"

#include "display/OutputAreaDoc.h"
#include "engine/CDoc.h"
#include "engine/DocumentList.h"
#include "work/RegisteredMessage.h"

#include <QToolButton>

namespace plyfold {

COutputAreaView::COutputAreaView(DocumentList* documents, QWidget* parent)
    : CMergeAreaView(documents, parent) {
    SetBackgroundColour(QColor::fromRgba(kBackground));
    setObjectName(QStringLiteral("outputAreaView"));
}

COutputAreaView::~COutputAreaView() = default;

bool COutputAreaView::HasSection(const CDoc* doc) {
    // Both conditions must hold. For example, an included document whose ranges are empty has no
    // section, so a ranges change to empty makes Notify remove the section.
    return doc != nullptr && doc->included() && !doc->ranges().IsEmpty();
}

OutputAreaDocDisplay* COutputAreaView::SectionOf(const CDoc* doc) const {
    // A document without a box gives null, and the cast keeps it null.
    return static_cast<OutputAreaDocDisplay*>(FindBox(doc));
}

OutputAreaDocDisplay* COutputAreaView::SectionAt(std::size_t index) const {
    // An index past the end gives null instead of reading out of range.
    return index < m_boxes.size() ? static_cast<OutputAreaDocDisplay*>(m_boxes[index].get())
                                  : nullptr;
}

OutputAreaDocDisplay* COutputAreaView::InsertSection(CDoc* doc) {
    if (doc == nullptr) {
        return nullptr;
    }
    // Returning the existing section keeps each document at one section.
    if (OutputAreaDocDisplay* existing = SectionOf(doc)) {
        return existing;
    }
    // Right after the section of the nearest earlier document that has one.
    std::size_t index = 0;
    if (DocumentList* list = documents(); list != nullptr) {
        // A document missing from the list gives a negative index, so the loop does not run and
        // the section goes first, as it does for the first document.
        const int at = list->IndexOf(doc);
        for (int i = at - 1; i >= 0; --i) {
            // Documents without a section are skipped, so the scan keeps going back. For example,
            // with list A, B, C and sections [A, C], inserting B finds A's box at position 0 and
            // inserts at 1, giving [A, B, C].
            const BaseDisplayBox* before = FindBox(list->at(static_cast<std::size_t>(i)));
            if (before == nullptr) {
                continue;
            }
            for (std::size_t b = 0; b < m_boxes.size(); ++b) {
                if (m_boxes[b].get() == before) {
                    index = b + 1;
                    break;
                }
            }
            // The scan stops at the nearest earlier document that has a box, whether or not the
            // box was found in m_boxes.
            break;
        }
    }
    auto section = std::make_unique<OutputAreaDocDisplay>(this, doc);
    OutputAreaDocDisplay* raw = section.get();
    InsertBox(index, std::move(section)); // lays out and invalidates everything
    return raw;
}

void COutputAreaView::Notify(NotifyCode code, NotifyData data) {
    CDoc* doc = data.doc();
    switch (code) {
    case NotifyCode::DocAdded:
        // New sections are appended at the end, and the SectionOf check stops a repeated DocAdded
        // from making a second section.
        if (HasSection(doc) && SectionOf(doc) == nullptr) {
            AppendBox(std::make_unique<OutputAreaDocDisplay>(this, doc));
        }
        return;
    case NotifyCode::DocRemoved:
        // RemoveBox is called even when the document never had a section.
        RemoveBox(doc);
        return;
    case NotifyCode::DocIncludedChanged:
        if (!HasSection(doc)) {
            RemoveBox(doc);
        } else if (OutputAreaDocDisplay* section = SectionOf(doc)) {
            // Already shown (a repeated notification): bring its pages in step.
            section->HandleNotify(NotifyCode::DocRangesChanged, doc);
        } else {
            // The section is inserted by list position, not appended, because an already listed
            // document can sit anywhere in the list.
            InsertSection(doc);
        }
        return;
    case NotifyCode::DocRangesChanged:
        if (!HasSection(doc)) {
            RemoveBox(doc);
        } else if (OutputAreaDocDisplay* section = SectionOf(doc)) {
            // The existing section adjusts its pages in place instead of being rebuilt.
            section->HandleNotify(code, doc);
        } else {
            InsertSection(doc);
        }
        return;
    case NotifyCode::ThumbSizeChanged:
        // Every section forgets its page positions; one layout then serves them all.
        for (const auto& box : m_boxes) {
            static_cast<OutputAreaDocDisplay*>(box.get())->ResetPagePositions();
        }
        Relayout();
        return;
    case NotifyCode::PageRetrieved:
        for (const auto& box : m_boxes) {
            // Passed through the base box interface, so no cast is needed here.
            box->HandleNotify(code, data);
        }
        return;
    case NotifyCode::DocOrderChanged:
        // Existing boxes are reordered only; none are created or removed.
        SortBoxes();
        return;
    case NotifyCode::DoubleSidedChanged:
        // Blank pages come or go after the sections with an odd number of pages.
        for (const auto& box : m_boxes) {
            static_cast<OutputAreaDocDisplay*>(box.get())->SyncBlankPage();
        }
        Relayout();
        return;
    case NotifyCode::AppDeactivated:
        return;
    }
}

int COutputAreaView::Layout(const QRect& area) {
    // Shifted by the scroll position, so sections compare themselves with the visible part in
    // content coordinates.
    const QRect visible = area.translated(0, scrollPos());
    int y = area.y();
    for (const auto& box : m_boxes) {
        y = static_cast<OutputAreaDocDisplay*>(box.get())->SectionLayout(y, area.width(), visible);
    }
    // The return value is the content height. For example, at area.y() 0 with sections of 100 and
    // 150 pixels, y ends at 250 and 250 is returned.
    return y - area.y();
}

std::optional<QColor> COutputAreaView::ControlBrush(QWidget* control, BaseDisplayBox* box) {
    auto* section = static_cast<OutputAreaDocDisplay*>(box);
    // Only a section's own expand button gets the header brush. Every other control gets the page
    // brush, so this never returns nullopt.
    if (section != nullptr && control != nullptr && control == section->expandButton) {
        return QColor::fromRgba(kHeaderBrush);
    }
    return QColor::fromRgba(kPageBrush);
}

bool COutputAreaView::OnCommand(int commandId) {
    (void)commandId;
    // Always false, so the caller treats every command as not taken here.
    return false;
}

void COutputAreaView::PostRemovePage(QObject* view, CDoc* doc, int page) {
    // The document pointer and page travel as integers in the message's two parameters, and event
    // handles them later, after the posting click has returned.
    PostRegisteredMessage(view, QString::fromLatin1(MessageName::RemovePage),
                          reinterpret_cast<quintptr>(doc), static_cast<quintptr>(page));
}

void COutputAreaView::OnRemovePageMessage(CDoc* doc, int page) {
    // The document may have been removed after the request was posted.
    DocumentList* list = documents();
    // Membership is checked by pointer before the document is dereferenced.
    if (list == nullptr || list->IndexOf(doc) < 0) {
        return;
    }
    // Page 3 gives the range {3, 4}, which is subtracted from the chosen pages.
    doc->SetRanges(doc->ranges().Subtract(PageRange{page, page + 1}));
}

bool COutputAreaView::event(QEvent* event) {
    // Static, so the message type is looked up once, on the first event.
    static const QEvent::Type removePage =
        RegisteredMessage(QString::fromLatin1(MessageName::RemovePage));
    // When registration gave QEvent::None, ordinary events with that type are not taken for this
    // message.
    if (removePage != QEvent::None && event->type() == removePage) {
        auto* message = static_cast<RegisteredMessageEvent*>(event);
        const auto page = static_cast<qint64>(message->lParam());
        // A page outside 1 to kMaxPage is dropped, but the event still counts as handled.
        if (page >= 1 && page <= PageRangeList::kMaxPage) {
            OnRemovePageMessage(reinterpret_cast<CDoc*>(message->wParam()), static_cast<int>(page));
        }
        return true;
    }
    return CMergeAreaView::event(event);
}

} // namespace plyfold
