/*
 * Builds a JSON Schema for one audio annotation entry and holds the list of dialect names it
 * accepts. Small helpers make the recurring fragments, and build() puts them together with the
 * language and dialect lists. audio_schema() runs build() on its first call and returns the same
 * object from then on. Nothing is listed as required, so the schema limits what members look like,
 * not which of them are present.
 */
#include "staging/audio_schema.h"

namespace ds::staging {
namespace {

using util::Json;

// JSON Schema counts maxLength in characters, not bytes, and an empty string passes, as no
// minLength is set.
Json text(int max_length) { return {{"type", "string"}, {"maxLength", max_length}}; }
// Values are compared exactly and with case, so one_of({"male", "female"}) refuses "Male".
Json one_of(std::initializer_list<const char*> values) {
    Json list = Json::array();
    for (const char* value : values) list.push_back(value);
    return {{"type", "string"}, {"enum", list}};
}
// A closed object refuses members it does not name, so a misspelled member is an error instead of
// passing unseen. A new member must be added to properties before entries may carry it.
Json closed(Json properties) {
    return {{"type", "object"}, {"properties", std::move(properties)}, {"additionalProperties", false}};
}
// The item schema applies to each element; with no minItems the empty array passes.
Json array_of(Json items) { return {{"type", "array"}, {"items", std::move(items)}}; }

Json build() {
    // text, confidence and the two pronunciation members are arrays, while language and dialect
    // are single values for the whole transcription. The schema does not tie the lengths of the
    // arrays together.
    Json transcription = closed({
        {"text", array_of({{"type", "string"}, {"minLength", 1}, {"maxLength", 1024}})},
        {"confidence", array_of({{"type", "number"}})},
        {"pronunciation", array_of({{"type", "string"}})},
        {"pronunciation_unsigned", array_of({{"type", "string"}})},
        {"language", {{"type", "string"}, {"enum", audio_schema_languages()}}},
        {"dialect", {{"type", "string"}, {"enum", audio_schema_dialects()}}},
    });
    // age is a class and not a number of years: "adult" passes, 35 does not.
    Json speaker = closed({
        {"name", text(256)},
        {"id", text(64)},
        {"age", one_of({"old", "adult", "child"})},
        {"gender", one_of({"male", "female"})},
        {"emotion", one_of({"positive", "neutral", "negative", "happy", "sad", "angry", "calmness"})},
        {"speed", one_of({"slow", "normal", "fast", "ultrafast", "free"})},
    });
    // sample_info and custom stay open to further members, while timestamp, transcription, speaker
    // and spatial_info are closed. Bounds are inclusive, so ark_offset starts at 1 and the times
    // at 0. begin_time is not compared with end_time.
    Json properties = {
        {"sample_id", text(256)},
        {"parent_sample_id", text(256)},
        {"sample_info", {{"type", "object"}, {"properties", {{"device_id", text(128)}, {"product_id", text(128)}}}}},
        {"seg_id", text(256)},
        {"ark_offset", {{"type", "number"}, {"minimum", 1}}},
        {"timestamp", closed({{"begin_time", {{"type", "number"}, {"minimum", 0}}},
                              {"end_time", {{"type", "number"}, {"minimum", 0}}}})},
        {"transcription", transcription},
        {"custom", {{"type", "object"}}},
        {"speaker", speaker},
        {"spatial_info", closed({{"doa", {{"type", "string"}}}, {"region", {{"type", "string"}}}})},
    };
    return {
        {"$schema", "http://json-schema.org/draft-06/schema#"},
        {"title", "audio schema"},
        {"description", "audio schema"},
        {"type", "object"},
        {"properties", properties},
        {"additionalProperties", false},
    };
}

}  // namespace

// The part after the hyphen does not identify a name: "jilu-qingdao" and "jiaoliao-qingdao" are
// separate entries, as are "min-fuzhou" and "gan-fuzhou". The schema's enum is copied from this
// list, so adding or renaming an entry here changes what the schema accepts.
const std::vector<std::string>& audio_schema_dialects() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. As a function-local static it is ready whenever build() asks for it, whatever the
    // initialization order of other source files.
    static const std::vector<std::string> names = {
        "putonghua",
        "kouyin-beijing",
        "kouyin-tianjin",
        "kouyin-hebei",
        "kouyin-shanxi",
        "kouyin-inner-mongolia",
        "kouyin-liaoning",
        "kouyin-jilin",
        "kouyin-heilongjiang",
        "kouyin-shanghai",
        "kouyin-jiangsu",
        "kouyin-zhejiang",
        "kouyin-anhui",
        "kouyin-fujian",
        "kouyin-jiangxi",
        "kouyin-shandong",
        "kouyin-henan",
        "kouyin-hubei",
        "kouyin-hunan",
        "kouyin-guangdong",
        "kouyin-guangxi",
        "kouyin-hainan",
        "kouyin-chongqing",
        "kouyin-sichuan",
        "kouyin-guizhou",
        "kouyin-yunnan",
        "kouyin-tibet",
        "kouyin-shaanxi",
        "kouyin-gansu",
        "kouyin-qinghai",
        "kouyin-ningxia",
        "kouyin-dongbei",
        "kouyin-taiwan",
        "kouyin-xuzhou",
        "kouyin-xian",
        "kouyin-xinjiang",
        "kouyin-wenzhou",
        "jin",
        "wu",
        "min",
        "kejia",
        "yue",
        "xiang",
        "gan",
        "hui",
        "pinghua",
        "dongbei",
        "beijing",
        "jilu",
        "jiaoliao",
        "zhongyuan",
        "lanyin",
        "jianghuai",
        "xinan",
        "jin-taiyuan",
        "jin-datong",
        "jin-huhehaote",
        "wu-shanghai",
        "wu-suzhou",
        "wu-hangzhou",
        "wu-wuxi",
        "wu-changshu",
        "wu-kunshan",
        "wu-taicang",
        "wu-zhangjiagang",
        "wu-jiangyin",
        "wu-huzhou",
        "wu-jiaxing",
        "min-fuzhou",
        "min-xiamen",
        "min-quanzhou",
        "min-taibei",
        "min-minnan",
        "kejia-meizhou",
        "kejia-ganzhou",
        "kejia-dingzhou",
        "yue-guangzhou",
        "yue-xianggang",
        "yue-aomen",
        "xiang-changsha",
        "xiang-zhuzhou",
        "xiang-xiangtan",
        "gan-nanchang",
        "gan-fuzhou",
        "gan-yichun",
        "hui-huangshan",
        "hui-yixian",
        "pinghua-nanning",
        "pinghua-guilin",
        "dongbei-haerbin",
        "dongbei-changchun",
        "dongbei-shenyang",
        "dongbei-dalian",
        "beijing-beijing",
        "jilu-shijiazhuang",
        "jilu-baoding",
        "jilu-jinan",
        "jilu-qingdao",
        "jilu-tianjin",
        "jiaoliao-qingdao",
        "jiaoliao-yantai",
        "jiaoliao-weihai",
        "jiaoliao-dalian",
        "zhongyuan-zhengzhou",
        "zhongyuan-luoyang",
        "zhongyuan-kaifeng",
        "zhongyuan-xian",
        "zhongyuan-henan",
        "jiaoliao-shandong",
        "zhongyuan-shandong",
        "lanyin-lanzhou",
        "lanyin-yinchuan",
        "jianghuai-nanjing",
        "jianghuai-yangzhou",
        "jianghuai-hefei",
        "xinan-chengdu",
        "xinan-chongqing",
        "xinan-kunming",
        "xinan-guiyang",
        "xinan-sichuan",
        "en-UK",
        "en-US",
        "en-CN",
        "en-IN",
        "en-IE",
        "en-AU",
        "en-NZ",
        "en-CA",
        "en-MY",
        "en-PH",
        "en-SG",
        "en-ID",
        "es-AR",
        "es-CL",
        "es-CO",
        "es-ES",
        "es-MX",
        "mix",
    };
    return names;
}

const util::Json& audio_schema() {
    // C++ guards the initialization of local statics, so build() runs once even when several
    // threads make the first call together.
    static const util::Json schema = build();
    return schema;
}

}  // namespace ds::staging
