#include "cipher/key_params.h"
