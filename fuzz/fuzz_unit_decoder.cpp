// Any bytes as an encrypted unit under any key: decoded or refused, never a
// crash; whatever text comes out must encrypt and decrypt back to itself.
// The cipher alone, without Qt.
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
    const std::string_view digits(reinterpret_cast<const char*>(data + 2), size - 2);
    std::u16string text;
    try {
        text = decryptUnit(digits, cipher);
    } catch (const CipherError&) {
        return 0;
    }
    if (text.empty() || text.size() > characterLimit)
        return 0;
    if (decryptUnit(std::string_view(encryptUnit(text, cipher)), cipher) != text)
        std::abort();
    return 0;
}
