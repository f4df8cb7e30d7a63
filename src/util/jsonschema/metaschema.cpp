/*
 * Keeps the JSON Schema draft 6 meta-schema inside the program and hands it out as a parsed
 * document, along with the URI that identifies it. Both are function-local statics, built on the
 * first call and shared by all later ones. The URI is given without a fragment while the
 * document's own "$id" ends in '#', so code that compares the two must drop that '#' first.
 */
#include "util/jsonschema/metaschema.h"

namespace ds::util::jsonschema {

// The returned reference is to one string that lives until the program's statics are destroyed, so
// callers may hold on to it.
const std::string& draft6_metaschema_uri() {
    static const std::string uri = "http://json-schema.org/draft-06/schema";
    return uri;
}

// Parsing happens once, and the language makes concurrent first calls wait for it; if it throws,
// the next call tries again. The schema is recursive: "$ref": "#" applies the whole document to
// each nested schema. nonNegativeIntegerDefault0 wraps its reference in allOf because keywords
// beside a $ref are ignored, so a default written next to it would be lost. The raw string ends at
// the first )json" sequence, which must therefore not occur within the text.
const Json& draft6_metaschema() {
    static const Json schema = Json::parse(R"json({
    "$schema": "http://json-schema.org/draft-06/schema#",
    "$id": "http://json-schema.org/draft-06/schema#",
    "title": "Core schema meta-schema",
    "definitions": {
        "schemaArray": {"type": "array", "minItems": 1, "items": {"$ref": "#"}},
        "nonNegativeInteger": {"type": "integer", "minimum": 0},
        "nonNegativeIntegerDefault0": {"allOf": [{"$ref": "#/definitions/nonNegativeInteger"}, {"default": 0}]},
        "simpleTypes": {"enum": ["array", "boolean", "integer", "null", "number", "object", "string"]},
        "stringArray": {"type": "array", "items": {"type": "string"}, "uniqueItems": true, "default": []}
    },
    "type": ["object", "boolean"],
    "properties": {
        "$id": {"type": "string", "format": "uri-reference"},
        "$schema": {"type": "string", "format": "uri"},
        "$ref": {"type": "string", "format": "uri-reference"},
        "title": {"type": "string"},
        "description": {"type": "string"},
        "default": {},
        "examples": {"type": "array", "items": {}},
        "multipleOf": {"type": "number", "exclusiveMinimum": 0},
        "maximum": {"type": "number"},
        "exclusiveMaximum": {"type": "number"},
        "minimum": {"type": "number"},
        "exclusiveMinimum": {"type": "number"},
        "maxLength": {"$ref": "#/definitions/nonNegativeInteger"},
        "minLength": {"$ref": "#/definitions/nonNegativeIntegerDefault0"},
        "pattern": {"type": "string", "format": "regex"},
        "additionalItems": {"$ref": "#"},
        "items": {"anyOf": [{"$ref": "#"}, {"$ref": "#/definitions/schemaArray"}], "default": {}},
        "maxItems": {"$ref": "#/definitions/nonNegativeInteger"},
        "minItems": {"$ref": "#/definitions/nonNegativeIntegerDefault0"},
        "uniqueItems": {"type": "boolean", "default": false},
        "contains": {"$ref": "#"},
        "maxProperties": {"$ref": "#/definitions/nonNegativeInteger"},
        "minProperties": {"$ref": "#/definitions/nonNegativeIntegerDefault0"},
        "required": {"$ref": "#/definitions/stringArray"},
        "additionalProperties": {"$ref": "#"},
        "definitions": {"type": "object", "additionalProperties": {"$ref": "#"}, "default": {}},
        "properties": {"type": "object", "additionalProperties": {"$ref": "#"}, "default": {}},
        "patternProperties": {"type": "object", "additionalProperties": {"$ref": "#"}, "default": {}},
        "dependencies": {"type": "object",
                         "additionalProperties": {"anyOf": [{"$ref": "#"}, {"$ref": "#/definitions/stringArray"}]}},
        "propertyNames": {"$ref": "#"},
        "const": {},
        "enum": {"type": "array"},
        "type": {"anyOf": [{"$ref": "#/definitions/simpleTypes"},
                           {"type": "array", "items": {"$ref": "#/definitions/simpleTypes"},
                            "minItems": 1, "uniqueItems": true}]},
        "format": {"type": "string"},
        "allOf": {"$ref": "#/definitions/schemaArray"},
        "anyOf": {"$ref": "#/definitions/schemaArray"},
        "oneOf": {"$ref": "#/definitions/schemaArray"},
        "not": {"$ref": "#"}
    },
    "default": {}
})json");
    return schema;
}

}  // namespace ds::util::jsonschema
