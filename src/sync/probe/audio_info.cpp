/*
 * Picks a reader by the "format" already in attr and copies its result into the JSON fields. Float
 * WAV takes a path of its own with three extra fields; the other formats meet in AudioFields.
 */
#include "sync/probe/audio_info.h"

#include "sync/probe/ark_parse.h"
#include "sync/probe/audio_readers.h"
#include "sync/probe/wav_info.h"

namespace ds::sync {
namespace {

// Total seconds become milliseconds with the fraction kept: 1.2345 s gives 1234.5.
AudioFields read_ark_audio(const std::filesystem::path& file) {
    ArkInfo ark = parse_ark(file);
    AudioFields fields;
    // An archive without waveforms still answers: no rate, no channels, length 0.
    fields.duration = ark.waveform_entries == 0 ? util::Json(0) : util::Json(ark.total_seconds * 1000.0);
    fields.sample_rate = ark.sample_rate ? util::Json(*ark.sample_rate) : util::Json(nullptr);
    fields.channels = ark.channels ? util::Json(*ark.channels) : util::Json(nullptr);
    return fields;
}

}  // namespace

util::Json& get_audio_info(const std::filesystem::path& file, util::Json& attr) {
    const std::string format = attr.value("format", "");
    // Only IEEE-float WAV is handled here; any other WAV falls through to the general decoder, as
    // does a missing or unknown format.
    if (format == "wav" && is_ieee_float_wav(file)) {
        util::Json wav = get_wav_info(file);
        attr["duration"] = wav["duration"];
        attr["sampleRate"] = wav["sampleRate"];
        attr["channels"] = wav["channels"];
        attr["bitsPerSample"] = wav["bitsPerSample"];
        attr["audioFormat"] = wav["audioFormat"];
        attr["formatName"] = wav["formatName"];
        return attr;
    }
    // The readers fill this local first, so one that throws has not touched attr.
    AudioFields fields;
    if (format == "mp3") fields = read_mpeg_audio(file);
    else if (format == "ogg" || format == "opus") fields = read_ogg_audio(file);
    else if (format == "ark") fields = read_ark_audio(file);
    else if (format == "flac") fields = read_flac_audio(file);
    else fields = read_general_audio(file);
    attr["duration"] = fields.duration;
    attr["sampleRate"] = fields.sample_rate;
    attr["channels"] = fields.channels;
    return attr;
}

}  // namespace ds::sync
