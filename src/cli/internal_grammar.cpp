/*
 * Assembles the command tree of the edition with the wider set of commands. Each helper adds one
 * command, or a group of related ones, to the root, and the call order fixes the order on the help
 * page. Handlers are given by name, and a nested command uses its full path, such as "batch
 * update". Options common to both editions come from the shared helpers, mixed with the ones
 * declared here. Test mode adds --pc and a last command.
 */
#include "cli/internal_grammar.h"

#include "cli/common_options.h"

namespace ds::cli {
namespace {

// Needs raw_text on the command that shows it; wrapping would run the example lines together and
// lose their alignment.
const char* const kSearchEpilog =
    "命令示例：\n"
    "ds search --raw-ann transcription.text:你好世界            # 精确匹配\n"
    "ds search --raw-ann transcription.text:你好*              # 前缀匹配,星号结尾\n"
    "ds search --raw-ann transcription.text:*你好世界*          # 模糊匹配,星号包裹 \n"
    "ds search --raw-ann transcription.text:/.*你好.{2}/       # 正则匹配,斜线包裹\n"
    "\n"
    "# 同时还支持通过列表文件检索（列表文件内容为一行行关键句），符号规则和上面命令一致 \n"
    "ds search --raw-ann transcription.text::列表文件路径    # 精确\n"
    "ds search --raw-ann transcription.text::列表文件路径*   # 前缀\n"
    "ds search --raw-ann transcription.text::*列表文件路径*  # 模糊\n"
    "ds search --raw-ann transcription.text::/列表文件路径/  # 正则\n";

void add_create(Command& root) {
    Command& c = root.add_subcommand("create", "创建数据集", "create");
    c.description = "创建云端数据集后，再创建本地数据集";
    // Adjacent string literals are joined by the language, so the help is one text without a break
    // inside the example name.
    c.text({"-n", "--name"},
           "数据集名称后缀名(只允许数字，字母，下划线，中划线)。会自动加上[组织_数据集类型]前缀。例：norvane_phy_"
           "数据集后缀名",
           std::nullopt, true);
    // Being required, it appears in usage without brackets, as "-t {logic,phy}".
    c.choice({"-t", "--type"}, {"logic", "phy"}, "数据集类型", std::nullopt, true);
    c.text({"--task"}, "任务类型（逻辑数据集专用）");
    c.choice({"--env"}, {"dev", "prod"}, "研发版本/生产版本（逻辑数据集专用）");
    c.text({"--owner"}, "拥有者", "");
    // The long flag decides the attribute name, so the value is stored as "ignore"; the
    // single-dash spelling is a second flag of the same option.
    c.flag({"-ignore", "--ignore"}, "跳过冲突sample_id");
    c.flag({"-test", "--test"}, "创建测试数据集");
    c.choice({"-g", "--group"}, {"g001", "test1", "test2", "test3", "test4", "test5", "test6", "notebook_r"},
             "支持用户以非默认组的身份上传数据集");
    // The shared options come after the command's own, and the help page keeps that order.
    add_dataset_file(c);
    add_sample_file(c);
    add_extra_file(c);
    add_quality_switch(c);
}

void add_clone(Command& root) {
    Command& c = root.add_subcommand("clone", "克隆数据集", "clone");
    c.description = "将云端数据集克隆到本地数据集";
    c.text({"-cf", "--clone-file"}, "克隆文件(复制),默认不复制");
    c.text({"-v", "--version"}, "数据集版本号，默认最新版本");
    c.flag({"-hd", "--hard-download"}, "是否下载");
    c.flag({"--change-file-path"}, "变更硬克隆后的数据集sample_files的目录为执行目录");
    // Declared last here, but usage puts positionals behind all options wherever they are
    // declared.
    c.positional("name", "数据集名称");
}

void add_change_commands(Command& root) {
    Command& add = root.add_subcommand("add", "添加数据集数据", "add");
    add.description = kChangeDescription;
    add_dataset_file(add);
    add_sample_file(add);
    add_extra_file(add);
    // Takes several values and marks them as local paths; handlers can read them with
    // ParsedArgs::list("paths").
    add.path_list({"-p", "--paths"}, "逻辑数据集的文件");
    add.text({"-td", "--target-dir"}, "逻辑数据集文件存储的目标文件夹", "");
    // A default should be one of the choices, as here, since choice() stores both without
    // comparing them.
    add.choice({"-pm", "--parse-mode"}, {"scp", "jsonl"}, "逻辑数据集的解析模式", "scp");
    add_quality_switch(add);

    Command& update = root.add_subcommand("update", "更新数据集数据", "update");
    update.description = kChangeDescription;
    add_dataset_file(update);
    add_sample_file(update);
    add_quality_switch(update);

    Command& rm = root.add_subcommand("rm", "删除数据集数据", "rm");
    rm.description = kChangeDescription;
    add_dataset_file(rm);
    add_sample_file(rm);
    add_extra_file(rm);
}

void add_batch(Command& root) {
    // The empty handler name means batch itself has nothing to run; the work belongs to its two
    // sub-commands.
    Command& batch = root.add_subcommand("batch", "批量操作", "");
    batch.subcommands_help = "";
    Command& update = batch.add_subcommand("update", "批量跨数据集更新样本标注", "batch update");
    // path() has no parameter for required, so text() is used and the path mark is set on the
    // returned option.
    update.text({"-sf", "--sample-file"}, "样本文件", std::nullopt, true).local_path = true;
    update.text({"-m", "--comment"}, "更新描述", std::nullopt, true);
    Command& release = batch.add_subcommand("release", "批量发布", "batch release");
    release.text({"-id", "--record-id"}, "批量更新记录id", std::nullopt, true);
    release.text({"-m", "--comment"}, "版本描述", std::nullopt, true);
}

void add_search(Command& root) {
    Command& s = root.add_subcommand("search", "简单条件检索", "search");
    // Also stops the option help texts of this command from being wrapped, not just the epilog.
    s.raw_text = true;
    s.epilog = kSearchEpilog;
    s.list({"--ds-attr"}, "集合属性");
    // The first long flag names the attribute, so the value is found under "ds_ann". Swapping the
    // two flags would rename it to "ds_annotation" and break handlers that read the old name.
    s.list({"--ds-ann", "--ds-annotation"}, "集合标注");
    s.list({"--raw-attr", "--raw-data-attr"}, "原始数据属性");
    s.list({"--raw-ann", "--raw-data-annotation"}, "原始数据标注");
    s.list({"--raw-feat", "--raw-data-feat"}, "特征条件");
    s.path({"--by-sample-id"}, "通过样本id集合文件检索");
    s.path({"--save-index"}, "保存成索引文件");
    s.path({"--save-sample-id"}, "保存样本id为集合文件");
    s.path({"--save-sample"}, "保存样本为集合文件");
    s.text({"-p", "--pagination"}, "分页.格式：<每页大小>,<第几页>", "1,10");
}

}  // namespace

std::unique_ptr<Command> internal_grammar(bool test_mode) {
    auto root = std::make_unique<Command>("ds");
    // Called before --target-idc is added, so --debug and, in test mode, --pc are listed ahead of
    // it.
    add_debug_and_pc(*root, test_mode);
    root->choice({"--target-idc"}, {"d6", "d4", "st"}, "目标中心，默认上传至本中心.");
    // This text appears as the help of the {create,clone,...} entry in the positional section.
    root->subcommands_help = "说明";
    add_create(*root);
    add_clone(*root);
    add_change_commands(*root);
    add_batch(*root);
    root->add_subcommand("push", "版本推送", "push");
    // add_subcommand() returns the new command, so the shared helper can fill it without a local
    // variable.
    add_release_options(root->add_subcommand("release", "申请版本发布", "release"));
    add_ds_name_and_id(root->add_subcommand("version", "版本列表", "version"));
    Command& annotate = root->add_subcommand("annotate", "创建众标任务", "annotate");
    // Sets local_path at once on the returned reference, before the next text() call can move the
    // stored options.
    annotate.text({"-f", "--file"}, "众标文件", "", true).local_path = true;
    annotate.text({"-c", "--comment"}, "众标任务描述", "", true);
    add_ds_name_and_id(root->add_subcommand("info", "数据集路径", "info"));
    root->add_subcommand("clear", "清空暂存区数据", "clear");
    add_search(*root);
    // Added last, so the command closes the list in test mode and is absent from both help and
    // lookup otherwise.
    if (test_mode) add_test_command(*root);
    return root;
}

}  // namespace ds::cli
