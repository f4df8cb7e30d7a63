#pragma once
// Steps the change commands share: dataset-annotation and extra-data lines, the
// data-quality switch, the sample file run through the pipeline.
#include <string>

#include "cli/parsed_args.h"
#include "core/operate_type.h"
#include "staging/schema_catalogue.h"
#include "util/json_writer.h"
#include "workspace/staging_journal.h"
#include "workspace/workspace.h"

namespace ds::staging {

// The schema catalogue for checking the workspace's files; its messages name the
// workspace's data type.
SchemaCatalogue workspace_catalogue(const workspace::Workspace& ws);

// Writes the switch file when the command has the option.
void write_switch_if_given(const cli::ParsedArgs& args, const workspace::Workspace& ws);

// Appends {event, params: {annotations}} to the dataset-annotation change file.
void stage_dataset_annotation(workspace::StagingJournal& journal, const std::string& event,
                              const util::Json& annotation);

// Reads and validates an extra file and appends one record per line; with
// require_files every path must be an existing regular file (checked line by line,
// so the lines before a missing file stay staged).
void stage_extra_file(const workspace::Workspace& ws, workspace::StagingJournal& journal, const std::string& extra_file,
                      const std::string& event, bool require_files);

// Runs the sample file through the pipeline for the operation.
void stage_sample_file(const workspace::Workspace& ws, workspace::StagingJournal& journal, const util::Json& ds,
                       const std::string& sample_file, OperateType op, bool ignore_conflicts);

// The closing hint of the change commands.
void print_push_hint();

}  // namespace ds::staging
