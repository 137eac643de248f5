// Prints how the strict decoders read every one- and two-byte sequence (and a
// band of three-byte UTF-8 sequences), and how the CP932 encoder writes every
// BMP character, for compare_tables.py to check against an independent codec.
#include "text/encoding.h"

#include <QList>

#include <cstdio>
#include <string>

using zelm::text::Encoding;

namespace {

// Prints one line per sequence: name, input bytes in hex, then the code points, or "-" if refused.
// Two bytes may be two characters: 6162 in cp932 gives "cp932 6162 61 62".
void printDecoded(const char* name, const std::string& bytes, Encoding encoding)
{
    std::string hexBytes;
    char buffer[8];
    // Unsigned matters: a negative char would widen to ffffff82 instead of printing 82.
    for (unsigned char b : bytes) {
        std::snprintf(buffer, sizeof buffer, "%02x", b);
        hexBytes += buffer;
    }
    const auto text =
        zelm::text::decodeStrict(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())), encoding);
    std::printf("%s %s", name, hexBytes.c_str());
    if (!text) {
        std::printf(" -\n");
        return;
    }
    for (char32_t cp : text->toUcs4())
        std::printf(" %x", static_cast<unsigned>(cp));
    std::printf("\n");
}

}  // namespace

int main()
{
    const struct {
        const char* name;
        Encoding encoding;
    } encodings[] = {{"cp932", Encoding::Cp932}, {"shift_jis", Encoding::ShiftJis}, {"utf-8", Encoding::Utf8}};
    for (const auto& e : encodings) {
        for (int a = 0; a < 256; ++a) {
            printDecoded(e.name, std::string(1, static_cast<char>(a)), e.encoding);
            for (int b = 0; b < 256; ++b)
                printDecoded(e.name, std::string{static_cast<char>(a), static_cast<char>(b)}, e.encoding);
        }
    }
    // The second and third bytes run past both ends of the continuation range 80 to BF, so
    // refusals at its edges show too. Leads from F0 start four-byte sequences, which three bytes
    // leave incomplete.
    for (int a = 0xE0; a <= 0xF4; ++a)
        for (int b = 0x70; b <= 0xC8; ++b)
            for (int c = 0x70; c <= 0xC8; ++c)
                printDecoded("utf-8", std::string{static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)},
                             Encoding::Utf8);
    // The counter is wider than 16 bits because a char16_t would wrap after FFFF and never end the
    // loop. Surrogates are skipped, being halves of a pair and not characters.
    for (char32_t cp = 0; cp <= 0xFFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        const QByteArray bytes = zelm::text::encode(QString(QChar(static_cast<char16_t>(cp))), Encoding::Cp932);
        std::printf("encode-cp932 %x %s\n", static_cast<unsigned>(cp), bytes.toHex().constData());
    }
    return 0;
}
