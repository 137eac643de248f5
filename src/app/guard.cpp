#include "guard.h"

#include <cstdio>

namespace zelm::app {

void reportHandlerFailure(const char* handler, const char* what)
{
    std::fprintf(stderr, "zelm: %s: %s\n", handler, what);
    std::fflush(stderr);
}

}  // namespace zelm::app
