/*
 * Draws one document's section of the output area: a header bar with an expand button, the file
 * name and the count of chosen pages, and, while the section is expanded, a column of page boxes,
 * one per chosen page, followed by a blank page box when the document list adds one after the
 * document. SectionLayout takes the section's top and returns the next section's top. It places
 * the page boxes through PageLayout and calls PlaceControls when the header, the page band or the
 * controlsStale flag shows the controls are out of place. SyncPages rebuilds the page boxes from
 * the document's ranges while keeping the boxes that stay. Menus, tooltips and accessible
 * thumbnails are answered from the same laid-out rectangles.
 */
#include "display/OutputAreaDoc.h"

#include "display/AreaAccessibility.h"
#include "display/CBaseAreaView.h"
#include "display/COutputAreaView.h"
#include "engine/CDoc.h"
#include "engine/DocumentList.h"
#include "engine/ProcessGlobals.h"
#include "res/CommandIds.h"
#include "res/Menus.h"
#include "res/Strings.h"

#include <QAction>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace plyfold {

namespace {

constexpr int kHeaderHeight = 31;  // the header bar
constexpr int kHeaderMargin = 3;   // around the header bar
constexpr int kButtonEdge = 20;    // the expand button
constexpr int kNameLeft = 32;      // file name, from the header's left edge
constexpr int kCountRightGap = 24; // page count, from the header's right edge
constexpr int kCountFallback = 26; // count width when the text cannot be measured
constexpr int kPageGap = 6;        // between page boxes
constexpr int kBoxLeft = 20;       // page box, from the area's left edge
constexpr int kBoxRightGap = 24;   // page box, from the area's right edge
constexpr int kImageLeft = 26;     // image column, from the area's left edge
// 56 is kImageLeft (26) on the left plus 30 on the right, so an area 300 wide leaves 244 for the
// image.
constexpr int kImageMargins = 56;  // W - A
constexpr int kImageTop = 6;       // image, below the box top
// 6 above the image plus 22 below it, where the caption and the remove button sit.
constexpr int kBoxExtra = 28;      // box height beyond the image
constexpr int kCaptionHeight = 20;

// The characters at which TrimAtWord may cut a name: before a space, or after a dash or an
// underscore.
bool IsWordBreak(QChar c) {
    return c.isSpace() || c == QLatin1Char('-') || c == QLatin1Char('_');
}

} // namespace

QSize FitOutputImage(double aspect, int available, int thumb) {
    int w = 0;
    int h = 0;
    // With an unknown aspect the image takes the whole width and a height of thumb capped at that
    // width; available 244 and thumb 100 give 244 x 100.
    if (!(aspect > 0.0) || !std::isfinite(aspect)) {
        w = available;
        h = thumb;
        if (thumb > available) {
            h = available; // A / S x S
        }
    } else {
        // With a known aspect the height is thumb and the width is aspect * thumb, truncated and
        // kept within int; aspect 0.75 and thumb 100 give 75 x 100.
        const double exact = aspect * thumb;
        w = exact >= static_cast<double>(std::numeric_limits<int>::max())
                ? std::numeric_limits<int>::max()
                : static_cast<int>(exact);
        h = thumb;
        // Example of a page too wide: aspect 3, thumb 100 and available 200 make w 300, so w
        // becomes 200 and h = 200 * 100 / 300 = 66.
        if (w > available) {
            // A / w x S, truncated; integer arithmetic keeps the truncation exact.
            h = w > 0 ? static_cast<int>(static_cast<long long>(available) * thumb / w) : 0;
            w = available;
        }
    }
    // A negative width or height from a negative `available` is clamped to 0.
    return {std::max(0, w), std::max(0, h)};
}

QString TrimAtWord(const QString& text, const QFontMetrics& metrics, int width) {
    // Text that already fits is returned unchanged, without an ellipsis.
    if (metrics.horizontalAdvance(text) <= width) {
        return text;
    }
    const QString ellipsis(QChar(0x2026));
    // Cuts are tried from the end towards the start, so the first word cut that fits is the
    // longest one.
    for (qsizetype cut = text.size() - 1; cut > 0; --cut) {
        // Cut before a space, or just after a dash or an underscore.
        const bool before = text.at(cut).isSpace();
        const bool after = IsWordBreak(text.at(cut - 1)) && !text.at(cut - 1).isSpace();
        if (!before && !after) {
            continue;
        }
        QString candidate = text.left(cut);
        // Trailing spaces are dropped so that the ellipsis follows the word directly; a cut that
        // leaves only spaces is skipped.
        while (!candidate.isEmpty() && candidate.back().isSpace()) {
            candidate.chop(1);
        }
        if (candidate.isEmpty()) {
            continue;
        }
        candidate += ellipsis;
        if (const int used = metrics.horizontalAdvance(candidate); used <= width) {
            // A word cut is kept only while it uses most of the room.
            if (3 * used >= 2 * width) {
                return candidate;
            }
            // The longest cut that fits is too narrow, so the search ends; with width 90, a cut
            // using 50 (150 < 180) is refused and the fallback below is used.
            break;
        }
    }
    // When no word cut fits or is wide enough, Qt elides at a character with the ellipsis on the
    // right; a negative width is treated as 0.
    return metrics.elidedText(text, Qt::ElideRight, std::max(0, width));
}

// ---- OutputAreaPageDisplay --------------------------------------------------------------------

OutputAreaPageDisplay::OutputAreaPageDisplay(OutputAreaDocDisplay* owner, int page, bool blank)
    : PageDisplayBox(owner, page), blank(blank) {}

OutputAreaPageDisplay::~OutputAreaPageDisplay() {
    // The remove button is registered through the owner, so the owner releases it.
    if (owner != nullptr) {
        owner->Release(removeButton);
    }
}

OutputAreaDocDisplay* OutputAreaPageDisplay::section() const {
    // The constructor takes an OutputAreaDocDisplay as owner, so the downcast holds.
    return static_cast<OutputAreaDocDisplay*>(owner);
}

QRect OutputAreaPageDisplay::CaptionRect() const {
    // The caption is a 20-pixel band right under the image, as wide as the image.
    return QRect(imageRect.x(), Bottom(imageRect), imageRect.width(), kCaptionHeight);
}

QRect OutputAreaPageDisplay::RemoveButtonRect() const {
    // The image bottom is box top + 6 + h and the box bottom is box top + h + 28, so the button is
    // 23 wide, ends 3 in from the box's right edge, and is 20 high, from 2 below the image down to
    // the box bottom.
    return EdgeRect(Right(rect) - 26, Bottom(imageRect) + 2, Right(rect) - 3, Bottom(rect));
}

QString OutputAreaPageDisplay::CaptionText() const {
    if (blank) {
        return QCoreApplication::translate("OutputArea", "Blank page");
    }
    // "%d" in the caption string is replaced by the 1-based page number.
    return LoadResString(ids::IDS_PAGE_CAPTION)
        .replace(QStringLiteral("%d"), QString::number(page));
}

void OutputAreaPageDisplay::Draw(QPainter& g, const QRect& clip) {
    g.fillRect(rect.intersected(clip), QColor::fromRgba(outputcolours::kPage));
    // Blank pages are never fetched from the page service; their image rectangle is filled with a
    // flat colour.
    if (blank) {
        g.fillRect(imageRect, QColor::fromRgba(outputcolours::kBlankPage));
    } else {
        DrawPageImage(*this, imageRect, g);
    }
    DrawImageFrame(g, imageRect);
    g.save();
    g.setFont(BoxFont(9, false, g.device()));
    g.setPen(QColor::fromRgba(boxcolours::kText));
    g.drawText(CaptionRect(), Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
               CaptionText());
    g.restore();
}

// ---- OutputAreaDocDisplay ---------------------------------------------------------------------

OutputAreaDocDisplay::OutputAreaDocDisplay(CBaseAreaView* view, CDoc* doc)
    : BaseDisplayBox(view, doc) {
    // Without a document the section has no page boxes; ranges are half-open, so [first, end)
    // makes a box for each page from first to end - 1.
    if (doc != nullptr) {
        for (const PageRange& range : doc->ranges()) {
            for (int page = range.first; page < range.end; ++page) {
                pages.push_back(std::make_unique<OutputAreaPageDisplay>(this, page));
            }
        }
    }
    // The blank box takes its page from pages.back(), so it can only be decided after the page
    // boxes exist.
    SyncBlankPage();
}

OutputAreaDocDisplay::~OutputAreaDocDisplay() {
    blankPage.reset();
    pages.clear(); // the page boxes release their buttons while the view still knows them
    Release(expandButton);
}

int OutputAreaDocDisplay::PageCount() const {
    // An excluded document counts no pages in the header, whatever its ranges.
    if (doc == nullptr || !doc->included()) {
        return 0;
    }
    // The 64-bit range count is clamped to int.
    return static_cast<int>(
        std::min<std::int64_t>(doc->ranges().PageCount(), std::numeric_limits<int>::max()));
}

QString OutputAreaDocDisplay::CountText() const {
    // For example, 12 chosen pages show as "12pg.".
    return QStringLiteral("%1pg.").arg(PageCount());
}

OutputAreaPageDisplay* OutputAreaDocDisplay::FindPage(int page) const {
    // Binary search needs the boxes in ascending page order, as SyncPages keeps them.
    const auto it = std::lower_bound(pages.begin(), pages.end(), page,
                                     [](const auto& box, int p) { return box->page < p; });
    if (it != pages.end() && (*it)->page == page) {
        return it->get();
    }
    return nullptr;
}

OutputAreaPageDisplay* OutputAreaDocDisplay::PageAt(int x, int y) const {
    // Laid-out boxes run down the column in page order.
    const auto it = std::partition_point(pages.begin(), pages.end(),
                                         [y](const auto& box) { return Bottom(box->rect) <= y; });
    // Only the first box reaching below y is tested, so a point in a gap or beside a box hits
    // none, and the blank page box is never returned.
    if (it != pages.end() && (*it)->rect.contains(x, y)) {
        return it->get();
    }
    return nullptr;
}

QRect OutputAreaDocDisplay::ExpandButtonRect() const {
    // The button sits 6 pixels in from the header's left edge and is centred vertically, (31 - 20)
    // / 2 = 5 below the header top.
    return QRect(headerRect.x() + 6, headerRect.y() + (kHeaderHeight - kButtonEdge) / 2,
                 kButtonEdge, kButtonEdge);
}

QRect OutputAreaDocDisplay::ToClient(const QRect& content) const {
    // Content to client: only y shifts, by the scroll position; without a view the rect is
    // unchanged.
    return content.translated(0, -(view != nullptr ? view->scrollPos() : 0));
}

// ---- Layout -----------------------------------------------------------------------------------

int OutputAreaDocDisplay::PageLayout(int y, OutputAreaPageDisplay& box, int width) {
    // A box already laid out at this width (box width = width - 44) keeps its fitted size and only
    // moves, so a relayout asks no page aspects again; ResetPagePositions clears rect to force a
    // new fit.
    if (!box.rect.isNull() && box.rect.width() == width - (kBoxLeft + kBoxRightGap)) {
        const int dy = y - box.rect.y();
        box.rect.translate(0, dy);
        box.imageRect.translate(0, dy);
        return Bottom(box.rect);
    }
    // Example: width 300 gives available 244; a 150-wide image sits at x = 26 + (244 - 150) / 2 =
    // 73, in a box from x 20 to 276 that is h + 28 high.
    const int available = width - kImageMargins;
    const QSize fitted = FitOutputImage(PageAspect(doc, box.page), available, thumbnailSize);
    const int w = fitted.width();
    const int h = fitted.height();
    box.rect = EdgeRect(kBoxLeft, y, width - kBoxRightGap, y + h + kBoxExtra);
    box.imageRect = QRect(kImageLeft + (available - w) / 2, y + kImageTop, w, h);
    return y + h + kBoxExtra;
}

int OutputAreaDocDisplay::SectionLayout(int y, int width, const QRect& visible) {
    // The header is inset by 3 on the left, right and top; next begins right at its bottom edge.
    const QRect header = EdgeRect(kHeaderMargin, y + kHeaderMargin, width - kHeaderMargin,
                                  y + kHeaderMargin + kHeaderHeight);
    int next = y + kHeaderMargin + kHeaderHeight;
    // Controls are placed again only when the header moved, the page band changed or controlsStale
    // is set; a collapsed section keeps its previous pagesRect.
    bool place = header != headerRect || controlsStale;
    headerRect = header;
    if (expanded) {
        for (auto& box : pages) {
            // Each page box is followed by a 6-pixel gap, the last one included, so pagesRect ends
            // 6 below the last box.
            next = PageLayout(next, *box, width) + kPageGap;
        }
        if (blankPage != nullptr) {
            next = PageLayout(next, *blankPage, width) + kPageGap;
        }
        const QRect band = EdgeRect(header.x(), Bottom(header), Right(header), next);
        place = place || band != pagesRect;
        pagesRect = band;
    }
    if (place) {
        PlaceControls(visible);
    }
    // The returned value is the top of whatever is laid out next.
    return next;
}

// With every rect cleared, PageLayout fits each box anew instead of only moving it.
void OutputAreaDocDisplay::ResetPagePositions() {
    for (auto& box : pages) {
        box->ResetPosition();
    }
    if (blankPage != nullptr) {
        blankPage->ResetPosition();
    }
}

// ---- Keeping the pages in step ----------------------------------------------------------------

bool OutputAreaDocDisplay::SyncPages() {
    // One walk over the chosen pages and the boxes together, both ascending: a box whose page is
    // still chosen is kept (with its image and position), a box whose page left is deleted, and a
    // chosen page without a box gets a new one in its place.
    std::vector<std::unique_ptr<OutputAreaPageDisplay>> synced;
    synced.reserve(pages.size());
    bool changed = false;
    // Example: boxes for pages 1, 2 and 5 with ranges [2, 4): box 1 is deleted, box 2 is kept, a
    // box for page 3 is made, and box 5, left past p, is deleted by synced.clear below.
    std::size_t p = 0;
    if (doc != nullptr) {
        for (const PageRange& range : doc->ranges()) {
            for (int i = range.first; i < range.end; ++i) {
                while (p < pages.size() && pages[p]->page < i) {
                    pages[p].reset();
                    ++p;
                    changed = true;
                }
                if (p < pages.size() && pages[p]->page == i) {
                    synced.push_back(std::move(pages[p]));
                    ++p;
                } else {
                    synced.push_back(std::make_unique<OutputAreaPageDisplay>(this, i));
                    changed = true;
                }
            }
        }
    }
    // Boxes left past p belong to pages that are no longer chosen.
    if (p < pages.size()) {
        changed = true;
    }
    // After the swap, synced holds the old vector; its moved-from and reset entries are null, and
    // clear destroys the leftover tail, whose boxes release their remove buttons.
    pages.swap(synced);
    synced.clear(); // the boxes of pages that left
    // SyncBlankPage runs after the swap so it sees the new last page, and it runs first in the
    // expression so it is never skipped.
    changed = SyncBlankPage() || changed;
    if (changed) {
        // A new box can take the place of a removed one without moving the band; it still needs
        // its button.
        controlsStale = true;
    }
    return changed;
}

bool OutputAreaDocDisplay::SyncBlankPage() {
    // Only a merge area view has a document list; in any other view no blank page is shown.
    const auto* merge = qobject_cast<const CMergeAreaView*>(view);
    const DocumentList* list = merge != nullptr ? merge->documents() : nullptr;
    const bool wanted =
        list != nullptr && doc != nullptr && !pages.empty() && list->AddsBlankAfter(*doc);
    // The blank page takes the size of the last chosen page.
    const int page = wanted ? pages.back()->page : 0;
    // Page 0 stands for no blank box. A blank box is rebuilt, losing its position, only when the
    // wish flips or the last chosen page changes, and true is returned exactly then.
    if ((blankPage != nullptr ? blankPage->page : 0) == page) {
        return false;
    }
    blankPage = wanted ? std::make_unique<OutputAreaPageDisplay>(this, page, true) : nullptr;
    return true;
}

// ---- Expanding --------------------------------------------------------------------------------

void OutputAreaDocDisplay::UpdateExpandButton() {
    if (expandButton == nullptr) {
        return;
    }
    // Icon 2 (collapse) shows while expanded and 1 (expand) while collapsed; the tooltip,
    // accessible name and description follow the same state.
    expandButton->setIcon(BoxButtonIcon(expanded ? 2 : 1));
    CBaseAreaView::SetControlTip(
        expandButton, LoadResString(expanded ? ids::IDS_HIDE_CONTENTS : ids::IDS_SHOW_CONTENTS));
    expandButton->setAccessibleName(
        a11y::ShowPagesName(expanded, FileNameOf(doc != nullptr ? doc->path() : QString())));
    expandButton->setAccessibleDescription(expandButton->toolTip());
}

void OutputAreaDocDisplay::SetExpanded(bool expand) {
    if (expand == expanded) {
        return;
    }
    expanded = expand;
    UpdateExpandButton();
    // controlsStale makes the next SectionLayout call PlaceControls even when the header did not
    // move.
    controlsStale = true;
    if (view != nullptr) {
        view->Relayout();
    }
    // Collapsing releases every remove button here as well, so none is left after the call
    // whatever the relayout did.
    if (!expanded) {
        for (auto& box : pages) {
            Release(box->removeButton);
        }
    }
}

// ---- Controls ---------------------------------------------------------------------------------

void OutputAreaDocDisplay::PlaceControls(const QRect& visible) {
    // Each control is made when its content rectangle meets visible, moved when it already exists,
    // and released when it leaves; geometry is converted to client coordinates.
    const QRect expandRect = ExpandButtonRect();
    if (expandRect.intersects(visible)) {
        if (expandButton == nullptr) {
            if (CreateButton(expandButton, ToClient(expandRect), expanded ? 2 : 1,
                             QColor::fromRgba(outputcolours::kHeader),
                             expanded ? ids::IDS_HIDE_CONTENTS : ids::IDS_SHOW_CONTENTS, false)) {
                // A new button gets its tooltip, name and description set for the current state
                // before its colours are applied.
                UpdateExpandButton();
                view->UpdateControlColours(expandButton);
            }
        } else {
            expandButton->setGeometry(ToClient(expandRect));
        }
    } else {
        Release(expandButton);
    }

    if (expanded) {
        const QString name = FileNameOf(doc != nullptr ? doc->path() : QString());
        // Only chosen pages get remove buttons; the blank page box never does.
        for (auto& box : pages) {
            // A box that has not been laid out has no place for a button yet.
            if (box->rect.isNull()) {
                continue;
            }
            const QRect r = box->RemoveButtonRect();
            if (r.intersects(visible)) {
                if (box->removeButton == nullptr) {
                    if (CreateButton(box->removeButton, ToClient(r), 0,
                                     QColor::fromRgba(outputcolours::kPage),
                                     ids::IDS_REMOVE_PAGE_TIP, false)) {
                        // Tells the many remove buttons apart for assistive tools.
                        box->removeButton->setAccessibleName(a11y::RemovePageName(box->page, name));
                        box->removeButton->setAccessibleDescription(box->removeButton->toolTip());
                        view->UpdateControlColours(box->removeButton);
                    }
                } else {
                    box->removeButton->setGeometry(ToClient(r));
                }
            } else {
                Release(box->removeButton);
            }
        }
    } else {
        for (auto& box : pages) {
            Release(box->removeButton);
        }
    }
    // Cleared so that later layouts with an unchanged header and band skip this call.
    controlsStale = false;
}

void OutputAreaDocDisplay::AppendFocusOrder(std::vector<QWidget*>& order) const {
    // Tab order: the expand button first, then the remove buttons in page order.
    if (expandButton != nullptr) {
        order.push_back(expandButton);
    }
    for (const auto& box : pages) {
        if (box->removeButton != nullptr) {
            order.push_back(box->removeButton);
        }
    }
}

void OutputAreaDocDisplay::AppendThumbnails(std::vector<AccessibleThumbnail>& out,
                                            const QRect& visible) const {
    // A collapsed section, or one whose band is off screen, adds nothing.
    if (!expanded || !pagesRect.intersects(visible)) {
        return;
    }
    const QString file = FileNameOf(doc != nullptr ? doc->path() : QString());
    for (const auto& box : pages) {
        if (box->rect.isNull() || !box->imageRect.intersects(visible)) {
            continue;
        }
        // The key is the page number; the blank page uses kBlankPageKey so it cannot collide with
        // a page.
        out.push_back({box->page, box->imageRect, a11y::ThumbnailName(box->page, file)});
    }
    if (blankPage != nullptr && !blankPage->rect.isNull() &&
        blankPage->imageRect.intersects(visible)) {
        out.push_back({kBlankPageKey, blankPage->imageRect, a11y::BlankPageName(file)});
    }
}

void OutputAreaDocDisplay::OnControlClicked(int controlId) {
    if (view == nullptr) {
        return;
    }
    // The view's registry id tells which of the box's buttons was clicked.
    if (expandButton != nullptr && view->ControlId(expandButton) == controlId) {
        SetExpanded(!expanded);
        return;
    }
    // While collapsed, the remove buttons are released, so only the expand button can match.
    if (!expanded) {
        return;
    }
    for (const auto& box : pages) {
        if (box->removeButton != nullptr && view->ControlId(box->removeButton) == controlId) {
            PostRemovePage(box->page);
            return;
        }
    }
}

void OutputAreaDocDisplay::PostRemovePage(int page) {
    if (view == nullptr || doc == nullptr) {
        return;
    }
    // The removal is handed to COutputAreaView together with the view and the document.
    COutputAreaView::PostRemovePage(view, doc, page);
}

// ---- Drawing ----------------------------------------------------------------------------------

void OutputAreaDocDisplay::DrawHeader(QPainter& g, const QRect& clip) {
    if (!headerRect.intersects(clip)) {
        return;
    }
    g.fillRect(headerRect, QColor::fromRgba(outputcolours::kHeader));
    g.save();
    // Example: a header from 3 to 297 with a count 30 wide gives a name width of 297 - 24 - 30 -
    // (3 + 32) - 5 = 203, and the count at x 243 to 273.
    const QFont font = BoxFont(9, false, g.device());
    g.setFont(font);
    g.setPen(QColor::fromRgba(boxcolours::kText));
    const QFontMetrics metrics(font);
    const QString count = CountText();
    int c = metrics.horizontalAdvance(count);
    // A count whose text measures 0 is given 26 pixels.
    if (c <= 0) {
        c = kCountFallback;
    }
    const int left = headerRect.x();
    const int right = Right(headerRect);
    const int nameWidth = (right - kCountRightGap) - c - (left + kNameLeft) - 5;
    const QRect nameRect(left + kNameLeft, headerRect.y(), std::max(0, nameWidth),
                         headerRect.height());
    const QRect countRect(right - kCountRightGap - c, headerRect.y(), c, headerRect.height());
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    // The name is skipped when there is no room; otherwise it is trimmed at a word and clipped to
    // its own rectangle, while the count is drawn without clipping.
    if (nameWidth > 0) {
        const QString name = FileNameOf(doc != nullptr ? doc->path() : QString());
        g.save();
        g.setClipRect(nameRect, Qt::IntersectClip);
        g.drawText(nameRect, flags, TrimAtWord(name, metrics, nameWidth));
        g.restore();
    }
    g.drawText(countRect, flags | Qt::TextDontClip, count);
    g.restore();
}

void OutputAreaDocDisplay::Draw(QPainter& g, const QRect& clip) {
    DrawHeader(g, clip);
    if (!expanded || !pagesRect.intersects(clip)) {
        return;
    }
    // The band takes the header colour, and the page boxes paint over it.
    g.fillRect(pagesRect.intersected(clip), QColor::fromRgba(outputcolours::kHeader));
    // Skip the boxes above the clip; stop at the first one below it.
    auto it = std::partition_point(pages.begin(), pages.end(), [&clip](const auto& box) {
        return Bottom(box->rect) <= clip.y();
    });
    // The partition point and the early break rely on the boxes lying in ascending y, as
    // PageLayout places them.
    for (; it != pages.end(); ++it) {
        if ((*it)->rect.y() >= Bottom(clip)) {
            break;
        }
        (*it)->Draw(g, clip);
    }
    // The blank box sits after the page boxes and is tested on its own.
    if (blankPage != nullptr && blankPage->rect.intersects(clip)) {
        blankPage->Draw(g, clip);
    }
}

void OutputAreaDocDisplay::InvalidateVisible(const QRect& visible) {
    if (view == nullptr) {
        return;
    }
    // The header is always included and the band only while expanded, cut to visible; nothing is
    // invalidated when they lie outside.
    QRect whole = headerRect;
    if (expanded) {
        whole = whole.united(pagesRect);
    }
    const QRect part = whole.intersected(visible);
    if (!part.isEmpty()) {
        view->InvalidateContentRect(part, true);
    }
}

// ---- Notifications ----------------------------------------------------------------------------

void OutputAreaDocDisplay::HandleNotify(NotifyCode code, NotifyData payload) {
    switch (code) {
    case NotifyCode::DocRangesChanged:
        // An empty payload concerns every section; otherwise only the named document's section
        // reacts.
        if (!payload.empty() && payload.doc() != doc) {
            return;
        }
        SyncPages();
        if (view == nullptr) {
            return;
        }
        // An expanded section changes height and needs a relayout; a collapsed one only changes
        // the count in its header.
        if (expanded) {
            view->Relayout();
        } else {
            view->InvalidateBox(this);
        }
        return;
    case NotifyCode::ThumbSizeChanged:
        // Positions are cleared because PageLayout checks only the width before reusing a fitted
        // size.
        ResetPagePositions();
        if (view != nullptr) {
            view->Relayout();
        }
        return;
    case NotifyCode::PageRetrieved: {
        const PageRetrievedInfo* info = payload.page();
        // Only this document's pages on an expanded section are repainted, and only if their box
        // has been laid out.
        if (info == nullptr || info->doc != doc || !expanded || view == nullptr) {
            return;
        }
        if (OutputAreaPageDisplay* box = FindPage(info->page);
            box != nullptr && !box->rect.isNull()) {
            view->InvalidateContentRect(box->rect, false);
        }
        return;
    }
    default:
        return;
    }
}

// ---- Tooltips and menus -----------------------------------------------------------------------

int OutputAreaDocDisplay::ToolHitTest(int x, int y, QRect* rect) {
    // The whole header is one tool, reported in client coordinates.
    if (!headerRect.contains(x, y)) {
        return 0;
    }
    if (rect != nullptr) {
        *rect = ToClient(headerRect);
    }
    return kOutputHeaderToolId;
}

QString OutputAreaDocDisplay::GetToolText(int toolId) {
    if (toolId != kOutputHeaderToolId || doc == nullptr) {
        return {};
    }
    // The tooltip gives the full path, while the header shows only the file name.
    return doc->GetPath();
}

QString OutputAreaDocDisplay::GetControlToolText(QWidget* control) {
    if (control == nullptr) {
        return {};
    }
    // The text follows the expanded state, matching the tip that UpdateExpandButton sets.
    if (control == expandButton) {
        return LoadResString(expanded ? ids::IDS_HIDE_CONTENTS : ids::IDS_SHOW_CONTENTS);
    }
    for (const auto& box : pages) {
        if (box->removeButton == control) {
            return LoadResString(ids::IDS_REMOVE_PAGE_TIP);
        }
    }
    return {};
}

int OutputAreaDocDisplay::MenuHitTest(int x, int y, PageDisplayBox** item) {
    // The header gives the document menu with no item; a page box gives the page menu, but only
    // while expanded.
    if (headerRect.contains(x, y)) {
        if (item != nullptr) {
            *item = nullptr;
        }
        return ids::IDR_DOCUMENT_MENU;
    }
    if (expanded) {
        if (OutputAreaPageDisplay* box = PageAt(x, y)) {
            if (item != nullptr) {
                *item = box;
            }
            return ids::IDR_OUTPUT_PAGE_MENU;
        }
    }
    return 0;
}

void OutputAreaDocDisplay::PrepareMenu(QMenu& menu, PageDisplayBox* item) {
    // Only the document menu, which has no item, is prepared.
    if (item != nullptr || doc == nullptr) {
        return;
    }
    if (QAction* addAll = CBaseAreaView::FindMenuAction(menu, ids::ID_ADD_ALL_PAGES)) {
        // The item is enabled only when the chosen count differs from the document's page count;
        // because PageCount() is 0 for an excluded document, the item stays enabled there unless
        // the document has no pages.
        addAll->setEnabled(PageCount() != doc->PageCount());
    }
}

void OutputAreaDocDisplay::OnMenuCommand(int commandId, PageDisplayBox* item) {
    if (doc == nullptr || view == nullptr) {
        return;
    }
    // The document is copied to a local before any call that may destroy this section.
    CDoc* const d = doc;
    switch (commandId) {
    case ids::ID_REMOVE_DOCUMENT:
        CMergeAreaView::PostRemoveDoc(view, d);
        return;
    case ids::ID_ADD_ALL_PAGES:
        // The section may be gone once SetRanges returns: nothing of it is touched afterwards.
        d->SetRanges(PageRangeList{PageRange{1, d->PageCount() + 1}});
        return;
    case ids::ID_DESELECT_ALL_PAGES:
        // An empty list chooses no page.
        d->SetRanges(PageRangeList{});
        return;
    case ids::ID_REMOVE_PAGE: {
        // The box the menu was opened on may have left while the menu was up.
        const bool held = std::any_of(pages.begin(), pages.end(),
                                      [item](const auto& box) { return box.get() == item; });
        if (held) {
            // item is dereferenced only after it has been found among the current boxes.
            PostRemovePage(item->page);
        }
        return;
    }
    default:
        return;
    }
}

} // namespace plyfold
