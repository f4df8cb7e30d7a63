/*
 * Pins the JSON text of the push messages and the reshaping of annotation records into the values
 * they carry. Whole strings are compared, so key order, spacing and escaping count as well as
 * content.
 */
#include "sync/push_messages.h"

#include <gtest/gtest.h>

namespace ds::sync {
namespace {

TEST(PushMessagesTest, WireLayoutOfTheMessages) {
    EXPECT_EQ(util::dump_json(init_message()), R"({"type": "init", "pushAllEvents": [], "source": null})");
    EXPECT_EQ(util::dump_json(group_start_message("r1", "ds_ann_add")),
              R"({"requestId": "r1", "type": "start", "event": "ds_ann_add"})");
    EXPECT_EQ(util::dump_json(batch_message("r2", "raw_ann_rm", true, {util::Json{{"sample_id", "s"}}})),
              R"({"requestId": "r2", "type": "processing", "event": "raw_ann_rm", "sampleOperation": true, )"
              R"("valueList": [{"sample_id": "s"}]})");
    EXPECT_EQ(util::dump_json(group_end_message("r3", "ds_ann_add")),
              R"({"requestId": "r3", "type": "end", "event": "ds_ann_add"})");
    EXPECT_EQ(util::dump_json(finish_message()), R"({"type": "finish"})");
}

TEST(PushMessagesTest, AnnotationValues) {
    util::Json params = util::Json::parse(
        R"({"sample_id": "s1", "seg_id": 2, "annotation_type": "asr", "annotations": {"text": "好"}})");
    EXPECT_EQ(util::dump_json(raw_ann_format(params)),
              R"({"rawDataName": "", "sampleId": "s1", "segId": 2, "annotationType": "asr", )"
              R"("annotation": {"text": "\u597d"}})");
    params["name"] = "a/b.wav";
    EXPECT_EQ(raw_ann_format(params)["rawDataName"], "a/b.wav");

    // ds_ann_format takes the whole line and looks inside params itself, whereas raw_ann_format is
    // handed the params object.
    util::Json line = util::Json::parse(R"({"event": "ds_ann_add", "params": {"annotations": {"k": [1]}}})");
    EXPECT_EQ(util::dump_json(ds_ann_format(line)), R"({"annotation": {"k": [1]}})");
}

}  // namespace
}  // namespace ds::sync
