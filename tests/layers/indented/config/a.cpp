#if 1
  #  include "runs/file_step.h"
#endif
