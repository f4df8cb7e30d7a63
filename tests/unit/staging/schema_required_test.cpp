#include "staging/schema_required.h"

#include <gtest/gtest.h>

#include "core/ds_error.h"

namespace ds::staging::schema {
namespace {

using util::Json;

// The required-annotation rule of a dataset-file removal: a required annotation may be
// named only with an empty value.
TEST(SchemaRequired, OnlyAPresentNonEmptyValueRemovesARequiredAnnotation) {
    const Json schema = Json::parse(R"({"type": "object", "required": ["type", "domain"]})");
    const struct {
        const char* domain;  // the value named for the required member "domain"
        bool refused;
    } cases[] = {
        {R"("")", false}, {"[]", false},  {"{}", false},      {"null", false},   {"false", false},
        {"0", false},     {"0.0", false}, {R"("asr")", true}, {R"([""])", true}, {R"({"a": null})", true},
        {"true", true},   {"-1", true},   {"0.5", true},      {R"(" ")", true},
    };
    for (const auto& c : cases) {
        Json annotation = Json::parse(std::string(R"({"type": [], "domain": )") + c.domain + "}");
        std::string got;
        try {
            check_not_allow_required(schema, annotation);
        } catch (const DsError& e) {
            got = e.what();
        }
        EXPECT_EQ(got, c.refused ? "不允许删除必填标注：domain" : "") << c.domain;
    }
}

}  // namespace
}  // namespace ds::staging::schema
