// An engine that reads the pipeline's switch: it must not compile among
// the engines.
#include "common/pipeparm.h"

bool in_pipeline() { return xov::pipeparm.itqspipe == 1; }
