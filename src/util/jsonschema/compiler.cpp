// Turns schema documents into Nodes: indexes $id scopes, resolves every $ref (loading
// remote documents through the loader), compiles regexes once.
#include <algorithm>
#include <limits>
#include <map>
#include <unordered_map>

#include "util/jsonschema/metaschema.h"
#include "util/jsonschema/node.h"
#include "util/jsonschema/schema.h"
#include "util/jsonschema/uri.h"

namespace ds::util::jsonschema {
namespace {

// Compiles a schema document into linked nodes that check() and collect() can walk without parsing
// keywords again. The Schema constructor stores a copy of the document, index() records the base
// URI of each subschema it finds, and compile() then builds nodes recursively, resolving
// references and loading further documents on demand. Only after that can reject_cycles() inspect
// the finished graph. Nodes and lookup tables are tied together by the addresses of JSON values
// inside the stored documents, so those values must neither move nor change while the compiled
// schema lives.
const char* const kSchemaMapKeywords[] = {"properties", "patternProperties", "definitions", "dependencies"};
const char* const kSchemaArrayKeywords[] = {"allOf", "anyOf", "oneOf", "items"};
// The key items is in this list and in the array list because it takes either form. The form that
// does not fit is dropped: the array loop skips a non-array, and index() returns at once for an
// array.
const char* const kSchemaKeywords[] = {"items",    "additionalItems", "additionalProperties",
                                       "contains", "propertyNames",   "not"};

std::string strip_empty_fragment(const std::string& uri) {
    return !uri.empty() && uri.back() == '#' ? uri.substr(0, uri.size() - 1) : uri;
}

class Compiler {
public:
    Compiler(CompiledSchema& out, DocumentLoader loader) : out_(out), loader_(std::move(loader)) {}

    void add_document(const Json& document, const std::string& uri) {
        // The copy is what gets indexed, never the caller's object, because nodes keep pointers
        // into it. Adding more documents later must not move the ones already stored.
        const Json& stored = out_.documents.emplace_back(document);
        resources_[uri] = &stored;
        index(stored, uri);
    }

    const Node* compile(const Json& schema) {
        // Nodes are keyed by the address of the schema value, so a schema reached by several
        // references is compiled once and shared.
        auto found = nodes_.find(&schema);
        if (found != nodes_.end()) return found->second;
        Node& node = out_.nodes.emplace_back();
        // The node must be registered before its children are compiled. A recursive schema, such
        // as a tree whose items refer to the root, then finds this unfinished node and stops
        // instead of recursing forever.
        nodes_[&schema] = &node;
        node.source = &schema;
        if (schema.is_boolean()) {
            node.is_bool = true;
            node.bool_value = schema.get<bool>();
            return &node;
        }
        if (!schema.is_object()) throw SchemaError("a schema must be an object or a boolean");
        auto ref = schema.find("$ref");
        if (ref != schema.end() && ref->is_string()) {
            // Returning here leaves the keywords beside $ref uncompiled, which is why the other
            // passes can treat the reference as a full replacement.
            node.ref = compile(resolve(base_of(schema), ref->get<std::string>()));
            return &node;
        }
        for (auto it = schema.begin(); it != schema.end(); ++it) compile_keyword(node, it.key(), it.value());
        return &node;
    }

    // A schema that reaches itself through $ref, allOf, anyOf, oneOf, not or a schema
    // dependency applies itself to the same value without end.
    void reject_cycles() {
        std::unordered_map<const Node*, bool> done;  // false while on the current path
        // Starts from each node, not just the root, since a cycle may lie where the root leads
        // only through properties or items, which visit() does not follow.
        for (const Node& node : out_.nodes) visit(&node, done);
    }

private:
    // Depth-first search with three states: absent is unvisited, false is on the current path,
    // true is finished. Properties, items and the like are not followed because they move to a
    // smaller part of the value, so recursion through them ends with the data. A root of {"$ref":
    // "#"} refers to itself, is met again while still false, and is rejected.
    void visit(const Node* node, std::unordered_map<const Node*, bool>& done) {
        auto [it, fresh] = done.emplace(node, false);
        if (!fresh) {
            if (!it->second) throw SchemaError("circular reference: a schema applies itself to the same value");
            return;
        }
        if (node->ref) visit(node->ref, done);
        for (const auto* list : {&node->all_of, &node->any_of, &node->one_of})
            for (const Node* sub : *list) visit(sub, done);
        if (node->not_schema) visit(node->not_schema, done);
        for (const auto& dep : node->dependencies)
            if (dep.schema) visit(dep.schema, done);
        // Looks the entry up again instead of using the iterator, because insertions during the
        // recursion may have rehashed the map and invalidated it.
        done[node] = true;
    }

    // Records the base URI of every schema object and the targets of $id.
    void index(const Json& schema, std::string base) {
        if (!schema.is_object()) return;
        auto id = schema.find("$id");
        if (id != schema.end() && id->is_string() && schema.find("$ref") == schema.end()) {
            std::string resolved = resolve_uri(base, id->get<std::string>());
            std::string document, fragment;
            bool has_fragment;
            split_fragment(resolved, document, fragment, has_fragment);
            // A fragment not starting with "/" is a plain name, so this $id only labels the schema
            // as an anchor. The base URI stays as it was.
            if (has_fragment && !fragment.empty() && fragment[0] != '/') {
                anchors_[document + "#" + fragment] = &schema;
            } else {
                base = document;
                // emplace keeps the first schema registered under a URI, while add_document()
                // overwrites. A root document with an $id of its own can be found under both that
                // and the URI it was added with.
                resources_.emplace(base, &schema);
            }
        }
        // Stored after the $id has been applied, so references in this very schema already resolve
        // against its new base.
        bases_[&schema] = base;
        for (const char* key : kSchemaMapKeywords) {
            auto member = schema.find(key);
            if (member == schema.end() || !member->is_object()) continue;
            for (const auto& sub : *member) index(sub, base);
        }
        for (const char* key : kSchemaArrayKeywords) {
            auto member = schema.find(key);
            if (member == schema.end() || !member->is_array()) continue;
            for (const auto& sub : *member) index(sub, base);
        }
        for (const char* key : kSchemaKeywords) {
            auto member = schema.find(key);
            if (member != schema.end()) index(*member, base);
        }
    }

    // Gives an empty base for a schema that was never indexed. It returns a copy, which stays
    // usable if loading a document changes the map.
    std::string base_of(const Json& schema) const {
        auto found = bases_.find(&schema);
        return found == bases_.end() ? std::string() : found->second;
    }

    // Finds the schema a reference points to, loading its document if needed. A fragment is either
    // an anchor name, looked up directly, or a pointer walked from the document's root; without
    // one, the root itself is the target.
    const Json& resolve(const std::string& base, const std::string& reference) {
        std::string target = resolve_uri(base, reference);
        std::string document, fragment;
        bool has_fragment;
        split_fragment(target, document, fragment, has_fragment);
        if (has_fragment && !fragment.empty() && fragment[0] != '/') {
            std::string key = document + "#" + fragment;
            // The key has the same form as the one written by index(). The second lookup is needed
            // because loading may have added the anchor.
            if (anchors_.find(key) == anchors_.end()) load(document);
            auto anchor = anchors_.find(key);
            if (anchor == anchors_.end()) throw SchemaError("unresolvable reference " + target);
            return *anchor->second;
        }
        auto resource = resources_.find(document);
        if (resource == resources_.end()) {
            load(document);
            resource = resources_.find(document);
        }
        if (resource == resources_.end()) throw SchemaError("unresolvable reference " + target);
        const Json* node = resource->second;
        std::string resource_base = base_of(*node);
        // JSON pointer: "/"-separated tokens with ~1 for "/" and ~0 for "~".
        size_t pos = 0;
        // pos rests on the "/" before each token. For "/definitions/a~1b" the first round finds
        // the next slash at 12 and takes "definitions"; the second takes "a~1b", which unescapes
        // to "a/b".
        while (has_fragment && pos < fragment.size()) {
            size_t next = fragment.find('/', pos + 1);
            std::string token =
                fragment.substr(pos + 1, next == std::string::npos ? std::string::npos : next - pos - 1);
            // The step past each replacement keeps its result from being read as a new escape:
            // "~01" becomes "~1" and stays so, instead of turning into "/".
            for (size_t i = 0; (i = token.find('~', i)) != std::string::npos; ++i)
                token.replace(i, 2, token.compare(i, 2, "~1") == 0 ? "/" : "~");
            if (node->is_object() && node->contains(token)) {
                node = &(*node)[token];
            } else if (node->is_array() && !token.empty() &&
                       token.find_first_not_of("0123456789") == std::string::npos && std::stoul(token) < node->size()) {
                node = &(*node)[std::stoul(token)];
            } else {
                throw SchemaError("unresolvable reference " + target);
            }
            pos = next == std::string::npos ? fragment.size() : next;
        }
        // A pointer may land where index() never went, such as under an unknown keyword. Such a
        // schema takes the base of its document, while one already indexed keeps its own.
        if (bases_.find(node) == bases_.end()) bases_[node] = resource_base;
        return *node;
    }

    void load(const std::string& uri) {
        // A URI already registered is not loaded again, because a second copy would take its place
        // in the table.
        if (resources_.count(uri)) return;
        std::optional<Json> document;
        // The metaschema is built in, so the loader is never asked for it. An empty loader or an
        // empty result adds nothing, and resolve() then reports the reference as unresolvable.
        if (strip_empty_fragment(uri) == draft6_metaschema_uri()) document = draft6_metaschema();
        else if (loader_) document = loader_(uri);
        if (document) add_document(*document, uri);
    }

    static uint64_t count(const std::string& key, const Json& value) {
        if (!value.is_number() || value.get<double>() < 0) throw SchemaError(key + " must be a non-negative number");
        if (!value.is_number_float()) return value.get<uint64_t>();
        // A limit past the integer range is one no length reaches (the cast alone is undefined).
        const double limit = value.get<double>();
        // 18446744073709551616 is 2^64, one past the largest uint64_t. A limit of 1e30 therefore
        // becomes the maximum, while 3.0 is simply cast to 3.
        return limit >= 18446744073709551616.0 ? std::numeric_limits<uint64_t>::max() : static_cast<uint64_t>(limit);
    }

    // Fills the node's fields for one keyword and then appends it to the evaluation order.
    // Branches that return early leave no entry in that order, so the keyword is ignored during
    // validation. A value of the wrong JSON type may raise a library exception here, which the
    // Schema constructor turns into a SchemaError.
    void compile_keyword(Node& node, const std::string& key, const Json& value) {
        Keyword kw;
        if (key == "type") {
            kw = Keyword::Type;
            auto add = [&](const Json& name) {
                static const std::map<std::string, uint8_t> bits = {
                    {"null", kNull},     {"boolean", kBoolean}, {"object", kObject},  {"array", kArray},
                    {"number", kNumber}, {"string", kString},   {"integer", kInteger}};
                auto bit = name.is_string() ? bits.find(name.get<std::string>()) : bits.end();
                if (bit == bits.end()) throw SchemaError("unknown type " + name.dump());
                // Several names are merged into one mask, so a value passes if it shares a single
                // bit with it.
                node.types |= bit->second;
            };
            if (value.is_array())
                for (const auto& name : value) add(name);
            else add(value);
        } else if (key == "enum") {
            if (!value.is_array()) throw SchemaError("enum must be an array");
            kw = Keyword::Enum;
            // all_of is true for an empty list, so an empty enum leaves an empty set, which no
            // value matches.
            node.enum_only_strings =
                std::all_of(value.begin(), value.end(), [](const Json& v) { return v.is_string(); });
            if (node.enum_only_strings)
                for (const auto& v : value) node.enum_strings.insert(v.get_ref<const std::string&>());
        } else if (key == "const") {
            kw = Keyword::Const;
        } else if (key == "properties") {
            kw = Keyword::Properties;
            for (auto it = value.begin(); it != value.end(); ++it)
                node.properties.emplace_back(it.key(), compile(it.value()));
        } else if (key == "patternProperties") {
            kw = Keyword::PatternProperties;
            for (auto it = value.begin(); it != value.end(); ++it)
                node.pattern_properties.push_back({regex(it.key()), it.key(), compile(it.value())});
        } else if (key == "additionalProperties") {
            kw = Keyword::AdditionalProperties;
            node.additional_properties = compile(value);
        } else if (key == "required") {
            kw = Keyword::Required;
            for (const auto& name : value) node.required.push_back(name.get<std::string>());
        } else if (key == "dependencies") {
            kw = Keyword::Dependencies;
            for (auto it = value.begin(); it != value.end(); ++it) {
                Dependency dep{it.key(), {}, nullptr};
                // An array lists names that must be present too; anything else is compiled as a
                // schema for the whole object.
                if (it.value().is_array()) {
                    for (const auto& name : it.value()) dep.required.push_back(name.get<std::string>());
                } else {
                    dep.schema = compile(it.value());
                }
                node.dependencies.push_back(std::move(dep));
            }
        } else if (key == "propertyNames") {
            kw = Keyword::PropertyNames;
            node.property_names = compile(value);
        } else if (key == "items") {
            kw = Keyword::Items;
            if (value.is_array()) {
                node.items_is_tuple = true;
                for (const auto& sub : value) node.tuple_items.push_back(compile(sub));
            } else {
                node.items = compile(value);
            }
        } else if (key == "additionalItems") {
            kw = Keyword::AdditionalItems;
            node.additional_items = compile(value);
        } else if (key == "contains") {
            kw = Keyword::Contains;
            node.contains = compile(value);
        } else if (key == "minItems") {
            kw = Keyword::MinItems;
            node.min_items = count(key, value);
        } else if (key == "maxItems") {
            kw = Keyword::MaxItems;
            node.max_items = count(key, value);
        } else if (key == "uniqueItems") {
            kw = Keyword::UniqueItems;
            // A value that is not a boolean counts as false and leaves the array unrestricted.
            node.unique_items = value.is_boolean() && value.get<bool>();
        } else if (key == "minLength") {
            kw = Keyword::MinLength;
            node.min_length = count(key, value);
        } else if (key == "maxLength") {
            kw = Keyword::MaxLength;
            node.max_length = count(key, value);
        } else if (key == "pattern") {
            kw = Keyword::Pattern;
            node.pattern = regex(value.get<std::string>());
        } else if (key == "minimum" || key == "maximum" || key == "exclusiveMinimum" || key == "exclusiveMaximum" ||
                   key == "multipleOf") {
            if (!value.is_number()) throw SchemaError(key + " must be a number");
            kw = key == "minimum"            ? Keyword::Minimum
                 : key == "maximum"          ? Keyword::Maximum
                 : key == "exclusiveMinimum" ? Keyword::ExclusiveMinimum
                 : key == "exclusiveMaximum" ? Keyword::ExclusiveMaximum
                                             : Keyword::MultipleOf;
        } else if (key == "minProperties") {
            kw = Keyword::MinProperties;
            node.min_properties = count(key, value);
        } else if (key == "maxProperties") {
            kw = Keyword::MaxProperties;
            node.max_properties = count(key, value);
        } else if (key == "allOf" || key == "anyOf" || key == "oneOf") {
            auto& list = key == "allOf" ? node.all_of : key == "anyOf" ? node.any_of : node.one_of;
            kw = key == "allOf" ? Keyword::AllOf : key == "anyOf" ? Keyword::AnyOf : Keyword::OneOf;
            if (!value.is_array()) throw SchemaError(key + " must be an array");
            for (const auto& sub : value) list.push_back(compile(sub));
        } else if (key == "not") {
            kw = Keyword::Not;
            node.not_schema = compile(value);
        } else if (key == "format") {
            if (!value.is_string()) return;
            node.format = parse_format(value.get<std::string>());
            // A format that parse_format() does not recognise is dropped here, so it can never
            // make a value fail.
            if (node.format == Format::None) return;
            kw = Keyword::Format;
        } else {
            // definitions ends here as well: its members are compiled only when a reference
            // reaches them.
            return;  // annotations and unknown keywords
        }
        // Keywords keep the order of the schema document, which is the order both passes evaluate
        // them in. The pointer leads into the stored document, not to a copy.
        node.order.emplace_back(kw, &value);
    }

    std::shared_ptr<EcmaRegex> regex(const std::string& pattern) {
        // The reference is to the map's own slot, so filling it also fills the cache. Equal
        // patterns anywhere in the schemas share one compiled expression.
        auto& cached = regexes_[pattern];
        if (!cached) {
            try {
                cached = std::make_shared<EcmaRegex>(pattern);
            } catch (const std::regex_error& e) {
                // This error code is reported as a back-reference, and any other as an invalid
                // pattern.
                if (e.code() == std::regex_constants::error_complexity)
                    throw SchemaError("back-references are not supported in regular expression " + pattern);
                throw SchemaError("invalid regular expression " + pattern);
            }
        }
        return cached;
    }

    CompiledSchema& out_;
    DocumentLoader loader_;
    std::map<std::string, const Json*> resources_;
    std::map<std::string, const Json*> anchors_;
    std::unordered_map<const Json*, std::string> bases_;
    std::unordered_map<const Json*, const Node*> nodes_;
    std::map<std::string, std::shared_ptr<EcmaRegex>> regexes_;
};

}  // namespace

Schema::Schema(const Json& schema, DocumentLoader loader) : compiled_(std::make_unique<CompiledSchema>()) {
    Compiler compiler(*compiled_, std::move(loader));
    // The main schema is added before any other under the empty URI, so a reference like
    // "#/definitions/a" in a schema without $id resolves to it, and it stays at the front of the
    // list.
    compiler.add_document(schema, "");
    try {
        compiled_->root = compiler.compile(compiled_->documents.front());
        compiler.reject_cycles();
    } catch (const nlohmann::json::exception& e) {
        throw SchemaError(std::string("malformed schema: ") + e.what());
    }
}

// Defaulted here, where CompiledSchema is a complete type, as the deleter of a unique_ptr
// requires.
Schema::~Schema() = default;
// Moving hands over only the pointer, so the links between nodes and documents stay valid. The
// source is left without a compiled schema and may only be destroyed or assigned to.
Schema::Schema(Schema&&) noexcept = default;
Schema& Schema::operator=(Schema&&) noexcept = default;

// The first stored document is the copy of the schema given to the constructor; loaded ones follow
// it. The reference is valid as long as the compiled data exists.
const Json& Schema::document() const { return compiled_->documents.front(); }

bool Schema::is_valid(const Json& value) const { return check(*compiled_->root, value); }

}  // namespace ds::util::jsonschema
