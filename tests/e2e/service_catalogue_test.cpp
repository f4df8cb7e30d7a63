// Endpoint functions called directly against a real ds-platform: their departures
// from the plain envelope convention and what they put on the wire.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "core/ds_error.h"
#include "e2e/service_client_scope.h"
#include "service/api.h"
#include "service/environment.h"
#include "service/request_frame.h"

namespace ds::test {
namespace {

using util::Json;

// Calls the endpoint functions inside the test process and compares their results with what the
// platform logged. Each test builds the fixture first and the client scope second, since the scope
// copies the fixture's environment into the process and puts the old values back when it is
// destroyed, before the fixture goes. Injected faults answer a route a set number of times, after
// which the real handlers reply. The request log grows through a test, so later counts include
// earlier calls.
TEST(ServiceCatalogue, RegistrationMakesSevenRoundsAndWarnsOnce) {
    PlatformFixture platform;
    ServiceClientScope client(platform);
    platform.inject_fault({{"route", "/sampleSource/registerSampleId"},
                           {"count", 7},
                           {"status", 200},
                           {"body", R"({"code": 1, "msg": "注册服务繁忙", "data": null})"}});
    Json request = {
        {"dsId", "1000001"},
        {"sampleSourceList", Json::array({{{"sampleId", "n-1"}, {"parentSampleId", nullptr}, {"dsId", "1000001"}}})}};
    testing::internal::CaptureStdout();
    std::string failure;
    try {
        service::api::register_sample_id(request);
    } catch (const DsError& e) {
        failure = e.what();
    }
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(failure, "注册服务繁忙");
    const std::string warning = "WARN  注册接口调用失败,重试总次数:6\n";
    ASSERT_NE(out.find(warning), std::string::npos) << out;
    EXPECT_EQ(out.find(warning), out.rfind(warning));
    auto rounds = platform.requests_to("/sampleSource/registerSampleId");
    ASSERT_EQ(rounds.size(), 7u);
    EXPECT_EQ(rounds[0]["path"], "/ds/management/sampleSource/registerSampleId");
    for (size_t i = 1; i < rounds.size(); ++i)
        EXPECT_GE(rounds[i]["time"].get<double>() - rounds[i - 1]["time"].get<double>(), 0.45);

    // A later round that succeeds ends the repetition.
    platform.inject_fault({{"route", "/sampleSource/registerSampleId"},
                           {"count", 1},
                           {"status", 200},
                           {"body", R"({"code": 1, "msg": "busy", "data": null})"}});
    Json taken = service::api::register_sample_id(request);
    EXPECT_TRUE(taken.is_array());
    EXPECT_EQ(platform.requests_to("/sampleSource/registerSampleId").size(), 9u);
}

TEST(ServiceCatalogue, SchemaTableIsKeyedAndCached) {
    PlatformFixture platform;
    ServiceClientScope client(platform);
    Json& table = service::api::get_validate_jsons();
    // Stops the test here if the key is missing, with the start of the table as the message,
    // because the entry is indexed further down.
    ASSERT_TRUE(table.contains("dataset_normal__")) << table.dump().substr(0, 300);
    EXPECT_TRUE(table.contains("sample_normal_audio_"));
    EXPECT_TRUE(table.contains("sample_normal_text_mt"));
    EXPECT_EQ(table["dataset_normal__"]["required"], Json::array({"type"}));
    // The result is dropped on purpose: only the request count matters, and it stays at 1 because
    // the second call is answered from the cache.
    service::api::get_validate_jsons();
    EXPECT_EQ(platform.requests_to("/schema/getAllValidateJson").size(), 1u);
}

TEST(ServiceCatalogue, UnreachableSchemaCatalogueIsEmptyAndAskedAgain) {
    PlatformFixture platform;
    ServiceClientScope client(platform);
    // The transport succeeds and the envelope reports the failure. With a count of 1, the next
    // call gets the real catalogue.
    platform.inject_fault({{"route", "/schema/getAllValidateJson"},
                           {"count", 1},
                           {"status", 200},
                           {"body", R"({"code": 5, "msg": "down", "data": null})"}});
    // The failure shows as an empty table, not as an exception, and the emptiness is not cached:
    // the next call sends a second request and gets the entries.
    EXPECT_TRUE(service::api::get_validate_jsons().empty());
    EXPECT_TRUE(service::api::get_validate_jsons().contains("dataset_normal__"));
    EXPECT_EQ(platform.requests_to("/schema/getAllValidateJson").size(), 2u);
}

TEST(ServiceCatalogue, AddressesAndBodiesOnTheWire) {
    PlatformFixture platform;
    ServiceClientScope client(platform);
    namespace api = service::api;
    auto last_path = [&](const std::string& fragment) {
        auto requests = platform.requests_to(fragment);
        return requests.empty() ? std::string("<none>") : requests.back()["path"].get<std::string>();
    };
    const std::string m = "/ds/management";

    // The flag is written into the address as the word true or false; both values are checked.
    EXPECT_EQ(api::get_ds_last_version("norvane_phy_public_demo", false)["version"], "v1.0.1");
    EXPECT_EQ(last_path("/version/lastVersion"),
              m + "/version/lastVersion?dsName=norvane_phy_public_demo&ignoreTemp=false");
    api::get_ds_last_version("norvane_phy_public_demo", true);
    EXPECT_EQ(last_path("/version/lastVersion"),
              m + "/version/lastVersion?dsName=norvane_phy_public_demo&ignoreTemp=true");

    // The same unknown name gives an empty result when the second argument is false, and throws
    // when it is left at its default.
    EXPECT_FALSE(api::get_ds_by_ds_name("norvane_phy_nosuch", false).has_value());
    EXPECT_THROW(api::get_ds_by_ds_name("norvane_phy_nosuch"), DsError);
    EXPECT_EQ(api::get_ds_by_ds_id("1000001")->at("dsName"), "norvane_phy_public_demo");

    try {
        api::batch_release("rec 1", "发布 v1");
    } catch (const DsError&) {  // an unknown record may be refused; the address is what counts
    }
    // The record id is encoded once, so its space is %20. The description is encoded twice: 发
    // becomes %E5%8F%91, then each percent sign becomes %25, giving %25E5%258F%2591, and the space
    // ends as %2520.
    EXPECT_EQ(last_path("/version/batchRelease"),
              m + "/version/batchRelease?recordId=rec%201&desc=%25E5%258F%2591%25E5%25B8%2583%2520v1");

    api::get_clone_file_num("1000001", "v1.0.1");
    EXPECT_EQ(last_path("/dataset/cloneFileNum"), m + "/dataset/cloneFileNum?dsId=1000001&version=v1.0.1");
    // The version is encoded twice as well: "v 1" becomes v%201 and then v%25201. A version
    // without special characters, as in the call above, looks the same either way.
    api::get_clone_files("1000001", "v 1", 1);
    EXPECT_EQ(last_path("/dataset/cloneFilePath"), m + "/dataset/cloneFilePath?dsId=1000001&version=v%25201&page=1");

    // The ids start as an array so that their conversion can be seen.
    Json condition = {{"raw_data", {{"sample_ids", Json::array({"a", "b"})}}}};
    try {
        // The platform's answer does not matter here, so a refusal is ignored; the checks are on
        // what was sent.
        api::search("norvane", "Speech", condition);
    } catch (const DsError&) {}
    // The caller's own object is changed: the array is replaced by its ids joined with newlines.
    // Code that reuses a condition after a search finds text there.
    EXPECT_EQ(condition["raw_data"]["sample_ids"], "a\nb");
    auto searches = platform.requests_to("/searchByConditionForClient");
    ASSERT_EQ(searches.size(), 1u);
    // The domain was passed as "Speech" and goes out in lower case. This address starts at
    // /search, not under the management prefix.
    EXPECT_EQ(searches[0]["path"], "/search/searchByConditionForClient?org=norvane&domain=speech&scrollId=0");
    EXPECT_EQ(searches[0]["body"], R"({"raw_data": {"sample_ids": "a\nb"}})");

    // Fields such as the description, accessibility and task are left out here, so the expected
    // body shows the values filled in for them.
    Json created = api::create_ds("norvane_phy_wire_check", {{"zh_name", "线"},
                                                             {"data_type", "normal"},
                                                             {"type", "phy"},
                                                             {"domain", "speech"},
                                                             {"owner", ""},
                                                             {"store_type", "store002"},
                                                             {"file_type", Json::array({"audio"})}});
    EXPECT_TRUE(created.contains("dsId"));
    auto creates = platform.requests_to("/dataset/create");
    ASSERT_EQ(creates.size(), 1u);
    // zh_name travels as dsAlias. The creator is the login name, while the empty owner is sent as
    // given and not replaced by it. Text comparison also fixes the key order.
    EXPECT_EQ(creates[0]["body"],
              "{\"dsName\": \"norvane_phy_wire_check\", \"dsAlias\": \"\\u7ebf\", \"dsDesc\": \"\", \"dataType\": "
              "\"normal\", \"dsType\": \"phy\", \"fileType\": [\"audio\"], \"domain\": \"speech\", \"creator\": \"" +
                  PlatformFixture::login_name() +
                  "\", \"owner\": \"\", \"storeType\": \"store002\", \"accessibility\": \"NON_PUBLIC\", \"idc\": "
                  "\"d000\", \"annotation\": {}, \"task\": \"NON\", \"env\": \"prod\", \"updateDsAnnComp\": true}");
}

TEST(ServiceCatalogue, AnnotationTaskIsOneFormUpload) {
    PlatformFixture platform;
    ServiceClientScope client(platform);
    // The non-ASCII file name checks that the upload form carries it unchanged.
    const auto file = platform.work_dir() / "结果.jsonl";
    std::ofstream(file) << "{\"sample_id\": \"s1\"}\n";

    // Only the first request fails, so a repeat inside the function would have succeeded and
    // hidden the error expected below.
    platform.inject_fault({{"route", "/annotateTask/create"}, {"count", 1}, {"status", 502}, {"body", "gateway"}});
    try {
        service::api::create_annotate_task(2, 3, "备注 1", file.string());
        // Reached only if the call returns normally. FAIL records the failure and leaves the test
        // without throwing, so the handler below does not see it.
        FAIL() << "no failure";
    } catch (const DsError& e) {
        EXPECT_EQ(std::string(e.what()), "HTTP 502: gateway");
    }
    EXPECT_EQ(platform.requests_to("/annotateTask/create").size(), 1u);  // never repeated

    service::api::create_annotate_task(2, 3, "备注 1", file.string());
    auto uploads = platform.requests_to("/annotateTask/create");
    // One refused upload and one accepted; index 1 is the accepted one.
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[1]["path"],
              "/ds/management/annotateTask/create?dsCount=2&sampleCount=3&comment=%E5%A4%87%E6%B3%A8%201");
    // The boundary differs between requests, so only the text before it is compared.
    EXPECT_EQ(uploads[1]["headers"]["Content-Type"].get<std::string>().rfind("multipart/form-data; boundary=", 0), 0u);
    EXPECT_EQ(uploads[1]["headers"]["Authorization"], "<valid>");
    // A single row shows that the refused upload stored nothing. The content must match byte for
    // byte, final newline included.
    Json task = platform.query("SELECT comment, file_name, content FROM annotate_tasks");
    ASSERT_EQ(task.size(), 1u);
    EXPECT_EQ(task[0]["comment"], "备注 1");
    EXPECT_EQ(task[0]["file_name"], "结果.jsonl");
    EXPECT_EQ(task[0]["content"], "{\"sample_id\": \"s1\"}\n");
}

TEST(ServiceCatalogue, CreateDebugLinesLeaveOutTheCredential) {
    PlatformFixture platform;
    // The scope has to exist before the debug variable is set: its constructor sets or clears that
    // variable itself and would undo an earlier value.
    ServiceClientScope client(platform);
    ::setenv("DS_IS_DEBUG", "DEBUG", 1);  // the scope puts the variable back
    testing::internal::CaptureStdout();
    service::api::create_ds("norvane_phy_debug_check", {{"zh_name", "d"}, {"type", "phy"}, {"domain", "speech"}});
    std::string out = testing::internal::GetCapturedStdout();
    // The printed headers keep their order with the credential's header left out altogether, name
    // and value, not masked.
    const std::string headers =
        "INFO  header:{\"Content-Type\": \"application/json\", \"role\": \"norvane\", "
        "\"companyidentify\": \"norvane\", \"userName\": \"" +
        PlatformFixture::login_name() + "\"}\n";
    EXPECT_NE(out.find(headers), std::string::npos) << out;
    EXPECT_NE(out.find("INFO  data:{\"dsName\": \"norvane_phy_debug_check\", \"dsAlias\": \"d\""), std::string::npos);
    // The output is searched for the value as well as the header name, so printing either one
    // fails the test.
    EXPECT_EQ(out.find(platform.credential()), std::string::npos);
    EXPECT_EQ(out.find("Authorization"), std::string::npos);
}

TEST(ServiceCatalogue, HealthProbeTakesTheFirstAnsweringAddress) {
    PlatformFixture platform;
    ServiceClientScope client(platform);
    const std::string live = "ws://" + platform.host() + ":18004/ds/datasync";
    const std::string dead = "ws://127.0.0.1:9/ds/datasync";  // nothing listens on the discard port
    // The dead address comes first, so getting the live one back shows that a failed connection
    // moves the probe on without an exception.
    EXPECT_EQ(service::get_active_url(std::vector<std::string>{dead, live}), live);
    // A refusal with a status moves on silently too.
    platform.inject_fault({{"route", "/common/healthz"}, {"count", 1}, {"status", 503}});
    // This address does answer, but the fault makes its first probe a 503. The fault is then used
    // up and the live address gets a normal reply.
    const std::string other = "ws://" + platform.host() + ":18001/ds/datasync";
    EXPECT_EQ(service::get_active_url(std::vector<std::string>{other, live}), live);
    // One entry is taken without asking.
    size_t probes = platform.requests_to("/common/healthz").size();
    EXPECT_EQ(service::get_active_url(std::vector<std::string>{dead}), dead);
    EXPECT_EQ(platform.requests_to("/common/healthz").size(), probes);
    try {
        // Two entries are needed to force probing, as a single one is returned unasked. The
        // message lists all addresses tried as a JSON array, repeats included.
        service::get_active_url(std::vector<std::string>{dead, dead});
        FAIL() << "no failure";
    } catch (const DsError& e) {
        EXPECT_EQ(std::string(e.what()), "url无法通信：[\"" + dead + "\", \"" + dead + "\"]");
    }
}

}  // namespace
}  // namespace ds::test
