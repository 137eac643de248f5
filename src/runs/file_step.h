#pragma once
#include "output_names.h"

#include <QDateTime>
#include <QFileDevice>

#include <optional>

namespace zelm::runs {

// One file of a run as the worker takes it up: its clock reading (once per
// file, before any check of its name) and the parts of its path.
struct FileStep {
    QString path;
    QString stamp;
    PathParts parts;
    bool unrepresentable = false;  // a name this system cannot spell: no handler can open it
    bool link = false;             // a symbolic link or another reparse point: never read
    // The source's permissions, which its outputs may not exceed.
    std::optional<QFileDevice::Permissions> permissions;
    // What the error output says of such a file.
    static QString unrepresentableDetail()
    {
        return QStringLiteral("ファイル名がこのシステムの文字コードで表せません");
    }
    static QString linkDetail() { return QStringLiteral("リンクです(リンク先は読みません)"); }

    FileStep(const QString& listedPath, const QDateTime& clockReading);

    // A report of this file, to be filled in with how it ended.
    template <typename Report>
    Report report() const
    {
        Report report;
        report.path = path;
        report.fileName = parts.fileName();
        return report;
    }
};

}  // namespace zelm::runs
