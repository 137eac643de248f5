#include "running_copy.h"

#include "log.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QThread>

#ifdef Q_OS_WIN
#include "config/windows_api.h"
#endif

namespace zelm::app {

namespace {

const QString requestSuffix = QStringLiteral(".request");
const QString takenSuffix = QStringLiteral(".taken");

// A request older than this was left by a start that ended without taking it
// back (it was killed): its run is not wanted any more.
constexpr qint64 requestLifetimeMs = 2 * handOverPatience.count() + 5000;

QString runName(StartRequest::Run run)
{
    switch (run) {
    case StartRequest::Run::Encrypt: return QStringLiteral("encrypt");
    case StartRequest::Run::Decrypt: return QStringLiteral("decrypt");
    default: return QStringLiteral("show");
    }
}

std::optional<StartRequest> readRequest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    const qint64 left = object.value(u"left").toInteger();
    if (QDateTime::currentMSecsSinceEpoch() - left > requestLifetimeMs)
        return std::nullopt;
    StartRequest request;
    const QString run = object.value(u"run").toString();
    if (run == u"encrypt")
        request.run = StartRequest::Run::Encrypt;
    else if (run == u"decrypt")
        request.run = StartRequest::Run::Decrypt;
    else if (run != u"show")
        return std::nullopt;
    for (const QJsonValue& each : object.value(u"paths").toArray())
        request.paths.append(each.toString());
    if (request.run != StartRequest::Run::None && request.paths.isEmpty())
        return std::nullopt;
    return request;
}

// The request under a name that sorts by the time it was left.
std::optional<QString> leaveRequest(const QString& folder, const StartRequest& request)
{
    QJsonArray paths;
    for (const QString& path : request.paths)
        paths.append(QDir::isRelativePath(path) ? QDir::current().absoluteFilePath(path) : path);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QJsonObject object{
        {QStringLiteral("run"), runName(request.run)}, {QStringLiteral("paths"), paths}, {QStringLiteral("left"), now}};
    static int counter = 0;
    const QString path = QDir(folder).filePath(QStringLiteral("%1-%2-%3")
                                                   .arg(now, 16, 10, QLatin1Char('0'))
                                                   .arg(QCoreApplication::applicationPid(), 10, 10, QLatin1Char('0'))
                                                   .arg(++counter) +
                                               requestSuffix);
    // Written under another name and then renamed: the running copy never
    // reads half a request.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(object).toJson()) < 0 || !file.commit()) {
        qCWarning(lcWindows, "cannot leave a request for the running zelm in %s: %s", qUtf8Printable(folder),
                  qUtf8Printable(file.errorString()));
        return std::nullopt;
    }
    return path;
}

QString lockPath(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("running.lock"));
}

// The locks that copies in this process hold: a lock naming this process that
// none of them holds was left by an ended process with the same number.
QMutex heldHereMutex;
QSet<QString> heldHere;

// QLockFile counts a lock whose process runs as live. Wine gives a new process
// the number of one that ended moments ago, so the start after a crash finds
// the lock naming itself and would wait for itself.
bool leftUnderThisProcessNumber(const QLockFile& lock, const QString& path)
{
    qint64 pid = 0;
    QString host;
    QString app;
    if (!lock.getLockInfo(&pid, &host, &app) || pid != QCoreApplication::applicationPid())
        return false;
    const QMutexLocker locker(&heldHereMutex);
    return !heldHere.contains(path);
}

}  // namespace

QString handOverFolder(const QString& confFolder)
{
    const QFileInfo info(confFolder);
    QString key = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
#ifdef Q_OS_WIN
    key = key.toLower();  // one folder, however its name is cased
#endif
    key += u'\n' + QDir::homePath();  // the temporary folder may be every user's
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
        .filePath(QStringLiteral("zelm-") + QString::fromLatin1(hash));
}

RunningCopy::RunningCopy(QString folder) : folder_(std::move(folder))
{
    fallback_.setInterval(1000);
    connect(&fallback_, &QTimer::timeout, this, &RunningCopy::takeWaiting);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &RunningCopy::takeWaiting);
}

RunningCopy::~RunningCopy()
{
    if (claimed()) {
        const QMutexLocker locker(&heldHereMutex);
        heldHere.remove(lockPath(folder_));
    }
}

bool RunningCopy::claim()
{
    if (claimed())
        return true;
    if (!QDir().mkpath(folder_))
        return false;
    const QString path = lockPath(folder_);
    if (!lock_) {
        lock_ = std::make_unique<QLockFile>(path);
        lock_->setStaleLockTime(0);  // only a lock whose process is gone is stale
    }
    bool locked = lock_->tryLock(0);
    // Removed only if no process holds it open (Windows) or locked (elsewhere).
    if (!locked && lock_->error() == QLockFile::LockFailedError && leftUnderThisProcessNumber(*lock_, path) &&
        lock_->removeStaleLockFile())
        locked = lock_->tryLock(0);
    if (locked) {
        const QMutexLocker locker(&heldHereMutex);
        heldHere.insert(path);
    }
    return locked;
}

void RunningCopy::serve(std::function<void(const StartRequest&)> take, std::function<bool()> open)
{
    if (!claimed())
        return;
    take_ = std::move(take);
    open_ = std::move(open);
    watcher_.addPath(folder_);
    fallback_.start();
    QTimer::singleShot(0, this, &RunningCopy::takeWaiting);  // those left before this start was ready
}

void RunningCopy::takeWaiting()
{
    if (!claimed() || !take_)
        return;
    if (taking_) {  // a run window being opened lets events in
        again_ = true;
        return;
    }
    taking_ = true;
    do {
        again_ = false;
        const QStringList names =
            QDir(folder_).entryList({QStringLiteral("*") + requestSuffix}, QDir::Files, QDir::Name);
        for (const QString& name : names) {
            if (!open_()) {
                stepAside();
                taking_ = false;
                return;
            }
            // Renamed first: of this and the start that left it giving up,
            // only one succeeds.
            const QString path = QDir(folder_).filePath(name);
            const QString taken = path.chopped(requestSuffix.size()) + takenSuffix;
            if (!QFile::rename(path, taken))
                continue;
            const std::optional<StartRequest> request = readRequest(taken);
            QFile::remove(taken);
            if (request)
                take_(*request);
        }
    } while (again_);
    taking_ = false;
}

void RunningCopy::stepAside()
{
    fallback_.stop();
    watcher_.removePath(folder_);
    take_ = nullptr;
    if (claimed()) {
        lock_->unlock();
        const QMutexLocker locker(&heldHereMutex);
        heldHere.remove(lockPath(folder_));
    }
}

HandOver handOver(RunningCopy& copy, const StartRequest& request, std::chrono::milliseconds patience)
{
#ifdef Q_OS_WIN
    // The user started this process: it may let the running copy come to the
    // front, which Windows refuses a program in the background otherwise.
    AllowSetForegroundWindow(ASFW_ANY);
#endif
    const std::optional<QString> path = leaveRequest(copy.folder(), request);
    if (!path)
        return HandOver::NotTaken;
    const QDeadlineTimer deadline(patience);
    for (;;) {
        if (!QFileInfo::exists(*path))
            return HandOver::Taken;
        const bool lockFree = copy.claim();
        if (lockFree || deadline.hasExpired()) {
            // Taken back, unless the running copy took it just now.
            if (!QFile::remove(*path) && !QFileInfo::exists(*path))
                return HandOver::Taken;
            if (lockFree)
                qCWarning(lcWindows, "the running zelm ended before it took the request; starting on its own");
            else
                qCWarning(lcWindows, "the running zelm did not take the request within %lld ms; starting on its own",
                          static_cast<long long>(patience.count()));
            return HandOver::NotTaken;
        }
        QThread::msleep(20);
    }
}

}  // namespace zelm::app
