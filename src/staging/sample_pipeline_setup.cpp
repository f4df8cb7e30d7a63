/*
 * Builds the pipeline context for one workspace by binding its staging directory, rule checks and
 * platform calls into one record of callbacks. The entry schema is looked up first, so a dataset
 * record that matches no schema throws before any context exists. The callbacks own what they use
 * through shared pointers or copies, so the context can outlive this function's locals. Schemas
 * follow the dataset record passed in, while quality checks use the record stored in the
 * workspace.
 */
#include "staging/sample_pipeline_setup.h"

#include <memory>

#include "core/site_config.h"
#include "service/api.h"
#include "service/environment.h"
#include "staging/quality_check.h"
#include "staging/quality_format.h"
#include "staging/schema_catalogue.h"
#include "staging/schema_check.h"
#include "util/file_walk.h"
#include "workspace/cache_paths.h"

namespace ds::staging {

PipelineContext workspace_pipeline_context(const workspace::Workspace& ws, const util::Json& ds) {
    // One catalogue for the run; it is safe to share between the pool's threads.
    auto catalogue = std::make_shared<SchemaCatalogue>(service::api::get_validate_jsons(),
                                                       [data_type = ws.data_type()] { return data_type; });
    // Must come before the file type, which is read from this schema's title and not from the
    // dataset record.
    std::shared_ptr<const CatalogueSchema> entry_schema = schema::get_scheme_json_by_dataset(*catalogue, ds);
    const std::string file_type = schema::get_file_type_by_schema(entry_schema->json);

    PipelineContext ctx;
    ctx.staging_dir = ws.staging_dir;
    ctx.last_version = util::base_name(ws.staging_dir);
    ctx.ds_info = ds;
    ctx.ds_file_type = file_type;
    ctx.pc = site_config().PC;
    ctx.report_dir = ws.report_dir;

    // Capturing the shared pointer by value keeps the catalogue alive as long as any copy of the
    // callback. For text datasets this check also relaxes the catalogue's sample schema, hence the
    // non-const catalogue.
    ctx.rules.check_line = [catalogue, file_type](const util::Json& sample) {
        schema::check_sample_file(*catalogue, sample, file_type);
    };
    ctx.rules.check_entry = [entry_schema](const util::Json& entry) { schema::check_annotation(*entry_schema, entry); };
    auto quality = std::make_shared<QualityContext>(
        QualityContext{ws.record, workspace::get_current_local_data_quality_switch_path(ws.root)});
    ctx.rules.data_quality = [quality](const std::set<std::string>& seen, const std::string& local,
                                       const util::Json& attribute, const util::Json* annotation) {
        return validate_data_quality(seen, local, attribute, annotation, *quality);
    };
    ctx.rules.file_format = check_file_format;

    ctx.platform.worker_setup = service::set_env_by_idc;
    ctx.platform.register_sample_id = service::api::register_sample_id;
    ctx.platform.check_sample_id_exist = service::api::check_sample_id_exist;
    ctx.platform.check_raw_data_exists = service::api::check_raw_data_exists2;
    // An unset variable reads as an empty string, so a caller cannot tell it from one set to
    // empty.
    ctx.platform.setting = [](const std::string& name) { return service::getenv(name).value_or(""); };
    return ctx;
}

}  // namespace ds::staging
