#pragma once
// Line-by-line reading of a list file and a copy that takes its place only when whole.
#include <memory>
#include <string>

#include "util/atomic_file.h"
#include "workspace/staging_journal.h"

namespace ds::staging {

// A rewritten list written beside its final name; commit() puts it in place through the
// staging journal. Destroyed without commit, it leaves an earlier copy as it was.
class ListCopy {
public:
    ListCopy(workspace::StagingJournal& journal, const std::string& path);

    void write(const std::string& text) { writer_->write(text); }
    void commit() { journal_.install(*writer_); }

private:
    workspace::StagingJournal& journal_;
    std::unique_ptr<util::AtomicFileWriter> writer_;
};

}  // namespace ds::staging
