// The slow path, taken only for a value already known to be invalid: every violation with
// its message and location, then the most relevant one.
#include <algorithm>

#include "util/jsonschema/node.h"
#include "util/jsonschema/schema.h"
#include "util/py_repr.h"
#include "util/utf8.h"

namespace ds::util::jsonschema {
namespace {

// Explains why a value fails a schema and picks the one violation to report. Schema::validate runs
// the quick check() first and calls collect() only after a failure; Collector then walks the same
// nodes without stopping at the first problem. While it descends into members and items it keeps
// one shared location path, which is copied into each violation as it is recorded. Where a keyword
// only asks whether a subschema holds, as anyOf, oneOf, not and contains do, it goes back to
// check() and records a single violation of its own. The rules here must therefore stay in step
// with those of check().
const char* keyword_name(Keyword kw) {
    switch (kw) {
        case Keyword::Type: return "type";
        case Keyword::Enum: return "enum";
        case Keyword::Const: return "const";
        case Keyword::Properties: return "properties";
        case Keyword::PatternProperties: return "patternProperties";
        case Keyword::AdditionalProperties: return "additionalProperties";
        case Keyword::Required: return "required";
        case Keyword::Dependencies: return "dependencies";
        case Keyword::PropertyNames: return "propertyNames";
        case Keyword::Items: return "items";
        case Keyword::AdditionalItems: return "additionalItems";
        case Keyword::Contains: return "contains";
        case Keyword::MinItems: return "minItems";
        case Keyword::MaxItems: return "maxItems";
        case Keyword::UniqueItems: return "uniqueItems";
        case Keyword::MinLength: return "minLength";
        case Keyword::MaxLength: return "maxLength";
        case Keyword::Pattern: return "pattern";
        case Keyword::Minimum: return "minimum";
        case Keyword::Maximum: return "maximum";
        case Keyword::ExclusiveMinimum: return "exclusiveMinimum";
        case Keyword::ExclusiveMaximum: return "exclusiveMaximum";
        case Keyword::MultipleOf: return "multipleOf";
        case Keyword::MinProperties: return "minProperties";
        case Keyword::MaxProperties: return "maxProperties";
        case Keyword::AllOf: return "allOf";
        case Keyword::AnyOf: return "anyOf";
        case Keyword::OneOf: return "oneOf";
        case Keyword::Not: return "not";
        case Keyword::Format: return "format";
    }
    // The switch has no default, so a compiler can warn when a new Keyword lacks a name; such a
    // value would be reported with an empty one.
    return "";
}

// The separator depends on the text built so far, not on an index, so the first item gets none. An
// empty list gives an empty string.
std::string join_reprs(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) {
        if (!out.empty()) out += ", ";
        out += py_repr_string(item);
    }
    return out;
}

// Holds references to the caller's path and result list, so both must outlive the object. Each
// push onto the path is matched by a pop once the nested run returns.
class Collector {
public:
    Collector(std::vector<PathStep>& location, std::vector<Violation>& out) : location_(location), out_(out) {}

    void run(const Node& node, const Json& value) {
        // As in check(), a reference hides whatever stands beside it. Violations then name the
        // schema it leads to as their source, not the one that holds the reference.
        if (node.ref) return run(*node.ref, value);
        if (node.is_bool) {
            // A false schema has no keyword to blame, so the violation carries an empty keyword
            // name and a null keyword value.
            if (!node.bool_value)
                add(node, nullptr, "", Json(), "False schema does not allow " + py_repr(value), value);
            return;
        }
        for (const auto& [kw, keyword_value] : node.order) keyword(node, kw, *keyword_value, value);
    }

private:
    void add(const Node& node, const char* kw, const char* fallback, const Json& kw_value, std::string message,
             const Json& value) {
        Violation v;
        v.message = std::move(message);
        // The path must be copied at this moment, because descend() removes its last step as soon
        // as the nested run is over.
        v.location = location_;
        v.keyword = kw ? kw : fallback;
        v.keyword_value = kw_value;
        v.schema_node = node.source;
        v.instance = value;
        out_.push_back(std::move(v));
    }

    void descend(const Node& node, const Json& value, const std::string& name) {
        // The leading flag tells the two kinds of step apart: false for a member name, with the
        // index left at 0, and true for an array index, with the name left empty.
        location_.push_back({false, name, 0});
        run(node, value);
        location_.pop_back();
    }

    void descend(const Node& node, const Json& value, size_t index) {
        location_.push_back({true, {}, index});
        run(node, value);
        location_.pop_back();
    }

    // Handles type-independent keywords first and returns from each of them; the remaining ones go
    // to the helper for the value's type. A keyword for another type, such as minLength on the
    // number 5, adds nothing.
    void keyword(const Node& node, Keyword kw, const Json& kv, const Json& value) {
        const char* name = keyword_name(kw);
        // Binds the current node, keyword and value, so the helpers supply only the message. It
        // captures by reference and must not be used after this call returns.
        auto fail = [&](std::string message) { add(node, name, "", kv, std::move(message), value); };
        switch (kw) {
            case Keyword::Type:
                if (!(type_bits(value) & node.types)) {
                    std::string types;
                    // The names are printed from the schema's own value, not from the type bits,
                    // so they keep the order in which the schema lists them.
                    if (kv.is_array()) {
                        for (const auto& t : kv) types += (types.empty() ? "" : ", ") + py_repr(t);
                    } else {
                        types = py_repr(kv);
                    }
                    fail(py_repr(value) + " is not of type " + types);
                }
                return;
            case Keyword::Enum:
                // Compares item by item even for lists of strings, where check() uses a set. The
                // outcome is the same, and an empty list fails in both.
                if (!std::any_of(kv.begin(), kv.end(), [&](const Json& item) { return json_equal(value, item); }))
                    fail(py_repr(value) + " is not one of " + py_repr(kv));
                return;
            case Keyword::Const:
                if (!json_equal(value, kv)) fail(py_repr(kv) + " was expected");
                return;
            case Keyword::AllOf:
                // Branches are run, not just checked, so the violations are those of the inner
                // keywords at the same location. No violation is recorded under the name allOf.
                for (const Node* sub : node.all_of) run(*sub, value);
                return;
            case Keyword::AnyOf:
                // The failures inside the branches are not recorded; one violation stands for them
                // all.
                if (!std::any_of(node.any_of.begin(), node.any_of.end(),
                                 [&](const Node* s) { return check(*s, value); }))
                    fail(py_repr(value) + " is not valid under any of the given schemas");
                return;
            case Keyword::OneOf: {
                // All matches are gathered instead of stopping at two as check() does, because the
                // message lists each one.
                std::vector<const Node*> valid;
                for (const Node* sub : node.one_of)
                    if (check(*sub, value)) valid.push_back(sub);
                if (valid.empty()) {
                    fail(py_repr(value) + " is not valid under any of the given schemas");
                } else if (valid.size() > 1) {
                    std::string reprs;
                    // The first match is printed last and the others keep their order: if schemas
                    // A, B and C all accept the value, the text reads B, C, A.
                    for (size_t i = 1; i < valid.size(); ++i) reprs += py_repr(*valid[i]->source) + ", ";
                    fail(py_repr(value) + " is valid under each of " + reprs + py_repr(*valid[0]->source));
                }
                return;
            }
            case Keyword::Not:
                if (check(*node.not_schema, value)) fail(py_repr(value) + " should not be valid under " + py_repr(kv));
                return;
            default: break;
        }
        if (value.is_object()) object_keyword(node, kw, kv, value, fail);
        else if (value.is_array()) array_keyword(node, kw, value, fail);
        else if (value.is_string()) string_keyword(node, kw, kv, value, fail);
        else if (value.is_number()) number_keyword(kw, kv, value, fail);
    }

    template <typename Fail>
    void object_keyword(const Node& node, Keyword kw, const Json& kv, const Json& value, Fail& fail) {
        switch (kw) {
            case Keyword::Properties:
                // Walks the schema's properties, whereas check() walks the value's members. The
                // same pairs are tested, but violations come out in schema order, which matters
                // when validate() breaks ties by position.
                for (const auto& [name, sub] : node.properties) {
                    auto member = value.find(name);
                    if (member != value.end()) descend(*sub, *member, name);
                }
                return;
            case Keyword::PatternProperties:
                for (const auto& pattern : node.pattern_properties)
                    for (auto it = value.begin(); it != value.end(); ++it)
                        if (pattern.regex->search(it.key())) descend(*pattern.schema, it.value(), it.key());
                return;
            case Keyword::AdditionalProperties: {
                std::vector<std::string> extras;
                for (auto it = value.begin(); it != value.end(); ++it) {
                    if (node.property(it.key())) continue;
                    bool matched = std::any_of(node.pattern_properties.begin(), node.pattern_properties.end(),
                                               [&](const PatternNode& p) { return p.regex->search(it.key()); });
                    if (!matched) extras.push_back(it.key());
                }
                const Node& extra = *node.additional_properties;
                // Nothing is reported if no member is left over or if the schema is plain true,
                // which accepts them all.
                if (extras.empty() || (extra.is_bool && extra.bool_value)) return;
                // For anything but a plain false, each leftover member is judged on its own and
                // its violations are located at that member.
                if (!(extra.is_bool && !extra.bool_value) || extra.ref) {
                    for (const auto& name : extras) descend(extra, value[name], name);
                    return;
                }
                // A false schema gives one violation for the object, naming all extras at once.
                // Sorting makes the text independent of member order: members b and a are listed
                // as a, then b.
                std::sort(extras.begin(), extras.end());
                // When patterns exist, the message cites them, since a member could also have been
                // allowed by matching one.
                if (!node.pattern_properties.empty()) {
                    std::vector<std::string> patterns;
                    for (const auto& p : node.pattern_properties) patterns.push_back(p.source);
                    std::sort(patterns.begin(), patterns.end());
                    fail(join_reprs(extras) + (extras.size() == 1 ? " does" : " do") +
                         " not match any of the regexes: " + join_reprs(patterns));
                } else {
                    fail("Additional properties are not allowed (" + join_reprs(extras) +
                         (extras.size() == 1 ? " was" : " were") + " unexpected)");
                }
                return;
            }
            case Keyword::Required:
                // Each missing name gives its own violation, located at the object because there
                // is no member to point to.
                for (const auto& name : node.required)
                    if (value.find(name) == value.end()) fail(py_repr_string(name) + " is a required property");
                return;
            case Keyword::Dependencies:
                for (const auto& dep : node.dependencies) {
                    if (value.find(dep.property) == value.end()) continue;
                    // Uses run(), not descend(): the dependent schema applies to the object
                    // itself, so the path does not grow.
                    if (dep.schema) run(*dep.schema, value);
                    for (const auto& name : dep.required)
                        if (value.find(name) == value.end())
                            fail(py_repr_string(name) + " is a dependency of " + py_repr_string(dep.property));
                }
                return;
            case Keyword::PropertyNames:
                // The key is judged as a string value, but the path stays at the object. The
                // violation's instance is the key, not the member's value.
                for (auto it = value.begin(); it != value.end(); ++it) run(*node.property_names, Json(it.key()));
                return;
            case Keyword::MinProperties:
                if (value.size() < node.min_properties) fail(py_repr(value) + " does not have enough properties");
                return;
            case Keyword::MaxProperties:
                if (value.size() > node.max_properties) fail(py_repr(value) + " has too many properties");
                return;
            default: (void)kv; return;
        }
    }

    template <typename Fail>
    void array_keyword(const Node& node, Keyword kw, const Json& value, Fail& fail) {
        switch (kw) {
            case Keyword::Items:
                if (!node.items_is_tuple) {
                    for (size_t i = 0; i < value.size(); ++i) descend(*node.items, value[i], i);
                } else {
                    for (size_t i = 0; i < value.size() && i < node.tuple_items.size(); ++i)
                        descend(*node.tuple_items[i], value[i], i);
                }
                return;
            case Keyword::AdditionalItems: {
                // Items are additional only beyond a tuple. The test also guards the unsigned
                // subtraction below, which would wrap around if the array were shorter than the
                // tuple.
                if (!node.items_is_tuple || value.size() <= node.tuple_items.size()) return;
                const Node& extra = *node.additional_items;
                if (extra.is_bool && !extra.ref) {
                    if (extra.bool_value) return;
                    std::string reprs;
                    for (size_t i = node.tuple_items.size(); i < value.size(); ++i)
                        reprs += (reprs.empty() ? "" : ", ") + py_repr(value[i]);
                    // Chooses singular or plural: a tuple of 2 against 5 items leaves 3 extras, at
                    // indexes 2 to 4, and gives "were".
                    bool one = value.size() - node.tuple_items.size() == 1;
                    fail("Additional items are not allowed (" + reprs + (one ? " was" : " were") + " unexpected)");
                    return;
                }
                // The index passed on is the position in the whole array, not the position among
                // the extras.
                for (size_t i = node.tuple_items.size(); i < value.size(); ++i) descend(extra, value[i], i);
                return;
            }
            case Keyword::Contains:
                // none_of is true for an empty array, which is thus reported, in line with
                // check(). The path stays at the array because no single item is at fault.
                if (std::none_of(value.begin(), value.end(),
                                 [&](const Json& item) { return check(*node.contains, item); }))
                    fail("None of " + py_repr(value) + " are valid under the given schema");
                return;
            case Keyword::MinItems:
                if (value.size() < node.min_items) fail(py_repr(value) + " is too short");
                return;
            case Keyword::MaxItems:
                if (value.size() > node.max_items) fail(py_repr(value) + " is too long");
                return;
            case Keyword::UniqueItems:
                if (!check_unique(node, value)) fail(py_repr(value) + " has non-unique elements");
                return;
            default: return;
        }
    }

    static bool check_unique(const Node& node, const Json& value) {
        // The keyword is stored even when its value is false, so the flag has to be tested before
        // items are compared.
        if (!node.unique_items) return true;
        for (size_t i = 0; i < value.size(); ++i)
            for (size_t j = i + 1; j < value.size(); ++j)
                if (json_equal(value[i], value[j])) return false;
        return true;
    }

    template <typename Fail>
    void string_keyword(const Node& node, Keyword kw, const Json& kv, const Json& value, Fail& fail) {
        // get_ref throws for a value that is not a string, so keyword() must have tested the type
        // before calling this.
        const auto& text = value.get_ref<const std::string&>();
        switch (kw) {
            case Keyword::MinLength:
                // Lengths are compared directly, without the byte-count shortcut of check(); the
                // result is the same.
                if (utf8_length(text) < node.min_length) fail(py_repr(value) + " is too short");
                return;
            case Keyword::MaxLength:
                if (utf8_length(text) > node.max_length) fail(py_repr(value) + " is too long");
                return;
            case Keyword::Pattern:
                if (!node.pattern->search(text)) fail(py_repr(value) + " does not match " + py_repr(kv));
                return;
            case Keyword::Format:
                if (!check_format(node.format, text)) fail(py_repr(value) + " is not a " + py_repr(kv));
                return;
            default: return;
        }
    }

    template <typename Fail>
    void number_keyword(Keyword kw, const Json& kv, const Json& value, Fail& fail) {
        bool bound = kw == Keyword::Minimum || kw == Keyword::Maximum || kw == Keyword::ExclusiveMinimum ||
                     kw == Keyword::ExclusiveMaximum;
        // One comparison serves the four bounds through its sign, and multipleOf skips it. For
        // value 5 and limit 5 the order is 0, so minimum and maximum pass while both exclusive
        // bounds report a violation.
        int order = bound ? compare_numbers(value, kv) : 0;
        switch (kw) {
            case Keyword::Minimum:
                if (order < 0) fail(py_repr(value) + " is less than the minimum of " + py_repr(kv));
                return;
            case Keyword::Maximum:
                if (order > 0) fail(py_repr(value) + " is greater than the maximum of " + py_repr(kv));
                return;
            case Keyword::ExclusiveMinimum:
                if (order <= 0) fail(py_repr(value) + " is less than or equal to the minimum of " + py_repr(kv));
                return;
            case Keyword::ExclusiveMaximum:
                if (order >= 0) fail(py_repr(value) + " is greater than or equal to the maximum of " + py_repr(kv));
                return;
            case Keyword::MultipleOf:
                if (!is_multiple_of(value, kv)) fail(py_repr(value) + " is not a multiple of " + py_repr(kv));
                return;
            default: return;
        }
    }

    std::vector<PathStep>& location_;
    std::vector<Violation>& out_;
};

// These two say only that the choice among branches failed, so validate() prefers another keyword
// at the same depth.
bool is_weak(const Violation& v) { return v.keyword == "anyOf" || v.keyword == "oneOf"; }

}  // namespace

// Appends to out and leaves what it already holds. A location that is not empty on entry acts as a
// prefix for the recorded paths, and it has its original length again on return.
void collect(const Node& node, const Json& value, std::vector<PathStep>& location, std::vector<Violation>& out) {
    Collector(location, out).run(node, value);
}

std::optional<Violation> Schema::validate(const Json& value) const {
    // Messages and paths are built only after this fails, so valid input never pays for them.
    if (check(*compiled_->root, value)) return std::nullopt;
    std::vector<PathStep> location;
    std::vector<Violation> all;
    collect(*compiled_->root, value, location, all);
    if (all.empty()) return std::nullopt;  // cannot happen: both passes apply the same rules
    // Shortest location first, then strong keywords before anyOf/oneOf, then evaluation order.
    auto best = all.begin();
    // Starting at begin() + 1 needs the emptiness test above. The comparisons are strict, so the
    // earlier violation wins a tie. For path lengths 2 (type), 1 (anyOf), 1 (required), 1 (type),
    // best moves to anyOf, then to required, and stays there.
    for (auto it = all.begin() + 1; it != all.end(); ++it) {
        if (it->location.size() < best->location.size() ||
            (it->location.size() == best->location.size() && is_weak(*best) && !is_weak(*it)))
            best = it;
    }
    // The list is local and about to be destroyed, so the chosen entry can be moved out instead of
    // copied.
    return std::move(*best);
}

}  // namespace ds::util::jsonschema
