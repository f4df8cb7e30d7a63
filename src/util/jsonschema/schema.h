#pragma once
// A JSON Schema (draft 6) compiled once and then used read-only, from any number of
// threads at once, to validate values. Format assertions are on for date-time, email,
// hostname, ipv4, ipv6, uri, uri-reference, uri-template and json-pointer.
//
// Which violation is reported when a value has several: the one nearest the value's
// root (shortest location); among those, one not raised by anyOf/oneOf before one that
// is; among those, the first in evaluation order, which follows the members of each
// schema object in the order they are written (properties in their written order,
// items by index). The choice is therefore the same on every run.
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "util/json_writer.h"
#include "util/jsonschema/violation.h"

namespace ds::util::jsonschema {

// A schema that cannot be compiled: a bad regex, an unresolvable $ref, a keyword of the
// wrong JSON type.
class SchemaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Fetches the document at an absolute URI (without fragment) for a remote $ref; returns
// nullopt when there is none.
using DocumentLoader = std::function<std::optional<Json>(const std::string& uri)>;

struct CompiledSchema;

class Schema {
public:
    // Compiles a schema; every $ref is resolved now (remote ones through the loader).
    explicit Schema(const Json& schema, DocumentLoader loader = {});
    ~Schema();
    Schema(Schema&&) noexcept;
    Schema& operator=(Schema&&) noexcept;

    bool is_valid(const Json& value) const;
    // The most relevant violation (see above), or nullopt when the value is valid.
    std::optional<Violation> validate(const Json& value) const;

    // The schema as compiled (the root document).
    const Json& document() const;

private:
    std::unique_ptr<CompiledSchema> compiled_;
};

}  // namespace ds::util::jsonschema
