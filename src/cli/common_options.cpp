/*
 * Adds options that more than one command shares to the command passed in; the call order is also
 * the order in which the help page lists them.
 */
#include "cli/common_options.h"

namespace ds::cli {

void add_dataset_file(Command& c) { c.path({"-df", "--dataset-file"}, "数据集文件，包含数据集的描述，标注等信息"); }

void add_sample_file(Command& c) {
    c.path({"-sf", "--sample-file"}, "样本文件，包含原始数据文件，特征文件，原始数据标注等信息");
}

void add_extra_file(Command& c) { c.path({"-ef", "--extra-file"}, "附加文件"); }

void add_quality_switch(Command& c) {
    c.choice({"-dqs", "--data_quality_switch"}, {"on", "off"}, "数据质检开关", "on");
}

void add_ds_name_and_id(Command& c) {
    c.text({"-n", "--ds-name"}, "数据集名称", "");
    c.text({"-id", "--ds-id"}, "数据集id", "");
}

void add_release_options(Command& c) {
    c.text({"-m", "--comment"}, "版本描述", std::nullopt, true);
    c.text({"-v", "--version"}, "版本号", "");
    add_ds_name_and_id(c);
}

void add_debug_and_pc(Command& root, bool test_mode) {
    root.flag({"--debug"}, "是否开启调试日志");
    if (test_mode) root.text({"--pc"}, "并行处理进程池中的进程数，默认等于逻辑核的百分之30");
}

void add_test_command(Command& root) {
    Command& test = root.add_subcommand("test", "测试参数,研发测试用", "test");
    // Built directly, since path() would set a help text: with help left absent the listing shows
    // the flag alone, while local_path still marks the value as a path.
    Option path;
    path.flags = {"--path"};
    path.dest = "path";
    path.local_path = true;
    test.add(std::move(path));
}

}  // namespace ds::cli
