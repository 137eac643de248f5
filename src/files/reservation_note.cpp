/*
 * Splits a note into lines and returns, in order, those that pass the name check; a bad line is
 * dropped without costing the others.
 */
#include "reservation_note.h"

#include <QByteArray>
#include <QFile>
#include <QList>

namespace zelm::files {

bool isPlainFileName(const QString& name)
{
    if (name.isEmpty() || name == u"." || name == u".." || name.size() > 255)
        return false;
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 0x20)
            return false;
    }
    // Windows' device names stand for a device whatever follows a dot.
    static const QStringList devices = {QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                        QStringLiteral("NUL")};
    // Cut at the first dot, trimmed and upper-cased, so "nul .tar.gz" is compared as "NUL".
    const QString base = name.section(u'.', 0, 0).trimmed().toUpper();
    if (devices.contains(base))
        return false;
    // Exactly four characters: "com1.txt" is refused, "COM10" passes. isDigit() is false for
    // superscript 1, 2 and 3, hence their own tests.
    if ((base.startsWith(QStringLiteral("COM")) || base.startsWith(QStringLiteral("LPT"))) && base.size() == 4 &&
        (base.at(3).isDigit() || base.at(3) == QChar(0xB9) || base.at(3) == QChar(0xB2) || base.at(3) == QChar(0xB3)))
        return false;
    return true;
}

QStringList reservedNamesIn(const QString& path)
{
    QFile note(path);
    if (note.size() > maxReservationNoteBytes || !note.open(QIODevice::ReadOnly))
        return {};
    QStringList names;
    // The empty piece after a final newline fails the check, as does a line ending in a carriage
    // return.
    for (const QByteArray& line : note.readAll().split('\n')) {
        const QString name = QString::fromUtf8(line);
        if (isPlainFileName(name))
            names.append(name);
    }
    return names;
}

}  // namespace zelm::files
