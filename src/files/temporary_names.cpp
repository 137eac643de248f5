#include "temporary_names.h"

#include <QRandomGenerator>

namespace zelm::files {

QString randomName()
{
    return QString::number(QRandomGenerator::global()->generate64(), 36);
}

QString ownerFileIn(const QString& folder, const QString& run)
{
    return folder + u'/' + temporaryPrefix + run + ownerSuffix;
}

QString runOf(const QString& name)
{
    const QString rest = name.mid(temporaryPrefix.size());
    if (rest.endsWith(ownerSuffix))
        return rest.chopped(ownerSuffix.size());
    const qsizetype dash = rest.indexOf(u'-');
    const qsizetype dot = rest.indexOf(u'.');
    return dash > 0 && (dot < 0 || dash < dot) ? rest.left(dash) : QString();
}

}  // namespace zelm::files
