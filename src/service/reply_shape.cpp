/*
 * Checks JSON values against an expected kind and hands them back by reference, so that a check
 * can be nested in the code that reads a reply. The expect functions return the very value they
 * were given and leave by reply_shape_error() on a mismatch. member_of() gives null for a missing
 * member, which expect_kind_or_null() accepts and expect_kind() refuses.
 */
#include "service/reply_shape.h"

#include "core/ds_error.h"
#include "util/utf8.h"

namespace ds::service {
namespace {

const char* kind_name(ReplyKind kind) {
    switch (kind) {
        case ReplyKind::Object: return "对象";
        case ReplyKind::List: return "列表";
        case ReplyKind::Text: return "文本";
        case ReplyKind::Integer: return "整数";
        case ReplyKind::Boolean: return "布尔值";
    }
    return "";
}

bool is_kind(const util::Json& value, ReplyKind kind) {
    switch (kind) {
        case ReplyKind::Object: return value.is_object();
        case ReplyKind::List: return value.is_array();
        case ReplyKind::Text: return value.is_string();
        // The number must be stored as an integer: 3 passes, 3.0 is a float and does not.
        case ReplyKind::Integer: return value.is_number_integer();
        case ReplyKind::Boolean: return value.is_boolean();
    }
    return false;
}

}  // namespace

void reply_shape_error(const std::string& where, ReplyKind expected, const util::Json& value) {
    throw DsError("云端返回数据格式错误：" + where + " 应为" + kind_name(expected) + "，实际为：" +
                  util::utf8_prefix(util::dump_json(value), 100));
}

const util::Json& expect_kind(const util::Json& value, ReplyKind kind, const std::string& where) {
    if (!is_kind(value, kind)) reply_shape_error(where, kind, value);
    return value;
}

const util::Json& expect_kind_or_null(const util::Json& value, ReplyKind kind, const std::string& where) {
    return value.is_null() ? value : expect_kind(value, kind, where);
}

const util::Json& member_of(const util::Json& object, const char* key) {
    // One shared null outlives the call, so the returned reference stays valid when the member is
    // absent.
    static const util::Json absent;
    if (!object.is_object()) return absent;
    auto it = object.find(key);
    return it == object.end() ? absent : *it;
}

const util::Json& expect_list_of(const util::Json& value, ReplyKind element, const std::string& where) {
    expect_kind(value, ReplyKind::List, where);
    // An empty list passes; a wrong third element of "data" is reported as "data[2]".
    for (std::size_t i = 0; i < value.size(); ++i)
        expect_kind(value[i], element, where + "[" + std::to_string(i) + "]");
    return value;
}

}  // namespace ds::service
