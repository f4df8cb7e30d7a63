/*
 * Converts text to an int by trimming white space, reading one optional sign and accumulating
 * decimal digits; zero and negative results are returned as they are.
 */
#include "app/process_count.h"

#include <cctype>
#include <climits>

#include "core/ds_error.h"
#include "util/py_repr.h"

namespace ds {

int parse_process_count(const std::string& text) {
    auto fail = [&] { throw DsError("invalid literal for int() with base 10: " + util::py_repr_string(text)); };
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    bool negative = false;
    if (begin < end && (text[begin] == '+' || text[begin] == '-')) negative = text[begin++] == '-';
    if (begin == end) fail();
    long long value = 0;
    for (size_t i = begin; i < end; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) fail();
        value = value * 10 + (text[i] - '0');
        // Checked after each digit, so value cannot overflow long long; 2147483648 fails with or
        // without a minus sign.
        if (value > INT_MAX) fail();
    }
    return static_cast<int>(negative ? -value : value);
}

}  // namespace ds
