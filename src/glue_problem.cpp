// The core's problems in the words an R user reads.  Each fault has one
// text; {signal}, {filter} and {levels} stand for the caller's names of those
// inputs, {0} .. {3} for the problem's values (whole numbers).
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core_denoise.h"
#include "core_shrink.h"

#include "glue_common.h"

namespace dorvix {
namespace glue {

namespace {

const char *text_of(Fault fault) {
    switch (fault) {
    case Fault::none:
        return "no problem";
    case Fault::no_values:
        return "{signal} is empty: at least one value is needed";
    case Fault::too_many_values:
        return "{signal} has {0} values; at most {1} are supported";
    case Fault::no_taps:
        return "{filter} is empty: at least one tap is needed";
    case Fault::negative_levels:
        return "{levels} must be a single whole number >= 0, not {0}";
    case Fault::deeper_than_halvings:
        return "{levels} is {0} but a standard decomposition of {1} samples has at most {2} "
               "levels (length(x) divisible by 2^levels): use fewer {levels}, or "
               "type = \"stationary\", which takes any length";
    case Fault::deeper_than_length:
        return "{levels} is {0} but a stationary decomposition of {1} samples has at most {2} "
               "levels (2^levels <= length(x))";
    case Fault::too_many_coefficients:
        return "{signal} has {0} samples: {1} stationary levels would need {2} coefficients, "
               "more than {3}";
    case Fault::reach_beyond_int:
        return "{filter} has {0} taps: with {1} {levels} of {2} samples the filters would reach "
               "positions beyond the int range";
    case Fault::deeper_than_halvings_mirrored:
        return "{levels} is {0} but a standard decomposition of {1} samples with reflected ends "
               "has at most {2} levels (it transforms the signal and its mirror image, "
               "2 length(x) values, divisible by 2^levels): use fewer {levels}, or "
               "type = \"stationary\"";
    case Fault::deeper_than_length_mirrored:
        return "{levels} is {0} but a stationary decomposition of {1} samples with reflected "
               "ends has at most {2} levels (2^levels <= 2 length(x), the signal and its mirror "
               "image)";
    case Fault::denoise_too_deep:
        return "{levels} is {0} but {1} values have at most {2} levels (2^levels <= length)";
    case Fault::denoise_reach_beyond_int:
        return "{levels} is {0}: with a filter of {1} taps the coarsest level would reach beyond "
               "the int range; use fewer levels";
    case Fault::counts_need_haar:
        return "the count model is the Haar multiscale model: {filter} must be \"haar\" for "
               "family = \"poisson\"";
    case Fault::counts_no_antireflection:
        return "boundary = \"antireflection\" is for family = \"gaussian\": counts are continued "
               "by \"periodic\" or \"reflection\"";
    case Fault::method_not_plain:
        return "threshold = \"{method}\" is chosen by the adaptive procedure, not by a threshold "
               "per level";
    case Fault::method_no_counts:
        return "threshold = \"{method}\" is for family = \"gaussian\"; use {count_methods}";
    case Fault::method_needs_continuous_rule:
        return "threshold = \"{method}\" needs rule = {continuous_rules}: the risk estimate "
               "does not hold for a rule whose value jumps";
    }
    return "the input was refused";
}

// "a", "b" or "c", of the names `keep` accepts.
template <class Row, class Keep>
std::string alternatives(Rows<Row> table, Keep keep, const char *last) {
    std::vector<std::string> names;
    for (const Row &row : table)
        if (keep(row)) names.push_back(std::string("\"") + row.name + "\"");
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i)
        out += (i == 0 ? "" : i + 1 == names.size() && *last != ',' ? std::string(" ") + last + " "
                                                                      : std::string(", ")) + names[i];
    return out;
}

// The method a problem's value 0 names, and the ones that would serve.
std::string method_word(const Problem &problem, const std::string &key) {
    const MethodDef &method = methods()[static_cast<std::size_t>(problem.value[0])];
    if (key == "method") return method.name;
    if (key == "count_methods")
        return alternatives(methods(), [](const MethodDef &m) { return m.counts && !m.number; },
                            ",") + " or a number";
    return alternatives(rows_of(rule_table), [](const RuleDef &r) { return r.continuous; }, "or");
}

}  // namespace

std::string problem_message(const Problem &problem, const InputNames &names) {
    const std::string text = text_of(problem.fault);
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::size_t close = text[i] == '{' ? text.find('}', i) : std::string::npos;
        if (close == std::string::npos) {
            out += text[i];
            continue;
        }
        const std::string key = text.substr(i + 1, close - i - 1);
        if (key == "signal") {
            out += names.signal;
        } else if (key == "filter") {
            out += names.filter;
        } else if (key == "levels") {
            out += names.levels;
        } else if (key == "method" || key == "count_methods" || key == "continuous_rules") {
            out += method_word(problem, key);
        } else {
            char number[32];
            std::snprintf(number, sizeof number, "%.0f", problem.value[std::stoi(key)]);
            out += number;
        }
        i = close;
    }
    return out;
}

void stop_on(const Problem &problem, const InputNames &names) {
    if (problem) Rcpp::stop(problem_message(problem, names));
}

}  // namespace glue
}  // namespace dorvix
