// The schema validator over an arbitrary schema (first line) and an arbitrary value (the
// rest): a schema either compiles or fails with SchemaError, and a compiled one answers
// for every value, its fast check agreeing with its full report.
#include "fuzz/support/fuzz_input.h"
#include "util/jsonschema/schema.h"

namespace ds::fuzz {

int fuzz_json_schema(const uint8_t* data, size_t size) {
    const auto [schema_text, value_text] = split_once(as_text(data, size), '\n');
    const util::Json schema_json = util::Json::parse(schema_text, nullptr, false);
    const util::Json value = util::Json::parse(value_text, nullptr, false);
    if (schema_json.is_discarded() || value.is_discarded()) return 0;

    std::optional<util::jsonschema::Schema> schema;
    try {
        schema.emplace(schema_json);
    } catch (const util::jsonschema::SchemaError&) {
        return 0;
    }
    const bool valid = schema->is_valid(value);
    const auto violation = schema->validate(value);
    expect(valid == !violation.has_value(), "is_valid and validate disagree");
    if (violation) expect(!violation->message.empty(), "a violation without a message");
    return 0;
}

}  // namespace ds::fuzz
