#include "output_names.h"

#include "text/code_points.h"

#include <iterator>
#include <limits>

namespace zelm::runs {

QString timeStamp(const QDateTime& localTime)
{
    return localTime.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
}

PathParts anName(const PathParts& source, const QString& stamp, const QString& suffix)
{
    return {.folder = source.folder, .stem = QStringLiteral("an_") + source.stem + u'_' + stamp, .suffix = suffix};
}

PathParts geName(const PathParts& source, const QString& stamp)
{
    return {
        .folder = source.folder, .stem = QStringLiteral("ge_") + source.stem + u'_' + stamp, .suffix = source.suffix};
}

PathParts fuName(const PathParts& an, const QString& innerStem, const QString& stamp, const QString& suffix)
{
    return {.folder = an.folder, .stem = QStringLiteral("fu_") + innerStem + u'_' + stamp, .suffix = suffix};
}

namespace {

// Whether `text` at `at` reads "_dddd-dd", with digits of any script (Nd).
bool dateGroupAt(QStringView text, qsizetype at)
{
    if (at >= text.size() || text[at] != u'_')
        return false;
    qsizetype i = at + 1;
    const auto digits = [&](int count) {
        for (int k = 0; k < count; ++k) {
            if (i >= text.size())
                return false;
            const zelm::text::CodePoint c = zelm::text::codePointAt(text, i);
            if (!QChar::isDigit(c.value))
                return false;
            i += c.units;
        }
        return true;
    };
    if (!digits(4) || i >= text.size() || text[i] != u'-')
        return false;
    ++i;
    return digits(2);
}

}  // namespace

FreeNameNumber freeNameNumberOf(const QString& stem)
{
    const QStringView view(stem);
    if (!view.endsWith(u')'))
        return {stem};
    const qsizetype open = view.lastIndexOf(u" (");
    if (open < 0 || open + 3 > view.size() - 1)
        return {stem};
    const QStringView digits = view.sliced(open + 2, view.size() - open - 3);
    for (const QChar c : digits)
        if (c < u'0' || c > u'9')
            return {stem};
    bool fits = false;
    const quint64 number = digits.toULongLong(&fits);
    // Digits past 64 bits are no number the writer gave: the last of all.
    return {stem.first(open), fits ? number : std::numeric_limits<quint64>::max()};
}

std::optional<QString> innerStem(const QString& stem)
{
    // A run's own name first: the prefix, the source's whole stem and the
    // run's 19-character stamp at the end (perhaps with a free-name number),
    // so that a stem holding a date of its own (議事録_2024-04_第1回) comes
    // back whole.
    if (stem.startsWith(u"an_", Qt::CaseInsensitive)) {
        const QString named = freeNameNumberOf(stem).stem;
        if (const auto stampStart = trailingTimeStamp(named); stampStart && *stampStart > 3)
            return named.sliced(3, *stampStart - 3);
    }

    // The leftmost "an_", then the shortest middle of at least one character
    // (any character, a line break too: names may hold them) that a date
    // group follows. The prefix at the very start may be in any letter case
    // (AN_x, as a file server or an old tool may spell it, is the same name
    // to Windows); further in, only "an_" counts.
    const QStringView text(stem);
    const qsizetype first = text.startsWith(u"an_", Qt::CaseInsensitive) ? 0 : text.indexOf(u"an_");
    for (qsizetype start = first; start >= 0; start = text.indexOf(u"an_", start + 1)) {
        const qsizetype middle = start + 3;
        if (middle >= text.size())
            break;
        for (qsizetype end = middle + zelm::text::codePointAt(text, middle).units; end < text.size();
             end += zelm::text::codePointAt(text, end).units) {
            if (dateGroupAt(text, end))
                return text.sliced(middle, end - middle).toString();
        }
    }
    return std::nullopt;
}

std::optional<qsizetype> trailingTimeStamp(const QString& stem)
{
    static constexpr char16_t form[] = u"_9999-99-99_99-99-99";  // 9: an ASCII digit
    constexpr qsizetype length = std::size(form) - 1;
    if (stem.size() < length)
        return std::nullopt;
    const qsizetype start = stem.size() - length;
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t c = stem[start + i].unicode();
        if (form[i] == u'9' ? (c < u'0' || c > u'9') : c != form[i])
            return std::nullopt;
    }
    return start;
}

bool isEncryptedStem(const QString& stem)
{
    if (stem.startsWith(QStringLiteral("an_")))
        return true;
    // In another letter case only with the rest of the name pattern: "An_overview" is a source.
    return stem.startsWith(QStringLiteral("an_"), Qt::CaseInsensitive) && innerStem(stem).has_value();
}

bool isEncryptedStem(const QString& stem, const std::optional<QString>& innerStem)
{
    return stem.startsWith(QStringLiteral("an_")) ||
           (stem.startsWith(QStringLiteral("an_"), Qt::CaseInsensitive) && innerStem.has_value());
}

}  // namespace zelm::runs
