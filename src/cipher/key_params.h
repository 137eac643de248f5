#pragma once
#include <stdexcept>
#include <string_view>

namespace zelm::cipher {

// The two numbers every run derives from the installation's key text.
struct KeyParams {
    int interleave = 0;  // `tobisu`: interleave interval of the digit block: the key's last two characters + 9
    int rotation = 0;    // `rtnum`: rotation amount of a unit: the key's characters at places 9 to 11
};

class KeyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Derives both parameters; throws KeyError when a field is empty or not a
// plain decimal number (white space around the digits is allowed).
KeyParams deriveKeyParams(std::u16string_view keyText);

}  // namespace zelm::cipher
