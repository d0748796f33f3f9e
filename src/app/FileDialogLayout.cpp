#include "app/FileDialogLayout.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QScreen>
#include <QTreeView>

#include <algorithm>

namespace plyfold {

namespace {

// Room per column in average characters: a long file name, a size such as "1.2 MiB", a type such
// as "PDF document", a date and time in the locale's short form.
constexpr int kColumnChars[] = {40, 11, 16, 20};
// Rows of the list shown at once.
constexpr int kListRows = 18;

} // namespace

void FitFileDialogColumns(QFileDialog& dialog) {
    auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (list == nullptr) {
        return; // the desktop's dialog
    }
    dialog.setViewMode(QFileDialog::Detail);
    QHeaderView* header = list->header();
    const int charWidth = list->fontMetrics().averageCharWidth();
    int columns = 0;
    for (int i = 0; i < header->count(); ++i) {
        if (header->isSectionHidden(i)) {
            continue;
        }
        const int chars = i < int(std::size(kColumnChars)) ? kColumnChars[i] : 12;
        const int width = std::max(header->sectionSizeHint(i), chars * charWidth);
        header->resizeSection(i, width);
        columns += width;
    }
    const QWidget* sidebar = dialog.findChild<QWidget*>(QStringLiteral("sidebar"));
    const int sidebarWidth = sidebar != nullptr ? sidebar->sizeHint().width() : 0;
    // The frames, the splitter's handle, a vertical scroll bar and the dialog's margins.
    const int chrome = 8 * charWidth + list->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    QSize wanted(sidebarWidth + columns + chrome,
                 dialog.sizeHint().height() + kListRows * list->fontMetrics().height());
    if (const QScreen* screen = dialog.screen()) {
        wanted = wanted.boundedTo(screen->availableGeometry().size() * 9 / 10);
    }
    dialog.resize(wanted.expandedTo(dialog.size()));
}

} // namespace plyfold
