#include "../app/guard.h"
