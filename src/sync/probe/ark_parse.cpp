#include "sync/probe/ark_parse.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "core/ds_error.h"
#include "sync/probe/riff_reader.h"

namespace ds::sync {
namespace {

[[noreturn]] void damaged(const std::string& why) { throw DsError("无效的 ark 文件: " + why); }

class ArkStream {
public:
    explicit ArkStream(const std::filesystem::path& path) : in_(path, std::ios::binary) {
        if (!in_) {
            int err = errno;
            throw DsError("[Errno " + std::to_string(err) + "] " + std::strerror(err) + ": '" + path.string() + "'");
        }
    }

    bool at_end() { return in_.peek() == std::char_traits<char>::eof(); }
    int peek() { return in_.peek(); }
    std::streamoff tell() { return in_.tellg(); }

    std::string read(size_t n) {
        std::string bytes(n, '\0');
        in_.read(bytes.data(), static_cast<std::streamsize>(n));
        if (static_cast<size_t>(in_.gcount()) != n) damaged("条目被截断");
        return bytes;
    }

    void skip(uint64_t n) {
        if (n == 0) return;
        // Seek, then prove the skipped bytes exist by reading the last one.
        in_.seekg(static_cast<std::streamoff>(n - 1), std::ios::cur);
        if (!in_ || in_.get() == std::char_traits<char>::eof()) damaged("条目被截断");
    }

    void seek(std::streamoff at) {
        in_.clear();
        in_.seekg(at);
    }

    // Characters up to the next blank (the blank is consumed).
    std::string token() {
        std::string text;
        for (int c = in_.get(); c != ' '; c = in_.get()) {
            if (c == std::char_traits<char>::eof()) damaged("条目被截断");
            text.push_back(static_cast<char>(c));
        }
        return text;
    }

    // A Kaldi binary integer: one size byte (4) and a little-endian int32.
    int32_t int32() {
        std::string b = read(5);
        if (b[0] != 4) damaged("整数长度错误");
        return static_cast<int32_t>(le32(b, 1));
    }

private:
    std::ifstream in_;
};

uint64_t checked_count(int64_t a, int64_t b, int64_t element) {
    if (a < 0 || b < 0) damaged("维度为负");
    // Both factors fit in 31 bits; a product past 2^62 bytes cannot be a real entry.
    const unsigned __int128 bytes = static_cast<unsigned __int128>(a) * static_cast<uint64_t>(b) * element;
    if (bytes > (static_cast<unsigned __int128>(1) << 62)) damaged("维度过大");
    return static_cast<uint64_t>(bytes);
}

// After "\0B": reads past one binary matrix or vector.
void skip_binary_object(ArkStream& in) {
    if (in.peek() == 4) {  // integer vector: length, then a sized int32 per element
        in.skip(checked_count(in.int32(), 1, 5));
        return;
    }
    const std::string kind = in.token();
    if (kind == "FM" || kind == "DM") {
        int32_t rows = in.int32();
        int32_t cols = in.int32();
        in.skip(checked_count(rows, cols, kind == "FM" ? 4 : 8));
    } else if (kind == "FV" || kind == "DV") {
        in.skip(checked_count(in.int32(), 1, kind == "FV" ? 4 : 8));
    } else if (kind == "CM" || kind == "CM2" || kind == "CM3") {
        std::string header = in.read(16);  // min, range, rows, cols
        int64_t rows = static_cast<int32_t>(le32(header, 8));
        int64_t cols = static_cast<int32_t>(le32(header, 12));
        if (kind == "CM") in.skip(checked_count(cols, 8, 1) + checked_count(rows, cols, 1));
        else in.skip(checked_count(rows, cols, kind == "CM2" ? 2 : 1));
    } else {
        damaged("未知的条目类型 " + kind);
    }
}

// A text matrix "[ ... ]": read past the closing bracket.
void skip_text_object(ArkStream& in) {
    while (!in.at_end()) {
        if (in.read(1)[0] == ']') return;
    }
    damaged("文本矩阵未结束");
}

struct WaveEntry {
    int64_t sample_rate = 0;
    int channels = 0;
    uint64_t frames = 0;
};

// At "RIFF": measures one embedded WAV file from its chunks and reads past it.
WaveEntry read_wave_entry(ArkStream& in) {
    const std::streamoff start = in.tell();
    std::string riff = in.read(12);
    if (riff.compare(0, 4, "RIFF") != 0 || riff.compare(8, 4, "WAVE") != 0) damaged("波形条目不是 WAVE");
    const std::streamoff end = start + 8 + static_cast<std::streamoff>(le32(riff, 4));

    std::string fmt;
    std::optional<uint64_t> data_size;
    while (in.tell() + 8 <= end && (fmt.empty() || !data_size)) {
        std::string header = in.read(8);
        const uint32_t size = le32(header, 4);
        const std::streamoff body_end = in.tell() + size;
        if (header.compare(0, 4, "fmt ") == 0) {
            if (size < 16) damaged("波形条目格式块过短");
            fmt = in.read(16);
        } else if (header.compare(0, 4, "data") == 0) {
            // A data size beyond the entry counts only what the entry holds.
            data_size = static_cast<uint64_t>(std::min(body_end, end) - in.tell());
        }
        in.seek(body_end);
    }
    if (fmt.empty() || !data_size) damaged("波形条目缺少 fmt 或 data 块");
    in.seek(start);
    in.skip(static_cast<uint64_t>(end - start));

    WaveEntry entry;
    entry.channels = le16(fmt, 2);
    entry.sample_rate = le32(fmt, 4);
    const uint32_t block_align = le16(fmt, 12);
    if (entry.channels == 0 || entry.sample_rate == 0 || block_align == 0) damaged("波形条目格式无效");
    entry.frames = *data_size / block_align;
    return entry;
}

}  // namespace

ArkInfo parse_ark(const std::filesystem::path& ark_path) {
    ArkStream in(ark_path);
    ArkInfo info;
    for (;;) {
        while (!in.at_end() && std::isspace(in.peek())) in.read(1);
        if (in.at_end()) break;
        in.token();  // the entry's key
        if (in.peek() == 'R') {
            WaveEntry wave = read_wave_entry(in);
            if (info.waveform_entries++ == 0) {
                info.sample_rate = wave.sample_rate;
                info.channels = wave.channels;
            }
            info.total_seconds += static_cast<double>(wave.frames) / static_cast<double>(wave.sample_rate);
        } else if (in.peek() == '\0') {
            if (in.read(2)[1] != 'B') damaged("未知的二进制标记");
            skip_binary_object(in);
        } else {
            skip_text_object(in);
        }
    }
    return info;
}

}  // namespace ds::sync
