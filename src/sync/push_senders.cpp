/*
 * Sends the changes of a version over the connection, one event group at a time. Each sender loads
 * its change records, sets the progress total, and passes the values to a batch function, which
 * frames them with a start and an end message. Annotations go out without waiting between batches,
 * whereas extra data waits after each batch. Sample annotation files are parsed in parallel but
 * sent from the calling thread, in file order.
 */
#include "sync/push_senders.h"

#include <algorithm>
#include <fstream>
#include <future>
#include <thread>

#include "core/console.h"
#include "core/ds_error.h"
#include "core/site_config.h"
#include "sync/json_records.h"
#include "sync/push_batches.h"
#include "sync/push_messages.h"
#include "sync/push_progress.h"
#include "util/json_parse.h"

namespace ds::sync {

using namespace std::chrono_literals;

namespace {

// Takes the text after the last bar, or the whole string without one: "a|b|3" gives "3".
std::string batch_number_of(const std::string& file) {
    auto bar = file.rfind('|');
    return bar == std::string::npos ? file : file.substr(bar + 1);
}

}  // namespace

void on_version_push_close_reason(ConnectionState& state, const std::string& reason) {
    state.set_error();
    state.set_err_msg("发生错误,推送失败：" + reason);
}

void batch_text_push(SyncConnection& ws, const std::vector<util::Json>& values, const std::string& event,
                     bool sample_operation) {
    // An empty list sends nothing at all, not even the start and end messages.
    if (values.empty()) return;
    // Sample operations print no start line here, since this runs several times per file;
    // send_raw_data_ann prints it once.
    if (!sample_operation) print_event_begin_log(event);
    ws.send(group_start_message(ws.state().new_request_id(), event));
    for (const auto& batch : cut_batches(values, sample_operation))
        ws.send(batch_message(ws.state().new_request_id(), event, sample_operation, batch));
    ws.send(group_end_message(ws.state().new_request_id(), event));
}

void batch_extra_push(SyncConnection& ws, const std::vector<util::Json>& values, const std::string& event,
                      bool sample_operation) {
    if (values.empty()) return;
    print_event_begin_log(event);
    ws.send(group_start_message(ws.state().new_request_id(), event));
    // Cut by plain count whatever sample_operation says; the flag only travels in the message.
    for (const auto& batch : cut_batches(values, false)) {
        ws.send(batch_message(ws.state().new_request_id(), event, sample_operation, batch));
        // Counted as soon as the batch is sent. The loop below then holds back the next batch
        // until processing ends, or gives up waiting once the connection stops running.
        print_progress(static_cast<long long>(batch.size()));
        while (ws.state().in_processing() && ws.running()) std::this_thread::sleep_for(10ms);
    }
    ws.send(group_end_message(ws.state().new_request_id(), event));
}

void send_init(SyncConnection& ws) {
    debug_log("发送初始化报文..");
    ws.send(init_message());
}

// Reads the whole change file before sending, so an unknown event raises before any annotation has
// gone out. Groups are then sent as adds, updates and removals, whatever their order in the file.
void send_ds_ann(SyncConnection& ws, const std::string& changes_path) {
    debug_log("发送集合标注..");
    const std::vector<std::string> events = {"ds_ann_add", "ds_ann_update", "ds_ann_rm"};
    std::vector<std::vector<util::Json>> lists(events.size());
    std::ifstream in(changes_path + "/" + SiteConfig::DS_ANNOTATION_CHANGE_FILE, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find_first_not_of(" \t\r\n") == std::string::npos) continue;
        util::Json record = util::parse_json(line);
        std::string event = record.value("event", std::string());
        auto it = std::find(events.begin(), events.end(), event);
        if (it == events.end()) throw DsError("未知的集合标注事件:" + event);
        // The position of the event name in events selects the list, so both must keep the same
        // order.
        lists[static_cast<std::size_t>(it - events.begin())].push_back(ds_ann_format(record));
    }
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (lists[i].empty()) continue;
        // Progress restarts for each event, so its single progress line reaches 100 percent.
        init_push_monitor(static_cast<long long>(lists[i].size()));
        batch_text_push(ws, lists[i], events[i]);
        print_progress(static_cast<long long>(lists[i].size()));
    }
}

// Sorts the records of one file by event. Other events are skipped but still counted in the debug
// line. Removals keep their params as they are, while adds and updates are reshaped.
RawAnnGroups parse_raw_data_ann(const std::string& file) {
    RawAnnGroups groups;
    std::size_t count = 0;
    for (const auto& record : read_json_records(file)) {
        ++count;
        std::string event = record.value("event", std::string());
        const util::Json params = record.value("params", util::Json::object());
        if (event == "raw_ann_add") groups.adds.push_back(raw_ann_format(params));
        else if (event == "raw_ann_update") groups.updates.push_back(raw_ann_format(params));
        else if (event == "raw_ann_rm") groups.removals.push_back(params);
    }
    debug_log("已加载：" + batch_number_of(file) + std::to_string(count));
    return groups;
}

void send_raw_data_ann(SyncConnection& ws, const std::vector<std::string>& files, int process_count) {
    print_event_begin_log("raw_ann_add");
    // The total counts files, not values, which is why each file below adds a step of 1.
    init_push_monitor(static_cast<long long>(files.size()));
    // At least 1, because a step of zero would never advance the loop.
    std::size_t slice = static_cast<std::size_t>(std::max(1, process_count));
    for (std::size_t begin = 0; begin < files.size(); begin += slice) {
        std::size_t end = std::min(files.size(), begin + slice);
        // Parse one slice in parallel, each task with its own copy of the settings.
        std::vector<std::future<RawAnnGroups>> parsed;
        // Taken on the calling thread, because a new task thread does not see this thread's
        // settings.
        SiteConfig settings = site_config();
        for (std::size_t i = begin; i < end; ++i) {
            // Settings and file name are captured by value, so a task holds no reference to loop
            // variables.
            parsed.push_back(std::async(std::launch::async, [settings, file = files[i]] {
                ScopedSiteConfig scoped(settings);
                return parse_raw_data_ann(file);
            }));
        }
        std::vector<RawAnnGroups> results;
        // Waits for the whole slice in file order. A parse error is rethrown here, before anything
        // of this slice is sent; earlier slices have already gone out.
        for (auto& f : parsed) results.push_back(f.get());
        for (const auto& groups : results) {
            batch_text_push(ws, groups.adds, "raw_ann_add", true);
            batch_text_push(ws, groups.updates, "raw_ann_update", true);
            batch_text_push(ws, groups.removals, "raw_ann_rm", true);
            print_progress(1);
        }
    }
}

void send_extra_data(SyncConnection& ws, const std::string& changes_path) {
    std::string path = changes_path + "/" + SiteConfig::EXTRA_DATA_MD5_CHANGE_FILE;
    std::ifstream probe(path);
    // A change file that cannot be opened counts as no extra data to send, not as an error.
    if (!probe) return;
    std::vector<util::Json> removals;
    for (auto record : read_json_records(path)) {
        if (record.value("event", std::string()) != "extra_data_rm") continue;
        // The name is repeated under the key extraDataName, null when missing; the record's other
        // members are sent along.
        record["extraDataName"] = record.value("name", util::Json());
        removals.push_back(std::move(record));
    }
    if (removals.empty()) return;
    debug_log("发送附加数据信息..");
    init_push_monitor(static_cast<long long>(removals.size()));
    batch_extra_push(ws, removals, "extra_data_rm");
}

// Must come after the other senders, as it announces the end of the push.
void send_finish(SyncConnection& ws) {
    write_console("\n\n");
    print_format_log("数据推送结束");
    ws.send_finish(finish_message());
}

}  // namespace ds::sync
