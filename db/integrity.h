// The post-load check: the `self` field of the root, its setup record and
// every list record must hold the record's own address.
#pragma once

// Returns when every check passes. On the first failure shows message 305
// with the check's number (1-8) on the message line and ends through
// fatal_exit with status 1.
void check_integrity();
