// Value comparisons with JSON Schema's meaning of equality and of "integer".
#include <cmath>

#include "util/jsonschema/node.h"

namespace ds::util::jsonschema {

// Returns a set of bits, since a whole number is both a number and an integer.
uint8_t type_bits(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return kNull;
        case Json::value_t::boolean: return kBoolean;
        case Json::value_t::object: return kObject;
        case Json::value_t::array: return kArray;
        case Json::value_t::string: return kString;
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: return kNumber | kInteger;
        case Json::value_t::number_float: {
            double d = value.get<double>();
            // 1.0 counts as an integer, 1.5 does not. Infinity equals its own floor, so it has to
            // be excluded separately.
            return std::isfinite(d) && std::floor(d) == d ? (kNumber | kInteger) : kNumber;
        }
        default: return 0;
    }
}

// Returns -1, 0 or 1 for a below, equal to or above b. Both values must be numbers.
int compare_numbers(const Json& a, const Json& b) {
    if (a.is_number_integer() && b.is_number_integer()) {
        // Both exact: compare without going through double.
        if (a.is_number_unsigned() && b.is_number_unsigned()) {
            auto x = a.get<uint64_t>(), y = b.get<uint64_t>();
            return x < y ? -1 : x > y;
        }
        // With mixed signedness the sign is settled first: read as uint64_t, -1 would wrap to the
        // largest value and compare above everything.
        if (a.is_number_unsigned())
            return b.get<int64_t>() < 0
                       ? 1
                       : (a.get<uint64_t>() < b.get<uint64_t>() ? -1 : a.get<uint64_t>() > b.get<uint64_t>());
        if (b.is_number_unsigned())
            return a.get<int64_t>() < 0
                       ? -1
                       : (a.get<uint64_t>() < b.get<uint64_t>() ? -1 : a.get<uint64_t>() > b.get<uint64_t>());
        auto x = a.get<int64_t>(), y = b.get<int64_t>();
        return x < y ? -1 : x > y;
    }
    // At least one side is a float here, so both are widened to long double.
    long double x = a.get<long double>(), y = b.get<long double>();
    return x < y ? -1 : x > y;
}

// Whether a / b is a whole number. Integers use the remainder, which stays exact beyond the 53
// bits a double can hold.
bool is_multiple_of(const Json& a, const Json& b) {
    if (a.is_number_integer() && b.is_number_integer()) {
        if (a.is_number_unsigned() || b.is_number_unsigned()) {
            // Divisibility ignores the sign, so magnitudes are enough: -6 against an unsigned 3
            // becomes 6 % 3 == 0.
            uint64_t x =
                a.is_number_unsigned() ? a.get<uint64_t>() : static_cast<uint64_t>(std::llabs(a.get<int64_t>()));
            uint64_t y =
                b.is_number_unsigned() ? b.get<uint64_t>() : static_cast<uint64_t>(std::llabs(b.get<int64_t>()));
            // The zero test must come first, because a remainder by zero is undefined.
            return y != 0 && x % y == 0;
        }
        int64_t y = b.get<int64_t>();
        return y != 0 && a.get<int64_t>() % y == 0;
    }
    double q = a.get<double>() / b.get<double>();
    // Division by zero gives infinity or NaN and ends here as false; 7.5 / 2.5 gives 3 and passes
    // below.
    if (!std::isfinite(q)) return false;
    return std::floor(q) == q;
}

bool json_equal(const Json& a, const Json& b) {
    // Numbers are compared before the types are, so that 1 equals 1.0 although they are stored
    // differently. The recursion applies this to nested values too.
    if (a.is_number() && b.is_number()) return compare_numbers(a, b) == 0;
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case Json::value_t::array: {
            if (a.size() != b.size()) return false;
            for (size_t i = 0; i < a.size(); ++i)
                if (!json_equal(a[i], b[i])) return false;
            return true;
        }
        case Json::value_t::object: {
            if (a.size() != b.size()) return false;
            // With equal sizes and unique keys, finding each key of a in b proves the key sets
            // match; member order does not matter.
            for (auto it = a.begin(); it != a.end(); ++it) {
                auto other = b.find(it.key());
                if (other == b.end() || !json_equal(it.value(), *other)) return false;
            }
            return true;
        }
        default: return a == b;
    }
}

}  // namespace ds::util::jsonschema
