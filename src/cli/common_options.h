#pragma once
// Options that several commands of both editions share, with their help texts.
#include "cli/grammar.h"

namespace ds::cli {

// Description shared by add, update and rm.
inline constexpr const char* kChangeDescription = "通过json文件操作数据集原始数据，标注，特征";

void add_dataset_file(Command& c);
void add_sample_file(Command& c);
void add_extra_file(Command& c);
void add_quality_switch(Command& c);
void add_ds_name_and_id(Command& c);  // -n/--ds-name, -id/--ds-id
void add_release_options(Command& c);
void add_debug_and_pc(Command& root, bool test_mode);
void add_test_command(Command& root);

}  // namespace ds::cli
