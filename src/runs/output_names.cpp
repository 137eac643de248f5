#include "output_names.h"

#include <QRegularExpression>

namespace zelm::runs {

QString timeStamp(const QDateTime& localTime)
{
    return localTime.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
}

namespace {
QString joined(const QString& folder, const QString& name)
{
    return folder.isEmpty() ? name : folder + u'/' + name;
}
}  // namespace

QString anName(const QString& folder, const QString& stem, const QString& stamp, const QString& suffix)
{
    return joined(folder, QStringLiteral("an_") + stem + u'_' + stamp + suffix);
}

QString geName(const QString& folder, const QString& stem, const QString& stamp, const QString& sourceSuffix)
{
    return joined(folder, QStringLiteral("ge_") + stem + u'_' + stamp + sourceSuffix);
}

QString fuName(const QString& folder, const QString& innerStem, const QString& stamp, const QString& suffix)
{
    return joined(folder, QStringLiteral("fu_") + innerStem + u'_' + stamp + suffix);
}

std::optional<QString> innerStem(const QString& stem)
{
    // \d is any Unicode decimal digit (Nd) with Unicode properties on; "." is
    // any character but a line break; the lazy middle gives the shortest match
    // at the leftmost place.
    static const QRegularExpression pattern(QStringLiteral("an_(.+?)_\\d{4}-\\d{2}"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    const auto match = pattern.match(stem);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

bool isEncryptedStem(const QString& stem)
{
    return stem.startsWith(QStringLiteral("an_"));
}

}  // namespace zelm::runs
