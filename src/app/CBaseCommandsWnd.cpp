/*
 * Draws the command bar's shared surface and the flat picture buttons placed on it. The
 * constructor loads the shading and the logo first, then creates the help button and fills the
 * help menu from a menu definition, storing each command id in its action's data. Button clicks
 * and menu choices both funnel into OnChildCommand, which drops the menu for the help id and posts
 * any other id. Each resize reruns the virtual LayoutBar, so a subclass places its own controls
 * after the base places the help button. Mouse tracking keeps the cursor over the logo in step
 * with the pointer.
 */
#include "app/CBaseCommandsWnd.h"

#include "app/CommandTarget.h"
#include "app/ShellOpen.h"
#include "res/CommandIds.h"
#include "res/Links.h"
#include "res/Menus.h"
#include "res/Resources.h"
#include "res/Strings.h"

#include <QAction>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QUrl>

namespace plyfold {

// ---- CCommandButton ---------------------------------------------------------------------------

CCommandButton::CCommandButton(int commandId, const QString& caption, const QImage& picture,
                               const QFont& font, QWidget* parent)
    : QAbstractButton(parent), m_commandId(commandId), m_picture(picture) {
    setText(caption);
    setFont(font);
    // WA_Hover makes Qt repaint on pointer enter and leave, so the underMouse wash appears and
    // disappears without an explicit update.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::ArrowCursor);
    resize(sizeHint());
}

void CCommandButton::SetTipText(const QString& tipText) {
    // An unchanged text returns early, so repeated calls from a layout pass do not rebuild the
    // same tooltip HTML.
    if (tipText == m_tipText) {
        return;
    }
    m_tipText = tipText;
    setToolTip(tipText.isEmpty() ? QString() : TwoPartToolTip(tipText));
}

QSize CCommandButton::sizeHint() const {
    const QSize pictureSize = m_picture.isNull() ? QSize(0, 0) : m_picture.size();
    int width = pictureSize.width();
    int height = pictureSize.height();
    if (!text().isEmpty()) {
        const QFontMetrics metrics(font());
        // Example: a 24 x 24 picture and a caption 60 pixels wide in a 16-pixel-high font give 24
        // + 5 + 60 = 89 by max(24, 16) = 24. With the margins the hint is 99 x 32. Without a
        // picture the spacing is left out.
        width += (width > 0 ? kSpacing : 0) + metrics.horizontalAdvance(text());
        height = std::max(height, metrics.height());
    }
    return {width + 2 * kMarginX, height + 2 * kMarginY};
}

void CCommandButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Transparent over the bar; a light wash under the pointer, a stronger one while pressed.
    if (isDown() || underMouse()) {
        painter.setPen(QColor(255, 255, 255, isDown() ? 120 : 80));
        painter.setBrush(QColor(255, 255, 255, isDown() ? 60 : 28));
        // The half-pixel inset keeps the antialiased one-pixel outline inside the widget, so its
        // edges are not clipped.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    }
    // While pressed, the picture and the caption both move one pixel right and down.
    const int shift = isDown() ? 1 : 0;
    int x = kMarginX + shift;
    if (!m_picture.isNull()) {
        const int y = (height() - m_picture.height()) / 2 + shift;
        // When a source resource is known, it is loaded again at the screen's pixel ratio on every
        // paint and drawn into the logical-size rectangle. A null result, or no source, falls back
        // to the stored picture.
        const QImage sharp = m_pictureId != 0
                                 ? LoadResImage(ResKind::Png, m_pictureId, devicePixelRatioF())
                                 : QImage();
        painter.drawImage(QRect(QPoint(x, y), m_picture.size()),
                          sharp.isNull() ? m_picture : sharp);
        // The caption starts after the picture plus kSpacing, matching the width sizeHint
        // reserved.
        x += m_picture.width() + kSpacing;
    }
    if (!text().isEmpty()) {
        painter.setPen(QColor(255, 255, 255));
        painter.setFont(font());
        painter.drawText(QRect(x, shift, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         text());
    }
    // Drawn last, so the focus indicator lies over the wash and the content.
    PaintFocusIndicator(painter, *this, rect());
}

void PaintFocusIndicator(QPainter& painter, const QWidget& widget, const QRect& rect) {
    if (!widget.hasFocus()) {
        return;
    }
    QStyleOptionFocusRect option;
    option.initFrom(&widget);
    option.rect = rect;
    // Tells the style which colour the frame is drawn over.
    option.backgroundColor = widget.palette().color(widget.backgroundRole());
    // Save and restore keep any pen or brush the style sets from leaking into the caller's later
    // painting.
    painter.save();
    widget.style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, &widget);
    painter.restore();
}

QString TwoPartToolTip(const QString& tipText) {
    // Example: "Add File\nAdds a document" splits into the title "Add File" and the description
    // "Adds a document". Only the first line feed splits; any later ones stay in the description.
    const qsizetype split = tipText.indexOf(QLatin1Char('\n'));
    const QString title = split < 0 ? tipText : tipText.left(split);
    const QString description = split < 0 ? QString() : tipText.mid(split + 1);
    // white-space:pre keeps the title on one line whatever its length, while the fixed-width table
    // makes the description wrap.
    QString html =
        QStringLiteral("<p style='white-space:pre'><b>%1</b></p>").arg(title.toHtmlEscaped());
    // A text ending in its only line feed leaves an empty description, so no table is added.
    if (!description.isEmpty()) {
        html += QStringLiteral("<table width='200'><tr><td>%1</td></tr></table>")
                    .arg(description.toHtmlEscaped());
    }
    return html;
}

// ---- CBaseCommandsWnd -------------------------------------------------------------------------

CBaseCommandsWnd::CBaseCommandsWnd(QWidget* parent) : QWidget(parent) {
    // The pictures come first: the layout and the painting rely on their sizes.
    m_background = LoadResImage(ResKind::Bitmap, ids::IDB_COMMAND_BAR);
    m_logo = LoadResImage(ResKind::Png, ids::IDP_LOGO);

    m_barFont = QFont(QStringLiteral("Arial"));
    m_barFont.setPointSize(11);
    m_barFont.setWeight(QFont::Bold);

    setMouseTracking(true); // the logo's hand cursor follows the pointer
    // Every pixel is painted by the fill or the stretched image, so Qt need not clear the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);

    // Caption id 0 and tip id 0 give the button neither a caption nor a tooltip.
    m_helpButton = CreateCommandButton(ids::ID_HELP, 0, ids::IDP_HELP, 0);
    m_helpButton->setObjectName(QStringLiteral("helpButton"));
    // No caption and no tooltip: the button is named for screen readers only.
    m_helpButton->setAccessibleName(tr("Help"));

    m_helpMenu = new QMenu(this);
    m_helpMenu->setObjectName(QStringLiteral("helpMenu"));
    m_helpMenu->setAccessibleName(m_helpButton->accessibleName());
    for (const MenuItemDef& item : MenuDefinition(ids::IDR_HELP_MENU)) {
        if (item.separator) {
            m_helpMenu->addSeparator();
            continue;
        }
        QAction* action = m_helpMenu->addAction(item.text);
        // DropHelpMenu reads this id back from the chosen action.
        action->setData(item.commandId);
    }
}

CBaseCommandsWnd::~CBaseCommandsWnd() = default;

QRect CBaseCommandsWnd::logoRect() const {
    if (m_logo.isNull()) {
        // An empty rectangle contains no point, so without a logo no click opens the link and the
        // cursor never changes.
        return {};
    }
    // Vertically centred. Example: a 72-high bar and a 40-high logo give y = 16.
    return {QPoint(kLogoX, (height() - m_logo.height()) / 2), m_logo.size()};
}

CCommandButton* CBaseCommandsWnd::CreateCommandButton(int commandId, int captionId, int pictureId,
                                                      int tipId) {
    const QString caption = captionId != 0 ? LoadResString(captionId) : QString();
    auto* button = new CCommandButton(commandId, caption, LoadResImage(ResKind::Png, pictureId),
                                      m_barFont, this);
    button->SetPictureSource(pictureId);
    if (tipId != 0) {
        const QString tip = LoadResString(tipId);
        button->SetTipText(tip);
        if (caption.isEmpty()) {
            // A caption, when present, overrides this name just below. Without a line feed the
            // description is empty.
            button->setAccessibleName(tip.section(QLatin1Char('\n'), 0, 0));
        }
        button->setAccessibleDescription(tip.section(QLatin1Char('\n'), 1));
    }
    if (!caption.isEmpty()) {
        button->setAccessibleName(caption);
    }
    connect(button, &QAbstractButton::clicked, this,
            [this, commandId] { OnChildCommand(commandId); });
    // A child created after its parent is already shown stays hidden until shown itself.
    button->show();
    return button;
}

void CBaseCommandsWnd::OnChildCommand(int commandId) {
    if (commandId == ids::ID_HELP) {
        DropHelpMenu();
        return;
    }
    PostCommand(this, commandId);
}

void CBaseCommandsWnd::DropHelpMenu() {
    const QPoint lowerLeft = m_helpButton->mapToGlobal(QPoint(0, m_helpButton->height()));
    // A null action means the menu was dismissed without a choice.
    QAction* chosen =
        m_menuRunner ? m_menuRunner(*m_helpMenu, lowerLeft) : m_helpMenu->exec(lowerLeft);
    if (chosen == nullptr) {
        return;
    }
    const int commandId = chosen->data().toInt();
    // toInt on data that holds no value gives 0, so such an action posts nothing.
    if (commandId != 0) {
        OnChildCommand(commandId);
    }
}

void CBaseCommandsWnd::LayoutBar(int cx, int /*cy*/) {
    const QSize size = m_helpButton->sizeHint();
    // The help button sits at the top with its right edge at cx. Example: cx 800 and a 30-wide
    // hint give x = 770.
    m_helpButton->setGeometry(cx - size.width(), 0, size.width(), size.height());
}

void CBaseCommandsWnd::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    if (m_background.isNull()) {
        // This dark fill keeps the opaque-paint promise when the bitmap is missing.
        painter.fillRect(rect(), QColor(40, 40, 44));
    } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The shading is stretched across the whole bar, so smooth scaling avoids blocky bands.
        painter.drawImage(rect(), m_background);
    }
    if (!m_logo.isNull()) {
        // Drawn from its source at the screen's pixel density, at the picture's logical size.
        const QImage sharp = LoadResImage(ResKind::Png, ids::IDP_LOGO, devicePixelRatioF());
        // A null reload falls back to the logo loaded at construction.
        painter.drawImage(logoRect(), sharp.isNull() ? m_logo : sharp);
    }
}

void CBaseCommandsWnd::resizeEvent(QResizeEvent* event) {
    // The base handler runs first. LayoutBar is virtual, so a subclass's layout runs with the new
    // size.
    QWidget::resizeEvent(event);
    LayoutBar(width(), height());
}

void CBaseCommandsWnd::UpdateLinkCursor(const QPoint& pos) {
    if (logoRect().contains(pos)) {
        setCursor(Qt::PointingHandCursor);
    } else {
        unsetCursor();
    }
}

void CBaseCommandsWnd::mouseMoveEvent(QMouseEvent* event) {
    UpdateLinkCursor(event->position().toPoint());
    // Passed on so the default mouse handling still happens.
    QWidget::mouseMoveEvent(event);
}

void CBaseCommandsWnd::mousePressEvent(QMouseEvent* event) {
    // Only a left click inside the logo opens the link. Every other press goes to the base
    // handler.
    if (event->button() == Qt::LeftButton && logoRect().contains(event->position().toPoint())) {
        ShellOpenUrl(QUrl(QString::fromLatin1(links::kMakerHomeUrl)));
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void CBaseCommandsWnd::leaveEvent(QEvent* event) {
    // No move events arrive after the pointer leaves, so the hand cursor is reset here.
    unsetCursor();
    QWidget::leaveEvent(event);
}

} // namespace plyfold
