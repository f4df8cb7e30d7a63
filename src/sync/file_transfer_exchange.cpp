/*
 * Runs one worker's conversation on an open connection. file_push_process settles which files
 * exist, pushes each record through batch_file_push as a start message, binary frames and an end
 * message, then sends finish and waits for the close. Both work on the same connection, whose
 * running flag stops the loop early and whose error state, set by the close-reason callback,
 * decides the result.
 */
#include "sync/file_transfer_exchange.h"

#include <filesystem>

#include "core/console.h"
#include "sync/file_frames.h"
#include "sync/push_progress.h"

namespace ds::sync {

namespace {

util::Json file_message(const char* type, const std::string& event) {
    util::Json m = util::Json::object();
    m["type"] = type;
    m["event"] = event;
    return m;
}

// A missing key and a non-boolean value both count as false, so a record without "exist" is pushed
// in full.
bool is_true(const util::Json& record, const char* key) {
    auto it = record.find(key);
    return it != record.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

void on_file_transfer_close_reason(ConnectionState& state, const std::string& reason) {
    state.set_error();
    print_format_log("[发生错误，系统将自动重试]");
    print_log(reason);
}

void batch_file_push(SyncConnection& ws, const util::Json& file_attr, const std::string& path,
                     const std::string& event) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        print_log("路径不存在:" + path);
        return;
    }
    // The size measured before the push decides, not the size on disk now.
    auto size = file_attr.find("size");
    if (size != file_attr.end() && size->is_number() && size->get<double>() == 0) {
        warn_log("文件内容为空，跳过上传：" + path);
        return;
    }
    util::Json start = file_message("start", event);
    start["fileAttr"] = file_attr;
    ws.send(start);
    // A file already present keeps its start and end messages and loses only the frames between
    // them. For "extra_data_add" the flag is ignored and the bytes go out.
    if (is_true(file_attr, "exist") && event != "extra_data_add") {
        auto name = file_attr.find("name");
        std::string text = name == file_attr.end() ? "" : name->is_string() ? name->get<std::string>() : name->dump();
        debug_log("文件云端已存在，不上传：" + text);
    } else {
        std::uint64_t offset = 0;
        auto uploaded = file_attr.find("uploaded");
        // An "uploaded" of 4096 makes the reader begin at byte 4096; a missing, non-integer, zero
        // or negative value begins at 0.
        if (uploaded != file_attr.end() && uploaded->is_number_integer() && uploaded->get<long long>() > 0)
            offset = uploaded->get<std::uint64_t>();
        FileFrameReader reader(path, offset);
        std::string frame;
        // The redraw after the last frame goes out with the file's own in one console write:
        // a small file costs one.
        std::string last_redraw;
        bool more = reader.next(frame);
        while (more) {
            if (!ws.send_binary(std::move(frame))) break;
            // The send took the string by move, so it is replaced by a fresh empty one before the
            // reader uses it again.
            frame = std::string();
            more = reader.next(frame);
            if (more) progress_bar(0);
            else last_redraw = progress_bar_text(0);
        }
        write_console(last_redraw + progress_bar_text(1));
    }
    ws.send(file_message("end", event));
}

bool file_push_process(SyncConnection& ws, std::vector<util::Json>& files, const std::string& event,
                       const ExistenceQuery& query) {
    if (ws.running() && !files.empty()) {
        // The count and the pushes below read "exist", so the merge has to come first.
        merge_existence(files, query);
        long long existing = 0;
        for (const auto& record : files)
            if (is_true(record, "exist")) ++existing;
        // With 10 records of which 3 exist, the monitor starts with 7.
        init_push_monitor(static_cast<long long>(files.size()) - existing);
        for (const auto& record : files) {
            if (!ws.running()) break;
            batch_file_push(ws, record, record.value("local_path", std::string()), event);
        }
    }
    // An empty list still sends finish, so the exchange ends the same way with nothing to push.
    if (ws.running()) ws.send_finish(util::Json::object({{"type", "finish"}}));
    ws.wait_closed();
    // Read only after the wait, since a close reason can set the error as late as the close
    // itself.
    return !ws.state().is_error();
}

}  // namespace ds::sync
