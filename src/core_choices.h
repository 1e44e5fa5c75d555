// Every choice the library offers is a row of a table that names it and
// carries what it does (core_shrink.h: rules; core_denoise.h: threshold
// choices and families; core_extension.h: ends; core_adaptive.h: noise
// models).  One lookup serves them all, so an unknown name is never taken
// for a default, and the glue hands the names to R from the same rows.
#ifndef DORVIX_CORE_CHOICES_H
#define DORVIX_CORE_CHOICES_H

#include <cstddef>
#include <string>
#include <vector>

namespace dorvix {

// The row named `name`, or null.
template <class Row, std::size_t N>
const Row *find_row(const Row (&table)[N], const std::string &name) {
    for (const Row &row : table)
        if (name == row.name) return &row;
    return nullptr;
}

template <class Row, std::size_t N>
std::vector<std::string> names_of(const Row (&table)[N]) {
    std::vector<std::string> out;
    for (const Row &row : table) out.push_back(row.name);
    return out;
}

}  // namespace dorvix

#endif
