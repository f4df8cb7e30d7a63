#pragma once
// Internal form of a compiled schema: one Node per schema object, keywords pre-parsed.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "util/json_writer.h"
#include "util/jsonschema/ecma_regex.h"
#include "util/jsonschema/formats.h"

namespace ds::util::jsonschema {

enum TypeBit : uint8_t {
    kNull = 1,
    kBoolean = 2,
    kObject = 4,
    kArray = 8,
    kNumber = 16,
    kString = 32,
    kInteger = 64,
};

// The type bits a value satisfies (an integral float counts as integer).
uint8_t type_bits(const Json& value);

enum class Keyword : uint8_t {
    Type,
    Enum,
    Const,
    Properties,
    PatternProperties,
    AdditionalProperties,
    Required,
    Dependencies,
    PropertyNames,
    Items,
    AdditionalItems,
    Contains,
    MinItems,
    MaxItems,
    UniqueItems,
    MinLength,
    MaxLength,
    Pattern,
    Minimum,
    Maximum,
    ExclusiveMinimum,
    ExclusiveMaximum,
    MultipleOf,
    MinProperties,
    MaxProperties,
    AllOf,
    AnyOf,
    OneOf,
    Not,
    Format,
};

struct Node;

struct Dependency {
    std::string property;
    std::vector<std::string> required;  // array form
    const Node* schema = nullptr;       // schema form
};

struct PatternNode {
    std::shared_ptr<EcmaRegex> regex;
    std::string source;
    const Node* schema = nullptr;
};

struct Node {
    const Json* source = nullptr;  // the schema value this node was compiled from
    bool is_bool = false;          // boolean schema
    bool bool_value = true;
    const Node* ref = nullptr;  // $ref: every sibling keyword is ignored

    // Keywords present, in the order the schema writes them.
    std::vector<std::pair<Keyword, const Json*>> order;

    uint8_t types = 0;
    // An enum of strings only (the long language lists) is looked up by hash.
    bool enum_only_strings = false;
    std::unordered_set<std::string_view> enum_strings;  // views into the schema document
    std::vector<std::pair<std::string, const Node*>> properties;
    std::vector<PatternNode> pattern_properties;
    const Node* additional_properties = nullptr;
    std::vector<std::string> required;
    std::vector<Dependency> dependencies;
    const Node* property_names = nullptr;
    const Node* items = nullptr;           // one schema for every item
    std::vector<const Node*> tuple_items;  // items given as an array
    bool items_is_tuple = false;
    const Node* additional_items = nullptr;
    const Node* contains = nullptr;
    uint64_t min_items = 0, max_items = 0, min_length = 0, max_length = 0;
    uint64_t min_properties = 0, max_properties = 0;
    bool unique_items = false;
    std::shared_ptr<EcmaRegex> pattern;
    std::vector<const Node*> all_of, any_of, one_of;
    const Node* not_schema = nullptr;
    Format format = Format::None;

    // Property lookup by name; nullptr when `properties` does not name it.
    const Node* property(std::string_view name) const {
        for (const auto& [key, node] : properties)
            if (key == name) return node;
        return nullptr;
    }
};

struct CompiledSchema {
    std::deque<Json> documents;  // the root schema and every loaded remote document
    std::deque<Node> nodes;
    const Node* root = nullptr;
};

// JSON-Schema equality: numbers by value (1 == 1.0), booleans never equal numbers.
bool json_equal(const Json& a, const Json& b);
// Numeric order of two JSON numbers: <0, 0, >0.
int compare_numbers(const Json& a, const Json& b);
// True when a is a multiple of the (positive) number b.
bool is_multiple_of(const Json& a, const Json& b);

// Validity only, without building any message (the fast path).
bool check(const Node& node, const Json& value);

// Every violation, in evaluation order, with locations relative to `location`.
void collect(const Node& node, const Json& value, std::vector<struct PathStep>& location,
             std::vector<struct Violation>& out);

}  // namespace ds::util::jsonschema
