#include "app/FileDialogLayout.h"

#include <QDateTime>
#include <QEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QLocale>
#include <QScreen>
#include <QTimer>
#include <QTreeView>

#include <algorithm>

namespace plyfold {

namespace {

// Rows of the list shown at once.
constexpr int kListRows = 14;
// Room for a long file name, in average characters.
constexpr int kNameChars = 36;

// The widths the columns need for what they usually show: a long name, a size in the largest unit
// with two decimals, a type such as "PDF document", a date and time in the locale's short form
// (how the list writes them), each with the room the header's sort arrow and padding take.
void WidenColumns(QTreeView& list) {
    QHeaderView* header = list.header();
    const QFontMetrics metrics = list.fontMetrics();
    const int padding = 4 * metrics.averageCharWidth();
    const QString samples[] = {
        QString(kNameChars, QLatin1Char('n')),
        QLocale().formattedDataSize(999'990'000),
        QStringLiteral("PDF document"),
        QLocale().toString(QDateTime(QDate(2000, 12, 28), QTime(23, 58, 58)), QLocale::ShortFormat),
    };
    for (int i = 0; i < header->count(); ++i) {
        const QString& sample =
            samples[std::min<std::size_t>(std::size_t(i), std::size(samples) - 1)];
        const int needed =
            std::max(header->sectionSizeHint(i), metrics.horizontalAdvance(sample) + padding);
        if (header->sectionSize(i) < needed) {
            header->resizeSection(i, needed);
        }
    }
}

// The dialog's size grown so that the columns fit beside the side bar, within its screen.
void GrowToColumns(QFileDialog& dialog, const QTreeView& list) {
    const int missing = list.header()->length() - list.viewport()->width();
    if (missing <= 0) {
        return;
    }
    QSize wanted = dialog.size() + QSize(missing, 0);
    if (const QScreen* screen = dialog.screen()) {
        wanted = wanted.boundedTo(screen->availableGeometry().size() * 9 / 10);
    }
    dialog.resize(wanted);
}

// Widens the columns, and the dialog to them, each time the dialog is shown: after it has put back
// the column widths it remembered from an earlier dialog, and once its layout is done.
class ColumnFitter : public QObject {
public:
    ColumnFitter(QFileDialog* dialog, QTreeView* list)
        : QObject(dialog), m_dialog(dialog), m_list(list) {
        dialog->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            QTimer::singleShot(0, this, [this] {
                WidenColumns(*m_list);
                GrowToColumns(*m_dialog, *m_list);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QFileDialog* m_dialog;
    QTreeView* m_list;
};

} // namespace

void FitFileDialogColumns(QFileDialog& dialog) {
    auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (list == nullptr) {
        return; // the desktop's dialog
    }
    dialog.setViewMode(QFileDialog::Detail);
    WidenColumns(*list);
    new ColumnFitter(&dialog, list);

    const QHeaderView* header = list->header();
    const QWidget* sidebar = dialog.findChild<QWidget*>(QStringLiteral("sidebar"));
    const int sidebarWidth = sidebar != nullptr ? sidebar->sizeHint().width() : 0;
    // The frames, the splitter's handle, a vertical scroll bar and the dialog's margins.
    const int chrome = 8 * list->fontMetrics().averageCharWidth() +
                       list->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    QSize wanted(sidebarWidth + header->length() + chrome,
                 dialog.sizeHint().height() + kListRows * list->fontMetrics().height());
    if (const QScreen* screen = dialog.screen()) {
        wanted = wanted.boundedTo(screen->availableGeometry().size() * 9 / 10);
    }
    dialog.resize(wanted.expandedTo(dialog.size()));
}

} // namespace plyfold
