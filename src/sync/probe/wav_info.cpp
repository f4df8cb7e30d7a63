/*
 * Reads WAV headers through RiffReader without decoding samples. One function only tests the
 * format code; the other collects the format fields, then walks the chunks again for the data size
 * and derives the duration from it.
 */
#include "sync/probe/wav_info.h"

#include "core/ds_error.h"
#include "sync/probe/riff_reader.h"

namespace ds::sync {

// A file without the RIFF and WAVE marks, or without a format chunk, gives false; one that cannot
// be opened, or has a cut-off header, raises.
bool is_ieee_float_wav(const std::filesystem::path& file_path) {
    RiffReader reader(file_path);
    std::string head = reader.head();
    if (head.size() < 12 || head.compare(0, 4, "RIFF") != 0 || head.compare(8, 4, "WAVE") != 0) return false;
    while (auto chunk = reader.next_chunk()) {
        if (chunk->id != "fmt ") continue;
        RiffChunk code_field = *chunk;  // the code is read even when the size field says less
        // Only the copy is changed; read_body still stops at the end of the file.
        code_field.size = 2;
        std::string body = reader.read_body(code_field);
        if (body.size() < 2) throw DsError("WAV 格式块不完整");
        return le16(body, 0) == 3;
    }
    return false;
}

std::string wav_format_name(int code) {
    switch (code) {
        case 1: return "PCM";
        case 3: return "IEEE Float";
        case 6: return "A-law";
        case 7: return "\xCE\xBC-law";
        default: return "格式" + std::to_string(code);
    }
}

util::Json get_wav_info(const std::filesystem::path& file_path) {
    RiffReader reader(file_path);
    std::string head = reader.head();
    if (head.size() < 4 || head.compare(0, 4, "RIFF") != 0) throw DsError("不是有效的 WAV 文件");
    if (head.size() < 12 || head.compare(8, 4, "WAVE") != 0) throw DsError("不是 WAVE 格式");

    std::string fmt;
    while (auto chunk = reader.next_chunk()) {
        if (chunk->id != "fmt ") continue;
        std::string body = reader.read_body(*chunk);
        // A format chunk under 16 bytes lacks the fields read below, so the search goes on to a
        // later one.
        if (body.size() >= 16) {
            fmt = std::move(body);
            break;
        }
    }
    if (fmt.empty()) throw DsError("未找到有效的音频数据");

    const int audio_format = le16(fmt, 0);
    const int channels = le16(fmt, 2);
    const uint32_t sample_rate = le32(fmt, 4);
    const uint32_t byte_rate = le32(fmt, 8);
    // The two bytes at offset 12, between byte rate and bit depth, are not used.
    const int bits_per_sample = le16(fmt, 14);

    std::optional<uint32_t> data_size;
    // The walk restarts from the first chunk, since the data chunk may stand before the format
    // chunk.
    reader.rewind_chunks();
    while (auto chunk = reader.next_chunk()) {
        if (chunk->id == "data") {
            data_size = chunk->size;
            break;
        }
    }

    util::Json duration = 0;
    // Uses the size the header declares: 705600 bytes at 352800 bytes per second give 2000 ms.
    if (data_size && byte_rate != 0) duration = static_cast<double>(*data_size) / byte_rate * 1000.0;

    util::Json info = util::Json::object();
    info["channels"] = channels;
    info["sampleRate"] = sample_rate;
    info["duration"] = duration;
    info["bitsPerSample"] = bits_per_sample;
    info["audioFormat"] = audio_format;
    info["formatName"] = wav_format_name(audio_format);
    return info;
}

}  // namespace ds::sync
