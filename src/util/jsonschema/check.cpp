// The fast path: validity only. Nothing here builds a message or a path, so a valid value
// costs no allocation.
#include "util/jsonschema/node.h"
#include "util/utf8.h"

namespace ds::util::jsonschema {
namespace {

// Decides whether a JSON value satisfies a compiled schema node, with a bare yes or no. check()
// goes through the node's keywords in their stored order and stops at the first that fails. It
// settles the type-independent keywords itself and passes the others to a helper chosen by the
// value's own type. The object and array helpers call check() again on members and items, so the
// recursion follows the nesting of the value. A keyword meant for another type reaches a default
// branch, or no helper at all, and passes.
bool unique(const Json& array) {
    for (size_t i = 0; i < array.size(); ++i)
        for (size_t j = i + 1; j < array.size(); ++j)
            if (json_equal(array[i], array[j])) return false;
    return true;
}

// Serves enum lists holding at least one non-string entry; lists made up of strings alone are
// looked up in the node's set instead.
bool in_enum(const Json& value, const Json& list) {
    for (const auto& item : list)
        if (json_equal(value, item)) return true;
    return false;
}

bool check_object(const Node& node, const Json& value, Keyword kw) {
    switch (kw) {
        case Keyword::Properties:
            for (auto it = value.begin(); it != value.end(); ++it) {
                // A member the schema does not name is passed over here; additionalProperties
                // judges it under its own keyword.
                const Node* sub = node.property(it.key());
                if (sub && !check(*sub, it.value())) return false;
            }
            return true;
        // One key may match several patterns, and its value must then satisfy the schema of each
        // of them, as well as the one under properties if the key is named there too.
        case Keyword::PatternProperties:
            for (auto it = value.begin(); it != value.end(); ++it)
                for (const auto& pattern : node.pattern_properties)
                    if (pattern.regex->search(it.key()) && !check(*pattern.schema, it.value())) return false;
            return true;
        // Covers only keys claimed by neither properties nor a pattern. With properties "a" and
        // pattern "^x", an object with members a, x1 and b has only b checked here.
        case Keyword::AdditionalProperties:
            for (auto it = value.begin(); it != value.end(); ++it) {
                if (node.property(it.key())) continue;
                bool matched = false;
                for (const auto& pattern : node.pattern_properties)
                    if (pattern.regex->search(it.key())) {
                        matched = true;
                        break;
                    }
                if (!matched && !check(*node.additional_properties, it.value())) return false;
            }
            return true;
        case Keyword::Required:
            for (const auto& name : node.required)
                if (value.find(name) == value.end()) return false;
            return true;
        case Keyword::Dependencies:
            for (const auto& dep : node.dependencies) {
                // An absent trigger property switches the dependency off. When it is present, the
                // schema form applies to the whole object, not to that property's value.
                if (value.find(dep.property) == value.end()) continue;
                if (dep.schema && !check(*dep.schema, value)) return false;
                for (const auto& name : dep.required)
                    if (value.find(name) == value.end()) return false;
            }
            return true;
        case Keyword::PropertyNames:
            // The key is wrapped as a JSON string so that it can be checked like an ordinary
            // value.
            for (auto it = value.begin(); it != value.end(); ++it)
                if (!check(*node.property_names, Json(it.key()))) return false;
            return true;
        case Keyword::MinProperties: return value.size() >= node.min_properties;
        case Keyword::MaxProperties: return value.size() <= node.max_properties;
        default: return true;
    }
}

bool check_array(const Node& node, const Json& value, Keyword kw) {
    switch (kw) {
        case Keyword::Items:
            if (!node.items_is_tuple) {
                for (const auto& item : value)
                    if (!check(*node.items, item)) return false;
                return true;
            }
            // Tuple schemas pair with items by position and the loop ends at the shorter side: 3
            // schemas against 2 items check 2 pairs, and the missing third item is no failure.
            for (size_t i = 0; i < value.size() && i < node.tuple_items.size(); ++i)
                if (!check(*node.tuple_items[i], value[i])) return false;
            return true;
        case Keyword::AdditionalItems:
            if (!node.items_is_tuple) return true;
            for (size_t i = node.tuple_items.size(); i < value.size(); ++i)
                if (!check(*node.additional_items, value[i])) return false;
            return true;
        case Keyword::Contains:
            for (const auto& item : value)
                if (check(*node.contains, item)) return true;
            // An empty array also ends here, so it fails contains.
            return false;
        case Keyword::MinItems: return value.size() >= node.min_items;
        case Keyword::MaxItems: return value.size() <= node.max_items;
        case Keyword::UniqueItems: return !node.unique_items || unique(value);
        default: return true;
    }
}

bool check_string(const Node& node, const Json& value, Keyword kw) {
    const auto& text = value.get_ref<const std::string&>();
    switch (kw) {
        // A UTF-8 text never has more characters than bytes, so too few bytes settle the matter
        // without counting. With a minimum of 2, "é" has 2 bytes and passes the first test, then
        // fails the second with 1 character.
        case Keyword::MinLength: return text.size() >= node.min_length && utf8_length(text) >= node.min_length;
        // The reverse shortcut: a byte count within the limit proves the character count is too.
        // Only longer texts are counted, such as "ééé" with 6 bytes against a limit of 3.
        case Keyword::MaxLength: return text.size() <= node.max_length || utf8_length(text) <= node.max_length;
        case Keyword::Pattern: return node.pattern->search(text);
        case Keyword::Format: return check_format(node.format, text);
        default: return true;
    }
}

bool check_number(const Json& value, Keyword kw, const Json& limit) {
    switch (kw) {
        case Keyword::Minimum: return compare_numbers(value, limit) >= 0;
        case Keyword::Maximum: return compare_numbers(value, limit) <= 0;
        case Keyword::ExclusiveMinimum: return compare_numbers(value, limit) > 0;
        case Keyword::ExclusiveMaximum: return compare_numbers(value, limit) < 0;
        case Keyword::MultipleOf: return is_multiple_of(value, limit);
        default: return true;
    }
}

}  // namespace

bool check(const Node& node, const Json& value) {
    // A reference replaces the node entirely, so it must be followed before anything else is read.
    // This loop ends because the compiler rejects nodes that lead back to themselves on the same
    // value.
    if (node.ref) return check(*node.ref, value);
    if (node.is_bool) return node.bool_value;
    const auto kind = value.type();
    for (const auto& [kw, keyword_value] : node.order) {
        bool ok = true;
        switch (kw) {
            case Keyword::Type: ok = (type_bits(value) & node.types) != 0; break;
            case Keyword::Enum:
                // The set holds strings only, so the kind test must come first: get_ref throws on
                // a value of another type.
                if (node.enum_only_strings)
                    ok = kind == Json::value_t::string && node.enum_strings.count(value.get_ref<const std::string&>());
                else ok = in_enum(value, *keyword_value);
                break;
            case Keyword::Const: ok = json_equal(value, *keyword_value); break;
            case Keyword::AllOf:
                for (const Node* sub : node.all_of)
                    if (!check(*sub, value)) {
                        ok = false;
                        break;
                    }
                break;
            case Keyword::AnyOf:
                ok = false;
                for (const Node* sub : node.any_of)
                    if (check(*sub, value)) {
                        ok = true;
                        break;
                    }
                break;
            case Keyword::OneOf: {
                int matches = 0;
                for (const Node* sub : node.one_of)
                    if (check(*sub, value) && ++matches > 1) break;
                ok = matches == 1;
                break;
            }
            case Keyword::Not: ok = !check(*node.not_schema, value); break;
            // Null and boolean values match none of these branches, so ok stays true for them.
            default:
                if (kind == Json::value_t::object) ok = check_object(node, value, kw);
                else if (kind == Json::value_t::array) ok = check_array(node, value, kw);
                else if (kind == Json::value_t::string) ok = check_string(node, value, kw);
                else if (value.is_number()) ok = check_number(value, kw, *keyword_value);
                break;
        }
        if (!ok) return false;
    }
    return true;
}

}  // namespace ds::util::jsonschema
