// Any text as a file stem: the recognition of encrypted files' names never
// fails, and finds the stem again in every name the encryption run makes.
#include "runs/output_names.h"

#include <cstdlib>

using namespace zelm::runs;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString stem = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const auto inner = innerStem(stem); inner && !stem.contains(QStringLiteral("an_") + *inner + u'_'))
        std::abort();
    // The name of an an file made from this stem: recognised, and its inner
    // stem is the source's stem or the part before a date-like group in it.
    // A stem is part of one file name: no line break, no folder separator.
    if (stem.contains(u'\n') || stem.contains(u'\r') || stem.contains(u'/') || stem.isEmpty())
        return 0;
    const QString made = anName(PathParts{.stem = stem, .suffix = QStringLiteral(".txt")},
                                QStringLiteral("2023-11-05_14-07-09"), QStringLiteral(".txt"))
                             .stem;
    const auto inner = innerStem(made);
    if (!inner || !stem.startsWith(*inner))
        std::abort();
    return 0;
}
