/*
 * Reads a listed file's name once and tells whether a handler may have it. The parts are cut from
 * the path, and the inner stem and kind come from those parts.
 */
#include "run_file.h"

namespace zelm::runs {

RunFile::RunFile(const files::ListedFile& file, std::size_t place, const QDateTime& clockReading)
    : listed(file), index(place), path(file.path), stamp(timeStamp(clockReading)), parts(PathParts::of(path)),
      innerStem(runs::innerStem(parts.stem)), kind(kinds::kindForSuffix(parts.suffix))
{}

std::optional<files::Failure> RunFile::whyNoHandler() const
{
    // The first reason found is the one reported: a link with an unknown suffix is refused as a
    // link.
    if (!listed.spellable)
        return files::Failure{files::FailureCause::NameUnreadable,
                              QStringLiteral("ファイル名がこのシステムの文字コードで表せません")};
    if (listed.link)
        return files::Failure{files::FailureCause::Link, QStringLiteral("リンクです(リンク先は読みません)")};
    if (!kind)
        return files::Failure{files::FailureCause::Other, QStringLiteral("この種類のファイルは扱えません")};
    return std::nullopt;
}

}  // namespace zelm::runs
