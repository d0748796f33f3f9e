/*
 * Shows a fixed-size modal offer of an update. The constructor picks the button texts by offer
 * kind and lays out labels and buttons whose texts hold <product>, <action>, <version> and
 * <cancel> placeholders. OnInitDialog, which runs once, fills those placeholders, shows up to
 * three news lines and stores the link. DoModal then either runs exec or hands the dialog to a
 * process-wide answerer set by SetAnswerer, and reduces the outcome to kAccepted or kDeclined. The
 * answerer is the only state shared between instances.
 */
#include "update/CUpdateNotifyDlg.h"

#include "controls/DialogUnits.h"

#include "res/Strings.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

#include <algorithm>

namespace plyfold {

namespace {

using Units = DialogUnits;

// One function for the whole process, empty until SetAnswerer is called; while it is empty DoModal
// shows the dialog with exec.
CUpdateNotifyDlg::Answerer& answerer() {
    static CUpdateNotifyDlg::Answerer instance;
    return instance;
}

const QString kBullet = QStringLiteral("\u2022");

} // namespace

CUpdateNotifyDlg::CUpdateNotifyDlg(const UpdateInfo& info, const QString& productName,
                                   QWidget* parent)
    : QDialog(parent), m_info(info), m_productName(productName) {
    // Every child and the dialog itself are named by their numeric id, which is how Control(id)
    // finds them.
    setObjectName(QString::number(ids::IDD_UPDATE_NOTIFY));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // The placeholders stay literal until OnInitDialog fills them.
    setWindowTitle(QStringLiteral("A New <product> Update is Available"));
    const bool paid = m_info.kind == UpdateInfo::PaidUpgrade;
    m_actionText = LoadResString(paid ? ids::IDS_PURCHASE_UPDATE : ids::IDS_DOWNLOAD);
    m_declineText = LoadResString(paid ? ids::IDS_CLOSE : ids::IDS_IGNORE);
    BuildControls();
}

CUpdateNotifyDlg::~CUpdateNotifyDlg() = default;

// Replaces the answerer for every later DoModal of any instance; passing an empty function brings
// exec back.
void CUpdateNotifyDlg::SetAnswerer(Answerer answererFunction) {
    answerer() = std::move(answererFunction);
}

void CUpdateNotifyDlg::BuildControls() {
    // Every size and position below is in dialog units, converted to pixels for the dialog's
    // current font.
    const Units du(font());
    setFixedSize(du.X(316), du.Y(135));

    auto label = [this, &du](int id, const QString& text, QRect units, bool wrap) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QString::number(id));
        // Texts from the server are shown as they are, never as markup.
        l->setTextFormat(Qt::PlainText);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        l->setWordWrap(wrap);
        l->setGeometry(du.Rect(units.x(), units.y(), units.width(), units.height()));
        return l;
    };

    // An offer without a version (a pending download whose version was not stored) says so
    // rather than naming version 0.0.0.0.
    const QString headline =
        m_info.version != ModuleVersion{}
            ? QStringLiteral("Version <version> of <product> is available for download!")
            : QStringLiteral("An update of <product> is available for download!");
    m_headline = label(ids::IDC_UPDATE_HEADLINE, headline, QRect(7, 7, 261, 15), true);

    m_bullets[0] = label(ids::IDC_UPDATE_BULLET1, kBullet, QRect(16, 40, 8, 8), false);
    // Placeholder texts; OnInitDialog overwrites each news line it shows and hides the rest.
    m_lines[0] = label(ids::IDC_UPDATE_LINE1, QStringLiteral("Bullet 1\nSecond Line"),
                       QRect(27, 40, 282, 16), true);
    m_bullets[1] = label(ids::IDC_UPDATE_BULLET2, kBullet, QRect(16, 57, 8, 8), false);
    m_lines[1] = label(ids::IDC_UPDATE_LINE2, QStringLiteral("Bullet 2\nSecond Line"),
                       QRect(27, 57, 282, 16), true);
    m_bullets[2] = label(ids::IDC_UPDATE_BULLET3, kBullet, QRect(16, 74, 8, 8), false);
    m_lines[2] =
        label(ids::IDC_UPDATE_LINE3, QStringLiteral("Static"), QRect(27, 74, 282, 29), true);

    // A button that looks and acts like a hyperlink.
    m_moreInfo = new QPushButton(QStringLiteral("&More Information..."), this);
    m_moreInfo->setObjectName(QString::number(ids::IDC_UPDATE_MORE_INFO));
    m_moreInfo->setFlat(true);
    m_moreInfo->setAutoDefault(false);
    m_moreInfo->setCursor(Qt::PointingHandCursor);
    m_moreInfo->setStyleSheet(
        QStringLiteral("QPushButton { color: #0066cc; text-decoration: underline; border: none; "
                       "text-align: left; padding: 0px; background: transparent; }"));
    m_moreInfo->setGeometry(du.Rect(7, 114, 88, 14));

    // The <action> and <cancel> captions become m_actionText and m_declineText in OnInitDialog.
    m_action = new QPushButton(QStringLiteral("<action>"), this);
    m_action->setObjectName(QString::number(ids::IDC_UPDATE_ACTION));
    m_action->setGeometry(du.Rect(162, 114, 87, 14));
    m_action->setDefault(true);

    m_decline = new QPushButton(QStringLiteral("<cancel>"), this);
    m_decline->setObjectName(QString::number(ids::IDC_UPDATE_DECLINE));
    m_decline->setGeometry(du.Rect(259, 114, 50, 14));
    m_decline->setAutoDefault(false);

    connect(m_moreInfo, &QPushButton::clicked, this, &CUpdateNotifyDlg::OpenLink);
    connect(m_action, &QPushButton::clicked, this, [this] { done(kAccepted); });
    // reject leaves a result other than kAccepted, which DoModal reports as kDeclined.
    connect(m_decline, &QPushButton::clicked, this, &QDialog::reject);
}

// Looks only at direct children, by the object name set from the id.
QWidget* CUpdateNotifyDlg::Control(int id) const {
    return findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

QString CUpdateNotifyDlg::linkTarget() const {
    return m_linkTarget;
}

void CUpdateNotifyDlg::OnInitDialog() {
    // Running it again would re-add tooltips and refit the texts, so a second DoModal reuses the
    // first fill.
    if (m_initialised) {
        return;
    }
    m_initialised = true;

    // Placeholders, in this order, in the caption and in every child control's text.
    const QString version = FormatVersion(m_info.version, 4);
    auto fill = [&](QString text) {
        text.replace(QStringLiteral("<product>"), m_productName);
        text.replace(QStringLiteral("<action>"), m_actionText);
        text.replace(QStringLiteral("<version>"), version);
        text.replace(QStringLiteral("<cancel>"), m_declineText);
        return text;
    };
    setWindowTitle(fill(windowTitle()));
    // The bullets and news lines are labels too, so their placeholders are filled here before the
    // loop below sets the news texts.
    for (QLabel* l : findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        l->setText(fill(l->text()));
    }
    for (QPushButton* b : findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        b->setText(fill(b->text()));
    }

    // The news lines: one slot per line, in order; an empty line leaves its slot (and bullet)
    // hidden, and lines after the third are not shown.
    for (int slot = 0; slot < 3; ++slot) {
        // Example: lines {"A", "", "C", "D"} show A in slot 0, hide slot 1 and its bullet, show C
        // in slot 2, and drop D.
        const bool show = slot < m_info.lines.size() && !m_info.lines.at(slot).isEmpty();
        if (show) {
            m_lines[slot]->setText(m_info.lines.at(slot));
        }
        m_lines[slot]->setVisible(show);
        m_bullets[slot]->setVisible(show);
    }

    m_linkTarget = m_info.infoAddress;
    m_moreInfo->setToolTip(m_linkTarget);
    m_action->setDefault(true);
    m_action->setFocus();
    // With the texts filled in, every one-line text gets the room it needs in this font.
    FitChildTexts(this, DialogUnits(font()).X(7));
}

void CUpdateNotifyDlg::OpenLink() {
    // The address comes from the server's reply: only web pages are opened, never local files
    // or programs.
    const QUrl url(m_linkTarget, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty()) {
        return;
    }
    QDesktopServices::openUrl(url);
}

int CUpdateNotifyDlg::DoModal() {
    OnInitDialog();
    int result = kDeclined;
    if (answerer()) {
        // The result is reset to 0 before the answerer runs, so a value left from an earlier run
        // does not carry over.
        setResult(0);
        answerer()(*this);
        result = this->result();
    } else {
        result = exec();
    }
    // Anything other than kAccepted, including the value exec gives when the window is closed,
    // counts as declined.
    return result == kAccepted ? kAccepted : kDeclined;
}

} // namespace plyfold
