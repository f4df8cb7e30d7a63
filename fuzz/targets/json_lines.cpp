// The JSON-lines readers of staging and push over an arbitrary file, and to_json over
// every line: each either returns or fails the way its callers expect.
#include "core/ds_error.h"
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/scratch_dir.h"
#include "staging/file_utils.h"
#include "staging/sample_pipeline_lines.h"
#include "sync/json_records.h"

namespace ds::fuzz {

int fuzz_json_lines(const uint8_t* data, size_t size) {
    const std::string path = write_scratch_file("lines.jsonl", data, size);

    // Both line splitters read LF, CR and CR LF as line ends: they must agree.
    const size_t lines = staging::read_lines(path, false).size();
    expect(static_cast<long long>(lines) == staging::count_text_lines(path), "line counts differ");
    for (const auto& line : staging::read_lines(path)) {
        try {
            expect(staging::to_json(line).is_object(), "to_json returned a non-object");
        } catch (const DsError&) {}
    }

    try {
        expect(staging::read_file(path).size() == lines, "read_file skipped a line");
    } catch (const DsError&) {}
    // The client's own change files: a damaged one fails with the parser's error, a cut
    // last line with the user error that says so.
    try {
        staging::read_json_lines(path);
    } catch (const util::Json::exception&) {
    } catch (const DsError&) {}
    try {
        sync::read_json_records(path);
    } catch (const util::Json::exception&) {
    } catch (const DsError&) {}
    return 0;
}

}  // namespace ds::fuzz
