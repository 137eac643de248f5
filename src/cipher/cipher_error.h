#pragma once
#include <stdexcept>

namespace zelm::cipher {

// A digit string that does not decrypt, and what it most likely is: damaged
// (cut, lengthened, or holding characters no encoder writes), or well-formed
// digits that this key does not fit (another key's, or digits rewritten in
// place, which look the same).
class CipherError : public std::runtime_error {
public:
    enum class Kind {
        Damaged,
        NotThisKey,
    };
    explicit CipherError(const char* what, Kind kind = Kind::NotThisKey) : std::runtime_error(what), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

}  // namespace zelm::cipher
