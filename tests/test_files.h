#pragma once
// Small helpers for tests that read and write files.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

namespace testfiles {

inline void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

inline QByteArray read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// The names in a folder, sorted.
inline QStringList names(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace testfiles

// CP932 bytes of the texts that tests expect in written files, taken from the
// code page's published table, so that no expectation goes through the
// program's own encoder.
namespace cp932bytes {
inline const QByteArray seijouShuuryou("\x90\xB3\x8F\xED\x8F\x49\x97\xB9");                         // 正常終了
inline const QByteArray yokisenuError("\x97\x5C\x8A\xFA\x82\xB9\x82\xCA\x83\x47\x83\x89\x81\x5B");  // 予期せぬエラー
inline const QByteArray yamadaShorui("\x8E\x52\x93\x63/\x8F\x91\x97\xDE");                          // 山田/書類
}  // namespace cp932bytes
