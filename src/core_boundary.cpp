#include "core_boundary.h"

#include <string>

namespace dorvix {

const char *const stop_message = "This should not happen. Stopping.\n";

namespace {

// The diagnostics the rule has always written before stopping.
std::string access_error(int index, int length) {
    return "reflect: access error (" + std::to_string(index) + "," + std::to_string(length) +
           ")\n";
}

[[noreturn]] void stop(const std::string &diagnostics) { throw BoundaryStop(diagnostics); }

// Truncating remainder: in [0, N) to the right, in (-N, 0] to the left.
bool periodic_rule(int index, int length, int *out) {
    const int r = index % length;
    *out = r < 0 ? r + length : r;
    return true;
}

// The mirror image, as far as the registered kernels may read it: one length
// beyond each end (-1 -> 0, ..., -N -> N - 1; N -> N - 1, ..., 2N - 1 -> 0).
// Further out *out is where a single reflection about the nearer end would
// read, outside the level, for the diagnostics.
bool reflection_rule(int index, int length, int *out) {
    const index_t k = index, n = length;
    if (k >= -n && k < 2 * n) {
        *out = static_cast<int>(mirror_index(k, n));
        return true;
    }
    *out = static_cast<int>(k < 0 ? -1 - k : 2 * n - 1 - k);
    return false;
}

// One row an end (core_boundary.h says what each column means).
//  name              synonyms     standard synonyms  transforms  code                rule             denoise  extension                  copies
const EndDef end_table[] = {
    {"periodic",       "",          "periodization",   true,  Boundary::periodic,  periodic_rule,   true,  Extension::periodic,       1},
    {"reflection",     "symmetric", "",                true,  Boundary::symmetric, reflection_rule, true,  Extension::reflection,     2},
    {"antireflection", "",          "",                false, Boundary::periodic,  nullptr,         true,  Extension::antireflection, 2},
};

}  // namespace

Rows<EndDef> ends() { return rows_of(end_table); }

namespace {

bool listed(const char *list, const std::string &name) {
    const std::string names = std::string(",") + list + ",";
    return !name.empty() && names.find("," + name + ",") != std::string::npos;
}

}  // namespace

const EndDef *find_end(const std::string &name, bool standard) {
    for (const EndDef &row : ends())
        if (name == row.name || listed(row.synonyms, name) ||
            (standard && listed(row.standard_synonyms, name)))
            return &row;
    return nullptr;
}

const EndDef *end_of(Boundary b) {
    for (const EndDef &row : ends())
        if (row.transforms && row.boundary == b) return &row;
    return nullptr;
}

const EndDef &end_of(Extension e) {
    for (const EndDef &row : ends())
        if (row.denoise && row.extension == e) return row;
    return ends()[0];
}

const char *name_of(Boundary b) {
    const EndDef *row = end_of(b);
    return row ? row->name : "unknown";
}

const char *name_of(Extension e) { return end_of(e).name; }

int copies_of(Boundary b) {
    const EndDef *row = end_of(b);
    return row ? row->copies : 1;
}

bool parse_boundary(const std::string &name, Boundary *out, bool standard) {
    const EndDef *row = find_end(name, standard);
    if (!row || !row->transforms) return false;
    *out = row->boundary;
    return true;
}

int boundary_rule(int index, int length, int code) {
    if (index >= 0 && index < length) return index;

    // No index maps into an empty vector; the periodic rule would also divide
    // by the length.
    if (length < 1) stop(access_error(index, length) + "reflect: vector length below 1\n");

    const EndDef *row = end_of(static_cast<Boundary>(code));
    if (!row) {
        if (index >= length) stop("reflect: Unknown boundary correction\n");
        stop("reflect: Unknown boundary correctionvalue of " + std::to_string(code) + "\n");
    }
    int r = 0;
    if (!row->rule(index, length, &r)) stop(access_error(r, length));
    return r;
}

}  // namespace dorvix
