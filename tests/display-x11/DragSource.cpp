// A drag source of the real-display tier's own: another X client that offers the files named on
// its command line as text/uri-list, as a file manager does. Its small window sits where
// --at X,Y puts it (screen pixels, outside the window manager's placement); a press of the left
// button on it starts the drag, which the pointer then carries to wherever it is released. It
// prints the drop's outcome as the target last answered it ("copy", "move", "link" or "none") when
// the drag ends, and exits a few seconds later.
//
//   plyfold-test-drag-source --at 20,900 a.pdf folder/ notes.txt

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

constexpr int kServeMs = 3000;

class DragSource : public QWidget {
public:
    explicit DragSource(QList<QUrl> urls)
        : QWidget(nullptr, Qt::Window | Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint),
          m_urls(std::move(urls)) {
        setWindowTitle(QStringLiteral("plyfold-test-drag-source"));
        setFixedSize(96, 64);
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(40, 90, 160));
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter,
                         QString::number(m_urls.size()) + QStringLiteral(" files"));
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton || m_dragged) {
            return;
        }
        m_dragged = true;
        auto* mime = new QMimeData;
        mime->setUrls(m_urls); // text/uri-list only, as a file manager offers files
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        const Qt::DropAction action =
            drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
        const char* outcome = action == Qt::CopyAction   ? "copy"
                              : action == Qt::MoveAction ? "move"
                              : action == Qt::LinkAction ? "link"
                                                         : "none";
        std::printf("%s\n", outcome);
        std::fflush(stdout);
        // The drop's target reads the files from this process after the drag has ended here: it
        // stays a moment to serve them.
        QTimer::singleShot(kServeMs, qApp, &QApplication::quit);
    }

private:
    QList<QUrl> m_urls;
    bool m_dragged = false;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QStringList args = QApplication::arguments().mid(1);
    QPoint at(0, 0);
    if (args.size() >= 2 && args.first() == QLatin1String("--at")) {
        const QStringList xy = args.at(1).split(QLatin1Char(','));
        at = QPoint(xy.value(0).toInt(), xy.value(1).toInt());
        args = args.mid(2);
    }
    QList<QUrl> urls;
    for (const QString& path : args) {
        urls << QUrl::fromLocalFile(path);
    }
    if (urls.isEmpty()) {
        std::fprintf(stderr, "usage: plyfold-test-drag-source [--at X,Y] PATH...\n");
        return 2;
    }
    DragSource source(urls);
    source.move(at);
    source.show();
    return QApplication::exec();
}
