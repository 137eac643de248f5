#include <kinds/file_kind.h>
