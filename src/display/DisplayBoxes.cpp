/*
 * Shared pieces of the box drawing: cached fonts sized from points and the device resolution,
 * cached button icons, a counter of waiting page requests, and the base classes' control creation
 * and page-image lookups. BaseDisplayBox creates its child controls on the view's control parent
 * and registers them with the view, and it gives them back through the view to release them.
 * PageDisplayBox reaches the page service only through its owner's document instance.
 * DrawPageImage ties these together at paint time: it compares the resolution a box needs with the
 * one its image has, fetches without waiting when they differ, and keeps a scaled pixmap so that
 * repeated paints only copy pixels.
 */
#include "display/DisplayBoxes.h"

#include <QFileInfo>

#include "display/CBaseAreaView.h"
#include "engine/CDoc.h"
#include "engine/PDFInstance.h"
#include "engine/ProcessGlobals.h"
#include "res/Resources.h"
#include "res/Strings.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPaintDevice>
#include <QPainter>
#include <QToolButton>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <utility>

namespace plyfold {

namespace {

// GetPageImage adds one for each call with wait set, before the request is made and whatever the
// request returns; it is read and zeroed only through WaitingImageRequests and
// ResetWaitingImageRequests.
std::atomic<int> waitingRequests{0};

// Fonts are cached by the pair (pixel size, bold), so each distinct pair builds one QFont and
// later calls return the stored one.
QFont MakeFont(int pixels, bool bold) {
    // A handful of sizes are used over and over while painting: keep them.
    // Never destroyed: fonts must not outlive the application object at exit.
    static auto* made = new std::map<std::pair<int, bool>, QFont>;
    const auto key = std::make_pair(pixels, bold);
    if (const auto it = made->find(key); it != made->end()) {
        return it->second;
    }
    QFont font;
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    font.setStyleHint(QFont::SansSerif);
    // Sizes of 0 or below are raised to 1 pixel, so a tiny point size or a zero dpi still gives a
    // usable font, cached under the size that was asked for.
    font.setPixelSize(std::max(1, pixels));
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    made->emplace(key, font);
    return font;
}

} // namespace

int PointsToPixels(int points, int dpi) {
    // MulDiv rounds the exact quotient to the nearest integer (halves away from zero).
    const long long num = static_cast<long long>(points) * dpi;
    // Adding 36, half of 72, before the integer division rounds to nearest: 8 points at 96 dpi is
    // 768, and (768 + 36) / 72 = 11 where the exact 10.67 would truncate to 10; 9 points gives
    // (864 + 36) / 72 = 12.
    return static_cast<int>((num + 36) / 72);
}

QFont BoxFont(int points, bool bold, const QPaintDevice* device) {
    // Without a device the font is sized for 96 dpi, here and in BoxFontVertical.
    const int dpi = device != nullptr ? device->logicalDpiX() : 96;
    return MakeFont(PointsToPixels(points, dpi), bold);
}

QFont BoxFontVertical(int points, bool bold, const QPaintDevice* device) {
    const int dpi = device != nullptr ? device->logicalDpiY() : 96;
    return MakeFont(PointsToPixels(points, dpi), bold);
}

QIcon BoxButtonIcon(int imageIndex) {
    // The index must be valid both in buttonImages and in this table of resource ids; otherwise a
    // null icon is returned, as it is for a null picture.
    static constexpr int kPictureIds[] = {ids::IDP_REMOVE, ids::IDP_EXPAND, ids::IDP_COLLAPSE};
    if (imageIndex < 0 || imageIndex >= static_cast<int>(buttonImages.size()) ||
        imageIndex >= static_cast<int>(std::size(kPictureIds))) {
        return QIcon();
    }
    const QImage& base = buttonImages[static_cast<std::size_t>(imageIndex)];
    if (base.isNull()) {
        return QIcon();
    }
    // Made once per picture (a button is made each time one scrolls into view). Never destroyed:
    // pixmaps must not outlive the application object at exit.
    static auto* made = new std::map<std::pair<int, qint64>, QIcon>;
    // The picture's cacheKey is part of the key, so replacing buttonImages[imageIndex] with a
    // different image builds a new icon instead of returning the old one.
    const auto key = std::make_pair(imageIndex, base.cacheKey());
    if (const auto it = made->find(key); it != made->end()) {
        return it->second;
    }
    // The resource id supplies the sharper renderings and the 1x picture supplies the base size.
    const QIcon icon = LoadResScalableIcon(ResKind::Png, kPictureIds[imageIndex], base);
    made->emplace(key, icon);
    return icon;
}

int WaitingImageRequests() {
    return waitingRequests.load();
}

void ResetWaitingImageRequests() {
    waitingRequests.store(0);
}

QString FileNameOf(const QString& path) {
    return QFileInfo(path).fileName();
}

// ---- BaseDisplayBox ---------------------------------------------------------------------------

BaseDisplayBox::BaseDisplayBox(CBaseAreaView* view, CDoc* doc) : doc(doc), view(view) {}

BaseDisplayBox::~BaseDisplayBox() = default;

bool BaseDisplayBox::CreateButton(QToolButton*& button, const QRect& rect, int imageIndex,
                                  const QColor& face, int tooltipId, bool sizeToContent) {
    if (view == nullptr) {
        return false;
    }
    auto* b = new QToolButton(view->ControlParent());
    view->RegisterControl(this, b);
    button = b;
    b->setAutoRaise(true);
    // Keyboard users reach it with Tab; a click does not take the focus from where it is.
    b->setFocusPolicy(Qt::TabFocus);
    b->setAutoFillBackground(true);
    QPalette pal = b->palette();
    pal.setColor(QPalette::Button, face);
    pal.setColor(QPalette::Window, face);
    b->setPalette(pal);
    if (const QIcon icon = BoxButtonIcon(imageIndex); !icon.isNull()) {
        b->setIcon(icon);
        b->setIconSize(QSize(16, 16));
    }
    if (tooltipId != 0) {
        CBaseAreaView::SetControlTip(b, LoadResString(tooltipId));
    }
    if (sizeToContent) {
        // sizeHint gives the button its own size, so only the top-left corner of rect is used;
        // otherwise rect is taken as it is.
        b->setGeometry(QRect(rect.topLeft(), b->sizeHint()));
    } else {
        b->setGeometry(rect);
    }
    b->show();
    return true;
}

bool BaseDisplayBox::CreateEdit(QLineEdit*& edit, const QRect& rect, const QString& text,
                                int maxChars) {
    if (view == nullptr) {
        return false;
    }
    auto* e = new QLineEdit(view->ControlParent());
    // setMaxLength also truncates text given through setText, so a longer `text` is cut to
    // maxChars.
    e->setMaxLength(maxChars);
    // The dialog font: 8 points.
    e->setFont(BoxFont(8, false, view));
    e->setTextMargins(0, 0, 0, 0);
    e->setText(text);
    // Putting the cursor at the start shows the beginning of a text that is longer than the field.
    e->setCursorPosition(0);
    e->setGeometry(rect);
    // Files dropped on the field go to the area, which adds them, not into the text.
    e->setAcceptDrops(false);
    view->RegisterControl(this, e);
    edit = e;
    e->show();
    return true;
}

bool BaseDisplayBox::CreateCheck(QCheckBox*& check, const QRect& rect, bool checked) {
    if (view == nullptr) {
        return false;
    }
    auto* c = new QCheckBox(view->ControlParent());
    c->setChecked(checked);
    c->setGeometry(rect);
    c->setAutoFillBackground(true);
    view->RegisterControl(this, c);
    // The caller's pointer is set before GetControlToolText runs, so a box override that compares
    // the control with its own member already recognises the new check box.
    check = c;
    const QString tip = GetControlToolText(c);
    if (!tip.isEmpty()) {
        c->setAccessibleDescription(tip);
    }
    view->UpdateControlColours(c);
    c->show();
    return true;
}

void BaseDisplayBox::ReleaseControl(QWidget* control) {
    if (control == nullptr) {
        return;
    }
    // Without a view there is no registry to update, so the widget is deleted directly.
    if (view != nullptr) {
        view->ReleaseControl(control);
    } else {
        delete control;
    }
}

// ---- PageDisplayBox ---------------------------------------------------------------------------

PageDisplayBox::PageDisplayBox(BaseDisplayBox* owner, int page) : page(page), owner(owner) {}

PageDisplayBox::~PageDisplayBox() = default;

QImage PageDisplayBox::GetPageImage(bool wait, qreal ratio, int boxEdge) {
    // Any missing link between the box and the page service gives a null image, which
    // DrawPageImage shows as the loading text.
    if (owner == nullptr || owner->doc == nullptr || owner->doc->instance() == nullptr) {
        return {};
    }
    if (wait) {
        waitingRequests.fetch_add(1);
    }
    return owner->doc->instance()->GetPage(page, wait, ratio, boxEdge);
}

int PageDisplayBox::ImageResolution(qreal ratio, int boxEdge) const {
    if (owner == nullptr || owner->doc == nullptr || owner->doc->instance() == nullptr) {
        return 0;
    }
    return owner->doc->instance()->ThumbnailResolution(page, ratio, boxEdge);
}

// ---- Fitting and drawing ----------------------------------------------------------------------

double PageAspect(const CDoc* doc, int page) {
    // 0 means unknown; FitImage then uses the full square.
    if (doc == nullptr || doc->instance() == nullptr) {
        return 0.0;
    }
    return doc->instance()->GetPageAspect(page);
}

QSize FitImage(double aspect) {
    const int s = thumbnailSize;
    // The negated comparison also catches NaN, so zero, negative, NaN and infinite aspects all
    // fall back to the full S x S square.
    if (!(aspect > 0.0) || !std::isfinite(aspect)) {
        return {s, s};
    }
    if (aspect > 1.0) {
        // Example with S = 100: aspect 1.5 gives 100 x 66 (66.67 truncated), and aspect 0.75 gives
        // 75 x 100 below.
        return {s, static_cast<int>(s / aspect)};
    }
    return {static_cast<int>(aspect * s), s};
}

QSize FitImage(const CDoc* doc, int page) {
    return FitImage(PageAspect(doc, page));
}

QRect ImageRect(const QPoint& origin, const QSize& fitted) {
    const int s = thumbnailSize;
    int x0 = origin.x();
    int y0 = origin.y();
    // Only the shorter edge is shifted: with S = 100 and a 100 x 66 fit, y0 moves down by 17,
    // which leaves 17 pixels above and 17 below.
    if (fitted.width() < s) {
        x0 += (s - fitted.width()) / 2;
    }
    if (fitted.height() < s) {
        y0 += (s - fitted.height()) / 2;
    }
    return QRect(x0, y0, fitted.width(), fitted.height());
}

void DrawPageImage(PageDisplayBox& box, const QRect& rect, QPainter& g) {
    const qreal ratio = g.device() != nullptr ? g.device()->devicePixelRatioF() : 1.0;
    // A small page rendered at the least resolution would be enlarged, and blurred, to fill the
    // box: ask for the resolution at which it fills the box on this screen.
    const int boxEdge = qRound(std::max(rect.width(), rect.height()) * ratio);
    const int resolution = box.ImageResolution(ratio, boxEdge);
    // A fetch that returns null keeps the older image and its resolution, so the last image stays
    // on screen until a sharper one arrives.
    if (box.image.isNull() || box.imageResolution != resolution) {
        QImage sharp = box.GetPageImage(false, ratio, boxEdge);
        if (!sharp.isNull()) {
            box.image = std::move(sharp);
            box.imageResolution = resolution;
        }
    }
    if (!box.image.isNull()) {
        const QSize pixels(qRound(rect.width() * ratio), qRound(rect.height() * ratio));
        // The pixmap is rebuilt when the target pixel size, the screen ratio or the source image
        // (compared by cacheKey) differs from what it was made for.
        if (box.scaled.size() != pixels || box.scaled.devicePixelRatio() != ratio ||
            box.scaledKey != box.image.cacheKey()) {
            QImage scaled =
                box.image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            scaled.setDevicePixelRatio(ratio);
            box.scaled = QPixmap::fromImage(scaled);
            box.scaledKey = box.image.cacheKey();
        }
        g.drawPixmap(rect, box.scaled);
        return;
    }
    // There is no image yet, so the loading text is drawn; save and restore leave the caller's
    // font and pen as they were.
    g.save();
    g.setFont(BoxFont(9, false, g.device()));
    g.setPen(QColor::fromRgba(boxcolours::kText));
    g.drawText(rect, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, loadingText);
    g.restore();
}

void DrawImageFrame(QPainter& g, const QRect& imageRect) {
    g.save();
    g.setRenderHint(QPainter::Antialiasing, false);
    g.setPen(QPen(QColor::fromRgba(boxcolours::kFrame), 1));
    g.setBrush(Qt::NoBrush);
    // drawRect with a 1-pixel pen covers x .. x + width; the ring sits on the pixels just outside
    // the image on every side.
    g.drawRect(
        QRect(imageRect.x() - 1, imageRect.y() - 1, imageRect.width() + 1, imageRect.height() + 1));
    g.restore();
}

} // namespace plyfold
