// Every choice the library offers is a row of a table that names it and
// carries what it does (core_shrink.h: rules; core_denoise.h: threshold
// choices and families; core_extension.h: ends; core_adaptive.h: noise
// models).  One lookup serves them all, so an unknown name is never taken
// for a default, and the glue hands the names to R from the same rows.
#ifndef DORVIX_CORE_CHOICES_H
#define DORVIX_CORE_CHOICES_H

#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

namespace dorvix {

// The rows of a table defined in one source file and read in others, which
// see only its first row's address and its length: a new row is written in
// the table alone.
template <class Row>
struct Rows {
    const Row *first;
    std::size_t count;
    const Row *begin() const { return first; }
    const Row *end() const { return first + count; }
    const Row &operator[](std::size_t k) const { return first[k]; }
};

template <class Row, std::size_t N>
Rows<Row> rows_of(const Row (&table)[N]) {
    return Rows<Row>{table, N};
}

// The row named `name`, or null.
template <class Table>
auto find_row(const Table &table, const std::string &name) -> decltype(&*std::begin(table)) {
    for (const auto &row : table)
        if (name == row.name) return &row;
    return nullptr;
}

template <class Table>
std::vector<std::string> names_of(const Table &table) {
    std::vector<std::string> out;
    for (const auto &row : table) out.push_back(row.name);
    return out;
}

}  // namespace dorvix

#endif
