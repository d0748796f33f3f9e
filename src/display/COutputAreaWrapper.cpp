/*
 * Builds the output column: a painted title band at the top and a COutputAreaView that fills the
 * rest and is resized along with the wrapper. Each notification goes to the view first, then the
 * page count is recomputed into both accessible names, and the whole widget is repainted. The
 * count is summed from the document list itself, not from the view's sections. m_leaving is set
 * only while the accessible names are updated for a DocRemoved, so that the departing document is
 * left out of the count.
 */
#include "display/COutputAreaWrapper.h"

#include "display/COutputAreaView.h"
#include "display/DisplayBoxes.h"
#include "engine/CDoc.h"
#include "engine/DocumentList.h"
#include "res/Strings.h"

#include <QPaintEvent>
#include <QPainter>

#include <cstdint>
#include <limits>

namespace plyfold {

COutputAreaWrapper::COutputAreaWrapper(DocumentList* documents, QWidget* parent)
    : QWidget(parent), m_documents(documents) {
    setObjectName(QStringLiteral("outputArea"));
    // paintEvent fills every dirty rectangle with the background, so Qt does not need to erase
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    m_view = new COutputAreaView(documents, this);
    m_view->setProperty("childId", kViewId);
    // The clamp keeps the view's height at zero or above when the wrapper is shorter than the
    // band.
    m_view->setGeometry(0, kBandHeight, width(), std::max(0, height() - kBandHeight));
    m_view->show();
    UpdateAccessibleName();
}

COutputAreaWrapper::~COutputAreaWrapper() = default;

void COutputAreaWrapper::SetCommandSink(std::function<void(int commandId)> sink) {
    m_view->SetCommandSink(std::move(sink));
}

void COutputAreaWrapper::Notify(NotifyCode code, NotifyData data) {
    m_view->Notify(code, data);
    // A document is announced as removed while the list still holds it: its pages no longer count.
    m_leaving = code == NotifyCode::DocRemoved ? data.doc() : nullptr;
    UpdateAccessibleName();
    // Cleared right away, so later counts, such as the one drawn in paintEvent, skip no document.
    m_leaving = nullptr;
    update();
}

bool COutputAreaWrapper::OnCommand(int commandId) {
    return m_view->OnCommand(commandId);
}

int COutputAreaWrapper::OutputPageCount() const {
    if (m_documents == nullptr) {
        return 0;
    }
    std::int64_t total = 0;
    for (const auto& doc : m_documents->documents()) {
        if (doc->included() && doc.get() != m_leaving) {
            // Each included document counts its chosen pages, plus one when the list adds a blank
            // page after it. For example, 3 chosen pages with a blank page count as 4.
            total += doc->ranges().PageCount() + (m_documents->AddsBlankAfter(*doc) ? 1 : 0);
        }
    }
    // The sum is kept in 64 bits and then capped at the int maximum, so a huge total cannot wrap
    // to a negative count.
    return static_cast<int>(std::min<std::int64_t>(total, std::numeric_limits<int>::max()));
}

QString COutputAreaWrapper::TitleText() const {
    // The count replaces the literal "%d" in the resource text.
    return LoadResString(ids::IDS_OUTPUT_PAGE_COUNT)
        .replace(QStringLiteral("%d"), QString::number(OutputPageCount()));
}

QRect COutputAreaWrapper::BandRect() const {
    // EdgeRect takes the four edges, not a width and height.
    return EdgeRect(3, 3, width() - 3, 34);
}

void COutputAreaWrapper::UpdateAccessibleName() {
    // The band is the column's caption: assistive tools read the page count from it, on the
    // column and on the list of pages under the band.
    setAccessibleName(TitleText());
    m_view->setAccessibleName(TitleText());
}

void COutputAreaWrapper::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_view->setGeometry(0, kBandHeight, width(), std::max(0, height() - kBandHeight));
}

void COutputAreaWrapper::paintEvent(QPaintEvent* event) {
    QPainter g(this);
    g.fillRect(event->rect(), QColor::fromRgba(kBackground));
    const QRect band = BandRect();
    // A widget narrower than 6 pixels leaves no band, and only the background is drawn.
    if (band.width() <= 0) {
        return;
    }
    g.fillRect(band, QColor::fromRgba(kBand));
    // The text sits 3 pixels in from each end of the band.
    const QRect textRect = band.adjusted(3, 0, -3, 0);
    g.setFont(BoxFontVertical(12, true, this));
    g.setPen(QColor::fromRgba(boxcolours::kText));
    g.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, TitleText());
}

} // namespace plyfold
