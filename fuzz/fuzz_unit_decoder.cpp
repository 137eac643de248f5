// Any bytes as an encrypted unit under any key: decoded or refused, never a
// crash; whatever text comes out must encrypt and decrypt back to itself.
#include "cipher/cipher_error.h"
#include "cipher/unit_codec.h"

#include <cstdlib>

using namespace zelm::cipher;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // The first two bytes choose the key parameters from their whole range.
    Cipher cipher({9 + data[0] % 100, (data[1] * 997) % 1000});
    const QByteArrayView digits(reinterpret_cast<const char*>(data + 2), static_cast<qsizetype>(size - 2));
    QString text;
    try {
        text = dec::loop(digits, cipher);
    } catch (const CipherError&) {
        return 0;
    }
    if (text.isEmpty() || text.size() > characterLimit)
        return 0;
    if (dec::loop(QByteArrayView(enc::encryptUnit(text, cipher)), cipher) != text)
        std::abort();
    return 0;
}
