#pragma once

// Files given to the program when it starts ("Open with", the launcher's %F, a command line), and
// their hand-over to a window that already runs: one window per user and display takes every
// file, and a later start gives it its files over a local socket, raises it and ends.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QTimer;

namespace plyfold {

// What the program's command line asks for.
struct CommandLine {
    QStringList paths; // the files and folders named, in order, each an absolute clean path
    bool help = false; // --help: print the usage and end
    bool version = false;
    QString error; // not empty: the command line is wrong (an unknown option); the reason
    QString usage; // the usage text (--help, and after an error)
};

// Reads the program's arguments (the program's name first, Qt's own options already taken out by
// the QApplication). Every other argument names a file or folder; "--" ends the options, so that a
// name may begin with "-". A relative name is made absolute against `workingFolder`, the folder of
// the process that was started (not of a window that may take the files over), and a "file:" URL
// becomes its local path.
CommandLine ParseCommandLine(const QStringList& arguments, const QString& workingFolder);

// The name of the local socket on which the running window listens: one per user (it lies in the
// user's private runtime folder) and display (X11's DISPLAY without its screen number, Wayland's
// WAYLAND_DISPLAY, otherwise the platform's name).
QString OpenWithSocketName();

// Hands `paths` (may be empty: the window is only raised) to the window listening on
// `socketName`. True when that window confirmed it took them; false when none listens or it did
// not answer within `timeoutMs`, and the caller starts its own window. Blocks; needs no event
// loop, so it may run before the program's windows exist or on another thread.
bool HandOverToRunningWindow(const QStringList& paths, const QString& socketName,
                             int timeoutMs = 5000);

// The running window's end of the hand-over: listens on the socket and announces the files of
// every later start with filesHandedOver. A malformed message is dropped unanswered.
class OpenWithServer : public QObject {
    Q_OBJECT
public:
    explicit OpenWithServer(QObject* parent = nullptr);
    ~OpenWithServer() override;

    // Starts listening, readable and writable by this user only. A socket file left by a program
    // that ended without removing it is replaced: call this only after HandOverToRunningWindow
    // found no window answering. False when the socket cannot be made.
    bool Listen(const QString& socketName);
    QString socketName() const;

signals:
    void filesHandedOver(const QStringList& paths);

private:
    void OnNewConnection();
    void ReadMessage(QLocalSocket* socket);

    QLocalServer* m_server;
};

// Holds handed-over files until the window is free to add them: never while a dialog, a menu or a
// pressed mouse button is in the middle of something (a save in progress, a password prompt, a
// drag), so the document list does not change under them. Files are added in the order they came.
class OpenWithQueue : public QObject {
    Q_OBJECT
public:
    // `busy` says whether the window is in the middle of something now; `add` adds files.
    OpenWithQueue(std::function<bool()> busy, std::function<void(const QStringList&)> add,
                  QObject* parent = nullptr);

    // Queues the files and adds them once the window is free (from the event loop, never inside
    // this call).
    void Enqueue(const QStringList& paths);
    bool empty() const { return m_pending.isEmpty(); }

    // Whether the application is in the middle of something: a modal dialog, an open menu, a
    // pressed mouse button. The `busy` of the running program.
    static bool ApplicationBusy();

private:
    void Flush();

    std::function<bool()> m_busy;
    std::function<void(const QStringList&)> m_add;
    QStringList m_pending;
    QTimer* m_retry;
};

} // namespace plyfold
