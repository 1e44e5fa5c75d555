/*
 * Stands in for the host in one process: printed text is appended to two global strings, a stop is
 * thrown as an exception, and heap calls are counted. The counters carry over from test to test,
 * so reset() belongs between them.
 */
#include "host_stub.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "dorvix_host.h"

namespace host_stub {

std::string console;
std::string errors;

namespace {
long requests = 0;
long fail_at = 0;
long live = 0;

void append(std::string &sink, const char *format, va_list args) {
    // Measuring the length uses up a va_list, so that pass takes a copy and leaves args for the
    // writing pass.
    va_list copy;
    va_copy(copy, args);
    int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (size <= 0) return;
    std::vector<char> text(static_cast<size_t>(size) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    sink.append(text.data(), static_cast<size_t>(size));
}
}  // namespace

void fail_allocation(long k) {
    requests = 0;
    fail_at = k;
}

long live_blocks() { return live; }

void reset() {
    console.clear();
    errors.clear();
    requests = 0;
    fail_at = 0;
    // Release blocks before a reset; freeing an older one afterwards takes the count to -1.
    live = 0;
}

}  // namespace host_stub

extern "C" {

void dorvix_print(const char *format, ...) {
    va_list args;
    va_start(args, format);
    host_stub::append(host_stub::console, format, args);
    va_end(args);
}

void dorvix_eprint(const char *format, ...) {
    va_list args;
    va_start(args, format);
    host_stub::append(host_stub::errors, format, args);
    va_end(args);
}

void dorvix_stop(const char *message) { throw host_stub::Stopped(message); }

void *dorvix_malloc(size_t bytes) {
    ++host_stub::requests;
    // With fail_at 2, the second request fails and the third succeeds.
    if (host_stub::fail_at > 0 && host_stub::requests == host_stub::fail_at) return nullptr;
    void *block = std::malloc(bytes);
    if (block) ++host_stub::live;
    return block;
}

void dorvix_free(void *block) {
    if (block) --host_stub::live;
    std::free(block);
}

}
