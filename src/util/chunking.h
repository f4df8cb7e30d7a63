#pragma once
// Cutting lists into batches and parts, and appending records as JSON lines.
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "util/json_writer.h"

namespace ds::util {

// Consecutive slices of batch_size elements, the last one shorter; none for an empty list.
template <typename T>
std::vector<std::vector<T>> get_arr_split(const std::vector<T>& arr, size_t batch_size) {
    if (batch_size == 0) throw std::invalid_argument("batch size must be positive");
    std::vector<std::vector<T>> out;
    for (size_t i = 0; i < arr.size(); i += batch_size) {
        auto end = arr.begin() + static_cast<std::ptrdiff_t>(std::min(arr.size(), i + batch_size));
        out.emplace_back(arr.begin() + static_cast<std::ptrdiff_t>(i), end);
    }
    return out;
}

// The same cut made lazily over any input range (read once): on_chunk receives each
// slice as it fills up.
template <typename Range, typename OnChunk>
void partitions_iter(Range&& data, size_t chunk_size, OnChunk&& on_chunk) {
    if (chunk_size == 0) throw std::invalid_argument("chunk size must be positive");
    using Value = std::decay_t<decltype(*std::begin(data))>;
    std::vector<Value> chunk;
    for (auto&& item : data) {
        chunk.push_back(item);
        if (chunk.size() == chunk_size) {
            on_chunk(std::move(chunk));
            chunk = {};
        }
    }
    if (!chunk.empty()) on_chunk(std::move(chunk));
}

// Number of parts of at most 1,000 elements: count / 1000 rounded up.
inline size_t get_partition_size(size_t count) { return (count + 999) / 1000; }

// Deals the elements out round-robin over partition_count parts; parts are created as
// first needed, so there are never more parts than elements.
template <typename T>
std::vector<std::vector<T>> partitions(const std::vector<T>& arr, size_t partition_count) {
    if (partition_count == 0) throw std::invalid_argument("partition count must be positive");
    std::vector<std::vector<T>> out;
    for (size_t i = 0; i < arr.size(); ++i) {
        size_t part = i % partition_count;
        if (part == out.size()) out.emplace_back();
        out[part].push_back(arr[i]);
    }
    return out;
}

// With clear set, deletes the file first; then appends each element as one JSON line.
void write_to_file(const std::vector<Json>& arr, const std::string& path, bool clear);

}  // namespace ds::util
