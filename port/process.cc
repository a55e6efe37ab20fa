/*
 * Ends through std::exit, so atexit handlers such as remove_all still run.
 */
#include "port/process.h"

#include <cstdlib>

void process_exit(int status) { std::exit(status); }
