// The exit of fuzz targets and in-process tests: a stop becomes an exception
// that ends one input (or one test step) instead of the process.
#include "port/process.h"

void process_exit(int status) { throw ProcessExit{status}; }
