#pragma once
#include <stdexcept>

namespace zelm::kinds {

// A file that cannot be converted (digits that do not decrypt, an an file
// too large or not UTF-8, a broken Word package): thrown inside a kind
// where it is found, and caught once, by FileKind::encrypt() or decrypt(),
// as the file's failure.
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace zelm::kinds
