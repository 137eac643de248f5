#pragma once
// Sets a file's modification time `seconds` back, as a file left by a run
// that long ago looks to the sweep; a test that cannot do so stops.
#include <QDateTime>
#include <QFile>

inline void age(const QString& path, qint64 seconds)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) ||
        !file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-seconds), QFileDevice::FileModificationTime))
        qFatal("cannot age %s", qPrintable(path));
}
