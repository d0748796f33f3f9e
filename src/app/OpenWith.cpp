#include "app/OpenWith.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QUrl>

namespace plyfold {

namespace {

// The hand-over message: a tag, its layout's version, the number of paths, then each path.
constexpr quint32 kMessageTag = 0x504C5946; // "PLYF"
constexpr quint32 kMessageVersion = 1;
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_6_0;
// The running window's answer once it has taken the paths.
constexpr char kTaken = '\x01';
// More than any list of paths a file manager hands over; a sender of more is not one of ours.
constexpr qint64 kMaxMessageBytes = 16 * 1024 * 1024;
constexpr quint32 kMaxPaths = 100000;
// How soon the queue looks again while the window is busy.
constexpr int kRetryMs = 200;

QString Usage() {
    return QStringLiteral("Usage: plyfold [--] [FILE | FOLDER]...\n"
                          "Adds the PDF files given, and the PDF files of the folders given, to "
                          "the Plyfold window,\n"
                          "in that order; a window already open on this display takes them.\n"
                          "\n"
                          "Options:\n"
                          "  -h, --help     Show this help and exit.\n"
                          "  -v, --version  Show the version and exit.\n"
                          "  --             End the options; every later argument is a file.\n");
}

QString AbsolutePath(const QString& argument, const QString& workingFolder) {
    QString path = argument;
    if (argument.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        path = QUrl(argument).toLocalFile();
    }
    return QDir::cleanPath(QDir(workingFolder).absoluteFilePath(path));
}

// The display part of the socket's name: a character a file name cannot hold becomes "_".
QString DisplayId() {
    const QString platform = QGuiApplication::platformName();
    QString display;
    if (platform == QLatin1String("xcb")) {
        // ":0" and ":0.0" are one display.
        display = qEnvironmentVariable("DISPLAY");
        display.replace(QRegularExpression(QStringLiteral("(:\\d+)\\.\\d+$")),
                        QStringLiteral("\\1"));
    } else if (platform.startsWith(QLatin1String("wayland"))) {
        display = qEnvironmentVariable("WAYLAND_DISPLAY", QStringLiteral("wayland-0"));
    }
    if (display.isEmpty()) {
        display = platform;
    }
    display.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._:-]")), QStringLiteral("_"));
    return display;
}

} // namespace

// ---- The command line --------------------------------------------------------------------------

CommandLine ParseCommandLine(const QStringList& arguments, const QString& workingFolder) {
    CommandLine line;
    line.usage = Usage();
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    parser.addOption(help);
    parser.addOption(version);
    if (!parser.parse(arguments)) {
        line.error = parser.errorText();
        return line;
    }
    line.help = parser.isSet(help);
    line.version = parser.isSet(version);
    for (const QString& argument : parser.positionalArguments()) {
        if (!argument.isEmpty()) {
            line.paths.append(AbsolutePath(argument, workingFolder));
        }
    }
    return line;
}

// ---- The hand-over -----------------------------------------------------------------------------

QString OpenWithSocketName() {
    const QString name = QStringLiteral("plyfold-%1.socket").arg(DisplayId());
    // The runtime folder is the user's own (mode 0700); Qt makes one when the session has none.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return folder.isEmpty() ? name : QDir(folder).filePath(name);
}

bool HandOverToRunningWindow(const QStringList& paths, const QString& socketName, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(socketName);
    if (!socket.waitForConnected(int(deadline.remainingTime()))) {
        return false;
    }
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out.setVersion(kStreamVersion);
    out << kMessageTag << kMessageVersion << quint32(paths.size());
    for (const QString& path : paths) {
        out << path;
    }
    socket.write(message);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(deadline.remainingTime()))) {
            return false;
        }
    }
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(int(deadline.remainingTime()))) {
            return false;
        }
    }
    char answer = 0;
    return socket.getChar(&answer) && answer == kTaken;
}

OpenWithServer::OpenWithServer(QObject* parent)
    : QObject(parent), m_server(new QLocalServer(this)) {
    connect(m_server, &QLocalServer::newConnection, this, &OpenWithServer::OnNewConnection);
}

OpenWithServer::~OpenWithServer() = default;

bool OpenWithServer::Listen(const QString& socketName) {
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (m_server->listen(socketName)) {
        return true;
    }
    if (m_server->serverError() != QAbstractSocket::AddressInUseError) {
        return false;
    }
    // Left by a program that ended without removing it (nobody answered on it).
    QLocalServer::removeServer(socketName);
    return m_server->listen(socketName);
}

QString OpenWithServer::socketName() const {
    return m_server->fullServerName();
}

void OpenWithServer::OnNewConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadMessage(socket); });
        ReadMessage(socket);
    }
}

void OpenWithServer::ReadMessage(QLocalSocket* socket) {
    if (socket->bytesAvailable() > kMaxMessageBytes) {
        socket->abort();
        return;
    }
    QDataStream in(socket);
    in.setVersion(kStreamVersion);
    in.startTransaction();
    quint32 tag = 0;
    quint32 version = 0;
    quint32 count = 0;
    in >> tag >> version >> count;
    if (in.status() == QDataStream::Ok &&
        (tag != kMessageTag || version != kMessageVersion || count > kMaxPaths)) {
        socket->abort();
        return;
    }
    // Read one by one rather than as a QStringList, whose stated length would be allocated first.
    QStringList paths;
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        QString path;
        in >> path;
        paths.append(path);
    }
    if (!in.commitTransaction()) {
        if (in.status() != QDataStream::ReadPastEnd) {
            socket->abort();
        }
        return; // the rest of the message is still on its way
    }
    // The sender made the paths absolute; anything else did not come from a start of ours.
    for (const QString& path : paths) {
        if (!QDir::isAbsolutePath(path)) {
            socket->abort();
            return;
        }
    }
    socket->putChar(kTaken);
    socket->disconnectFromServer(); // after the answer is written
    emit filesHandedOver(paths);
}

// ---- The queue ---------------------------------------------------------------------------------

OpenWithQueue::OpenWithQueue(std::function<bool()> busy,
                             std::function<void(const QStringList&)> add, QObject* parent)
    : QObject(parent), m_busy(std::move(busy)), m_add(std::move(add)), m_retry(new QTimer(this)) {
    m_retry->setSingleShot(true);
    connect(m_retry, &QTimer::timeout, this, &OpenWithQueue::Flush);
}

void OpenWithQueue::Enqueue(const QStringList& paths) {
    m_pending.append(paths);
    if (!m_retry->isActive()) {
        m_retry->start(0);
    }
}

void OpenWithQueue::Flush() {
    if (m_pending.isEmpty()) {
        return;
    }
    if (m_busy && m_busy()) {
        m_retry->start(kRetryMs);
        return;
    }
    // Taken first: adding may show dialogs, during which more files can arrive.
    const QStringList paths = std::exchange(m_pending, {});
    m_add(paths);
}

bool OpenWithQueue::ApplicationBusy() {
    // Any event loop inside the main one belongs to something under way: a dialog, a menu, a
    // drag, or a wait for a file being opened.
    return QThread::currentThread()->loopLevel() > 1 ||
           QApplication::activeModalWidget() != nullptr ||
           QApplication::activePopupWidget() != nullptr ||
           QGuiApplication::mouseButtons() != Qt::NoButton;
}

} // namespace plyfold
