// Stand-in for the R host in the kernel tests: output is recorded, a stop
// becomes a C++ exception, and the k-th allocation can be made to fail.
#ifndef DORVIX_HOST_STUB_H
#define DORVIX_HOST_STUB_H

#include <stdexcept>
#include <string>

namespace host_stub {

// What the kernels wrote to the console and to the error stream.
extern std::string console;
extern std::string errors;

// Thrown by dorvix_stop; what() is the stop message.
struct Stopped : std::runtime_error {
    explicit Stopped(const std::string &message) : std::runtime_error(message) {}
};

// Make allocation number `k` (1-based, counted from this call) fail; 0 = never.
void fail_allocation(long k);
// Blocks obtained and not yet released since the last reset().
long live_blocks();
// Clear recorded output, allocation counters and failure setting.
void reset();

}  // namespace host_stub

#endif
