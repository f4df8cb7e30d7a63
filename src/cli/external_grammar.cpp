/*
 * Assembles the command tree of one edition from the shared option helpers and its own additions.
 * Commands join the root in the order the help page shows them, each with a handler name stored as
 * plain text. Test mode adds --pc to the root options and one more command at the end.
 */
#include "cli/external_grammar.h"

#include "cli/common_options.h"

namespace ds::cli {
namespace {

void add_create(Command& root) {
    Command& c = root.add_subcommand("create", "创建数据集", "create");
    c.description = "创建云端数据集后，再创建本地数据集";
    c.text({"-n", "--name"}, "数据集名称后缀名(只允许数字，字母，下划线，中划线)", std::nullopt, true);
    c.text({"-zhn", "--zh-name"}, "数据集中文名称", "");
    add_dataset_file(c);
    add_sample_file(c);
    add_extra_file(c);
}

void add_change_commands(Command& root) {
    Command& add = root.add_subcommand("add", "添加数据集数据", "add");
    add.description = kChangeDescription;
    add_dataset_file(add);
    add_sample_file(add);
    add_extra_file(add);

    Command& update = root.add_subcommand("update", "更新数据集数据", "update");
    update.description = kChangeDescription;
    add_dataset_file(update);
    add_sample_file(update);

    Command& rm = root.add_subcommand("rm", "删除数据集数据", "rm");
    rm.description = kChangeDescription;
    add_dataset_file(rm);
    add_sample_file(rm);
    add_extra_file(rm);
}

}  // namespace

std::unique_ptr<Command> external_grammar(bool test_mode) {
    auto root = std::make_unique<Command>("ds");
    root->description = "KOVA客户端";
    // Covers the root's own page alone: add_subcommand() creates each child with raw_text false,
    // so their texts are still wrapped.
    root->raw_text = true;
    add_debug_and_pc(*root, test_mode);
    // add_subcommand() fills in an empty text when none is set, so this one stays.
    root->subcommands_help = "命令说明";
    add_create(*root);
    Command& clone = root->add_subcommand("clone", "克隆数据集", "clone");
    clone.description = "将云端数据集克隆到本地数据集";
    clone.text({"-cf", "--clone-file"}, "克隆文件(复制),默认不复制");
    // A positional is always required, and usage prints it as a bare "name" after the options.
    clone.positional("name", "数据集名英文称");
    add_change_commands(*root);
    root->add_subcommand("push", "版本推送", "push");
    add_release_options(root->add_subcommand("release", "申请版本发布", "release"));
    add_ds_name_and_id(root->add_subcommand("version", "版本列表", "version"));
    add_ds_name_and_id(root->add_subcommand("info", "数据集信息", "info"));
    root->add_subcommand("clear", "清空暂存区数据", "clear");
    if (test_mode) add_test_command(*root);
    return root;
}

}  // namespace ds::cli
