// Fault injection of the test-only builds (the shipped programs never link
// it). Controlled by the environment:
//   RI2VOD_FAIL_ALLOC=k  the k-th allocation through operator new fails
//   RI2VOD_FAIL_IO=k     the k-th file operation of the writers fails
//   RI2VOD_FAIL_*_MODE=from  every one from the k-th on fails (default: once)
//   RI2VOD_STOP_IO=k     the process stops itself (SIGSTOP) before the k-th
//                        file operation, so a test can signal it there
//   RI2VOD_FAULT_REPORT=path  at exit, "allocations N\nio N\nhit H\n" is
//                             written there (H: 1 when a fault was injected)
#pragma once

// Counts one file operation; true when it is to fail.
bool fault_io_should_fail();
