/*
 * Runs the two batch commands, each behind the permission check: an update validates the whole
 * sample file before anything is sent, while a release hands the record id and comment straight to
 * the service, with missing options as empty strings.
 */
#include "sync/batch_commands.h"

#include "core/console.h"
#include "core/ds_error.h"
#include "service/api.h"
#include "staging/file_utils.h"
#include "sync/batch_permission.h"
#include "sync/batch_samples.h"
#include "sync/batch_update_sender.h"

namespace ds::sync {

void batch_update(const cli::ParsedArgs& args) {
    check_batch_permission();
    std::string file = args.str("sample_file").value_or("");
    if (!staging::check_file_path(file)) throw DsError("样本文件不存在");
    DatasetSamples samples = check_mix_ds_sample_file(file);
    send_batch_update(samples, args.str("comment").value_or(""));
}

void batch_release(const cli::ParsedArgs& args) {
    check_batch_permission();
    service::api::batch_release(args.str("record_id").value_or(""), args.str("comment").value_or(""));
    print_log("申请发布成功");
}

}  // namespace ds::sync
