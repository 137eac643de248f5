// Any bytes as a source's text: every decoder reads or refuses them, never a
// crash, and reads them the same fed a byte at a time; the encodings a source
// is tried in keep their promises: UTF-16 chosen for NUL bytes decodes (unless
// the bytes end inside a surrogate pair, as a file's start may), and no byte
// encoding is tried for bytes with a NUL.
#include "text/encoding.h"

#include <algorithm>
#include <cstdlib>

using namespace zelm::text;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (Encoding encoding : {Encoding::Utf8, Encoding::Cp932, Encoding::ShiftJis, Encoding::Utf16Le, Encoding::Utf16Be,
                              Encoding::Utf32Le, Encoding::Utf32Be}) {
        const auto whole = decodeStrict(bytes, encoding);
        auto decoder = makeStrictDecoder(encoding);
        QString pieces;
        bool read = true;
        for (qsizetype i = 0; i < bytes.size() && read; ++i)
            read = decoder->feed(bytes.sliced(i, 1), &pieces);
        read = read && decoder->finish();
        if (read != whole.has_value() || (whole && *whole != pieces))
            std::abort();
    }
    const Encoding order[] = {Encoding::Utf8, Encoding::Cp932, Encoding::ShiftJis};
    const auto tried = encodingsToTry(bytes, order);
    const bool hasNul = bytes.contains('\0');
    if (hasNul && std::find(tried.begin(), tried.end(), Encoding::Cp932) != tried.end())
        std::abort();
    if (!unicodeByMark(bytes) && hasNul && tried.size() == 1) {
        const auto decoded = decodeStrict(bytes, tried.front());
        // The high byte of the last unit: a high surrogate there may be completed by what follows.
        const qsizetype highByte = bytes.size() - (tried.front() == Encoding::Utf16Be ? 2 : 1);
        const auto last = static_cast<unsigned char>(bytes[highByte]);
        if (decoded ? decoded->contains(QChar(0)) : !(last >= 0xD8 && last <= 0xDB))
            std::abort();
    }
    return 0;
}
