#pragma once
#include <stdexcept>

namespace zelm::cipher {

// A digit string that does not decrypt (damaged, cut or from another key).
class CipherError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace zelm::cipher
