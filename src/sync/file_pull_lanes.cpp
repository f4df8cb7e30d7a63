/*
 * Runs whole recorded files through PulledFile on pool threads and hands their outcomes back in
 * submission order. Each job writes its messages into its own KeptOutput, so lanes share no
 * output. The queue of waiting results is touched only by the caller's side, through write, take
 * and the destructor.
 */
#include "sync/file_pull_lanes.h"

#include <algorithm>

namespace ds::sync {

bool RecordedFile::play(PulledFile& file) const {
    for (const auto& [binary, data] : frames) {
        if (binary) file.on_bytes(data);
        else if (data.starts_with("END_FILE")) return file.on_end();
        else file.on_unexpected(data);
    }
    // Without an end frame the file is not in place.
    return false;
}

// Files written on lanes are small: their redraws wait for what follows in any case.
void KeptOutput::show(const std::string& text, bool) {
    // Text after an error opens a new run: "a", "b", error, "c" is kept as "ab", error, "c".
    if (parts.empty() || parts.back().first) parts.emplace_back(false, std::string());
    parts.back().second += text;
}

void KeptOutput::error(const std::string& msg) { parts.emplace_back(true, msg); }

PullLanes::~PullLanes() {
    LaneOutcome ignored;
    while (take(true, ignored)) {}
}

void PullLanes::write(const PullFile& file, RecordedFile recorded) {
    // Kept outside the job as well, so take can still tell which file failed when the result
    // throws.
    std::size_t index = recorded.index;
    auto job = [&file, recorded = std::move(recorded)] {
        LaneOutcome outcome;
        outcome.index = recorded.index;
        try {
            PulledFile pulled(file, recorded.size, outcome.said);
            outcome.in_place = recorded.play(pulled);
        } catch (const std::exception& e) {
            outcome.said.error("写入文件失败：" + file.name + " " + e.what());
        }
        return outcome;
    };
    waiting_.push_back(Waiting{pool_.submit(std::move(job)), index, &file});
}

bool PullLanes::writes_to(const std::string& local) const {
    return std::any_of(waiting_.begin(), waiting_.end(), [&](const Waiting& w) { return w.file->local == local; });
}

bool PullLanes::take(bool wait, LaneOutcome& outcome) {
    // Only the oldest entry is tested; a later file already done stays queued behind it, which
    // keeps the order.
    if (waiting_.empty() || (!wait && !waiting_.front().result.ready())) return false;
    Waiting head = std::move(waiting_.front());
    waiting_.pop_front();
    try {
        outcome = head.result.get();
    } catch (const std::exception& e) {
        outcome = LaneOutcome{};
        outcome.index = head.index;
        outcome.said.error("写入文件失败：" + head.file->name + " " + e.what());
    }
    return true;
}

}  // namespace ds::sync
