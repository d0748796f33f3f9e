/*
 * Shows every document in the list as a WorkAreaDoc box, flows the boxes left to right in rows,
 * and lets the user reorder them by dragging or add files by dropping them from outside. Notify
 * keeps the boxes in step with the list and refreshes the accessible name, which switches to the
 * empty-area title when there are no boxes, matching the text OnDraw paints. BeginDragHitTest
 * records the dragged box. On each move, FindDropTarget and UpdateDropTarget choose the drop
 * target and keep the drop mark on one box. EndDrag turns the target and its side into "after this
 * document" and calls OnMoveDocument. File drops take only local paths and are added later through
 * a queued call.
 */
#include "display/CWorkAreaView.h"

#include "display/WorkAreaDoc.h"
#include "engine/CDoc.h"
#include "engine/DocumentList.h"
#include "res/Resources.h"
#include "res/Strings.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QUrl>

namespace plyfold {

namespace {

QStringList LocalPaths(const QMimeData* mime) {
    QStringList paths;
    // Null data or data without URLs gives an empty list, which makes the drag handlers decline
    // it.
    if (mime == nullptr || !mime->hasUrls()) {
        return paths;
    }
    for (const QUrl& url : mime->urls()) {
        // Non-local URLs are left out.
        if (url.isLocalFile()) {
            paths << url.toLocalFile();
        }
    }
    return paths;
}

} // namespace

CWorkAreaView::CWorkAreaView(DocumentList* documents, QWidget* parent)
    : CMergeAreaView(documents, parent) {
    SetBackgroundColour(QColor::fromRgba(kBackground));
    setAcceptDrops(true);
    UpdateAccessibleName();
}

void CWorkAreaView::UpdateAccessibleName() {
    // The empty area's invitation is its name only while it is shown.
    setAccessibleName(m_boxes.empty()
                          ? LoadResString(ids::IDS_EMPTY_AREA_TITLE)
                          : QCoreApplication::translate("AreaAccessibility", "Documents to merge"));
}

CWorkAreaView::~CWorkAreaView() = default;

WorkAreaDoc* CWorkAreaView::BoxOf(const CDoc* doc) const {
    return static_cast<WorkAreaDoc*>(FindBox(doc));
}

WorkAreaDoc* CWorkAreaView::BoxAt(std::size_t index) const {
    return index < m_boxes.size() ? static_cast<WorkAreaDoc*>(m_boxes[index].get()) : nullptr;
}

void CWorkAreaView::Notify(NotifyCode code, NotifyData data) {
    CDoc* doc = data.doc();
    switch (code) {
    case NotifyCode::DocAdded:
        // A repeated DocAdded for a document that already has a box adds nothing.
        if (doc != nullptr && FindBox(doc) == nullptr) {
            AppendBox(std::make_unique<WorkAreaDoc>(this, doc));
        }
        UpdateAccessibleName();
        break;
    case NotifyCode::DocRemoved:
        if (WorkAreaDoc* box = BoxOf(doc)) {
            // A document that leaves during a drag ends the drag first.
            if (box == m_draggedBox || box == m_dropTarget) {
                // The drag is cancelled before RemoveBox, so m_draggedBox and m_dropTarget do not
                // keep pointing at the removed box.
                EndDrag(true);
            }
            RemoveBox(doc);
        }
        UpdateAccessibleName();
        break;
    case NotifyCode::DocIncludedChanged:
    case NotifyCode::DocRangesChanged:
        if (WorkAreaDoc* box = BoxOf(doc)) {
            // Each box handles its own include and range changes. Documents without a box are
            // ignored.
            box->HandleNotify(code, data);
        }
        break;
    case NotifyCode::ThumbSizeChanged:
        // Every box lays out anew; the view lays out once at the end.
        BeginLayoutBatch();
        for (const auto& box : m_boxes) {
            box->HandleNotify(code, data);
        }
        EndLayoutBatch();
        break;
    case NotifyCode::PageRetrieved:
        for (const auto& box : m_boxes) {
            box->HandleNotify(code, data);
        }
        break;
    case NotifyCode::AppDeactivated:
        // A drag in progress is cancelled when the application loses activation.
        EndDrag(true);
        break;
    case NotifyCode::DocOrderChanged:
        SortBoxes();
        break;
    case NotifyCode::DoubleSidedChanged:
        break; // the work area shows the documents, not the merged file
    }
}

QRect CWorkAreaView::InsetArea(const QRect& rect) const {
    // Leaves a 3-pixel margin on every side.
    return rect.adjusted(3, 3, -3, -3);
}

int CWorkAreaView::Layout(const QRect& area) {
    const int left = area.x();
    int x = left;
    int y = area.y();
    int rowHeight = 0;
    bool newRow = false;
    bool previousExpanded = false;
    const QRect visible = area.translated(0, scrollPos());
    for (const auto& boxPtr : m_boxes) {
        auto* box = static_cast<WorkAreaDoc*>(boxPtr.get());
        // A new row starts after a box reported that it wrapped, or when an expanded box follows
        // another expanded box, so two expanded boxes never share a row.
        if (newRow || (previousExpanded && box->expanded())) {
            x = left;
            // Rows are 6 pixels apart, measured below the tallest box of the previous row.
            y = y + rowHeight + 6;
            rowHeight = 0;
            newRow = false;
        }
        // Only LayoutDoc changes x and rowHeight; it advances them for the next box in the row.
        box->LayoutDoc(left, area.width(), x, y, rowHeight, visible);
        if (box->wrapped) {
            newRow = true;
        }
        previousExpanded = box->expanded();
        // The scroll line step is set once, from the first non-zero row height. For example, a
        // first row 120 pixels tall makes each line step 120.
        if (rowHeight > 0 && lineStep() == 0) {
            SetLineStep(rowHeight);
        }
    }
    // Returns the bottom edge of the last row.
    return y + rowHeight;
}

std::optional<QColor> CWorkAreaView::ControlBrush(QWidget* control, BaseDisplayBox* box) {
    // Only checkboxes get a brush; every other control gets nullopt.
    if (qobject_cast<QCheckBox*>(control) == nullptr) {
        return std::nullopt;
    }
    const auto* work = static_cast<WorkAreaDoc*>(box);
    return QColor::fromRgba(work->expanded() ? kExpandedBrush : kCollapsedBrush);
}

std::optional<QColor> CWorkAreaView::ControlTextColour(QWidget* control, BaseDisplayBox* box) {
    const auto* work = static_cast<WorkAreaDoc*>(box);
    const WorkAreaDocDisplay* head = work->header();
    // The range field's text turns to the invalid colour while RangeTextValid is false.
    if (control != nullptr && control == head->rangeEdit && !head->RangeTextValid()) {
        return QColor::fromRgba(workcolours::kInvalidText);
    }
    return std::nullopt;
}

void CWorkAreaView::DrawEmptyText(QPainter& g) {
    const QRect client = ClientRect();
    // m is the vertical middle. The title ends 2 pixels above it and the hint starts 2 pixels
    // below it. For example, with top 0 and bottom 400, m is 200, the title ends at 198 and the
    // hint starts at 202.
    const int m = (client.top() + Bottom(client)) / 2;
    g.save();
    g.setPen(QColor::fromRgba(kEmptyText));
    g.setFont(BoxFontVertical(14, true, this));
    g.drawText(EdgeRect(client.left(), client.top(), Right(client), m - 2),
               Qt::AlignHCenter | Qt::AlignBottom | Qt::TextSingleLine,
               LoadResString(ids::IDS_EMPTY_AREA_TITLE));
    g.setFont(BoxFontVertical(12, false, this));
    g.drawText(EdgeRect(client.left(), m + 2, Right(client), Bottom(client)),
               Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
               LoadResString(ids::IDS_EMPTY_AREA_HINT));
    g.restore();
}

void CWorkAreaView::OnDraw(QPainter& g, const QRect& clip) {
    // An empty area paints its invitation instead of the boxes.
    if (m_boxes.empty()) {
        DrawEmptyText(g);
        return;
    }
    CBaseAreaView::OnDraw(g, clip);
}

// ---- Dragging documents -----------------------------------------------------------------------

bool CWorkAreaView::CanDrag() const {
    // Reordering needs at least two boxes.
    return m_boxes.size() >= 2;
}

bool CWorkAreaView::BeginDragHitTest(int x, int y) {
    for (const auto& boxPtr : m_boxes) {
        auto* box = static_cast<WorkAreaDoc*>(boxPtr.get());
        // The first box under the pointer becomes the dragged box.
        if (!box->HoverHitTest(x, y)) {
            continue;
        }
        m_draggedBox = box;
        const auto info = box->DragHitTest(x, y);
        if (info) {
            SetDragHotspot(info->hotspot);
            MakeDragImage(info->image, info->size.width(), info->size.height());
        } else {
            // Without drag image info, the hotspot and image are cleared, and the drag still
            // starts.
            SetDragHotspot({});
            MakeDragImage(QImage(), 0, 0);
        }
        return true;
    }
    return false;
}

std::pair<WorkAreaDoc*, bool> CWorkAreaView::FindDropTarget() const {
    const QPoint p = dragPoint();
    const std::size_t n = m_boxes.size();
    // Each place in the order has one form: after some box, or before the first box. A drop that
    // leaves the order unchanged gives no target. For example, with A, B, C and B dragged, A's
    // after side and C's before side both give null, while C's after side gives (C, after).
    for (std::size_t i = 0; i < n; ++i) {
        WorkAreaDoc* box = BoxAt(i);
        const auto hit = box->DropHitTest(p.x(), p.y());
        if (!hit.hit) {
            continue;
        }
        // Dropping a box onto itself moves nothing.
        if (box == m_draggedBox) {
            return {nullptr, false};
        }
        if (hit.after) {
            if (i + 1 < n && BoxAt(i + 1) == m_draggedBox) {
                return {nullptr, false};
            }
            return {box, true};
        }
        if (i == 0) {
            return {box, false};
        }
        WorkAreaDoc* previous = BoxAt(i - 1);
        if (previous == m_draggedBox) {
            return {nullptr, false};
        }
        return {previous, true};
    }
    // A pointer over no box means after the last box, unless the last box is the one being
    // dragged.
    if (n == 0 || BoxAt(n - 1) == m_draggedBox) {
        return {nullptr, false};
    }
    return {BoxAt(n - 1), true};
}

void CWorkAreaView::UpdateDropTarget() {
    const auto [target, after] = FindDropTarget();
    // An unchanged target and side leave the mark as it is.
    if (target == m_dropTarget && after == m_dropAfter) {
        return;
    }
    // The old mark is cleared only when the target box changes. On the same box with a new side,
    // the SetDropMark call below redraws the mark.
    if (m_dropTarget != nullptr && m_dropTarget != target) {
        m_dropTarget->SetDropMark(false, false);
    }
    m_dropTarget = target;
    m_dropAfter = after;
    if (target != nullptr) {
        target->SetDropMark(true, after);
    }
}

std::optional<QCursor> CWorkAreaView::DragCursor() {
    if (m_dropTarget != nullptr) {
        // The drop cursor shows only while a drop would move something; otherwise the forbidden
        // cursor shows.
        return LoadResCursor(ids::IDC_DROP_CURSOR);
    }
    return QCursor(Qt::ForbiddenCursor);
}

void CWorkAreaView::EndDrag(bool cancel) {
    // In any of these cases, the state is only cleared and nothing moves.
    if (m_dropTarget == nullptr || cancel || !dragging() || m_draggedBox == nullptr) {
        if (m_dropTarget != nullptr) {
            m_dropTarget->SetDropMark(false, false);
        }
        m_dropTarget = nullptr;
        m_draggedBox = nullptr;
        CMergeAreaView::EndDrag(cancel);
        return;
    }
    CDoc* afterDoc = nullptr;
    if (m_dropAfter) {
        afterDoc = m_dropTarget->doc;
    } else {
        // A drop before a box means after its predecessor. Starting at 1 leaves afterDoc null when
        // the target is the first box, which moves the document to the front.
        for (std::size_t i = 1; i < m_boxes.size(); ++i) {
            if (m_boxes[i].get() == m_dropTarget) {
                afterDoc = m_boxes[i - 1]->doc;
                break;
            }
        }
    }
    // The document is read before the box pointers are cleared.
    CDoc* moved = m_draggedBox->doc;
    m_dropTarget->SetDropMark(false, false);
    m_dropTarget = nullptr;
    m_draggedBox = nullptr;
    // The drag state is fully cleared before OnMoveDocument runs, so anything it causes sees no
    // drag in progress.
    CMergeAreaView::EndDrag(false);
    OnMoveDocument(moved, afterDoc);
}

void CWorkAreaView::ScrollBy(int delta) {
    CMergeAreaView::ScrollBy(delta);
    if (dragging()) {
        // The drop target follows the content under the pointer, even outside the window.
        MouseMoveAt(mapFromGlobal(GlobalPointerPos()));
    }
}

// ---- Files dropped from the desktop -----------------------------------------------------------

void CWorkAreaView::dragEnterEvent(QDragEnterEvent* event) {
    if (!LocalPaths(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void CWorkAreaView::dragMoveEvent(QDragMoveEvent* event) {
    // Checked again on every move, just as on entry.
    if (!LocalPaths(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void CWorkAreaView::dropEvent(QDropEvent* event) {
    const QStringList paths = LocalPaths(event->mimeData());
    if (paths.isEmpty()) {
        return;
    }
    event->acceptProposedAction();
    // The files are added once the drop has been answered: adding may ask for a password or report
    // a file that does not open, and the program the files came from should not wait on that.
    QMetaObject::invokeMethod(
        this, [this, paths] { DropFiles(paths); }, Qt::QueuedConnection);
}

void CWorkAreaView::DropFiles(const QStringList& paths) {
    if (QWidget* top = window()) {
        // Brings the window to the front after a drop from another program.
        top->activateWindow();
    }
    DocumentList* list = documents();
    if (list == nullptr) {
        return;
    }
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (!info.exists()) {
            continue; // unreadable entries are skipped silently
        }
        if (info.isDir()) {
            // A folder goes to the list as a whole, through AddFolderContents.
            list->AddFolderContents(path);
        } else if (info.isFile()) {
            // Regular files only: opening a device or a pipe could block the window.
            list->AddDocument(path);
        }
    }
}

} // namespace plyfold
