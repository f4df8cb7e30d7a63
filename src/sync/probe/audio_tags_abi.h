#pragma once
// What ds and its TagLib module (taglib/module_entry.cpp) agree on. Only C types cross: the
// module runs on the shared C++ runtime that TagLib needs, ds on its own.
#ifdef __cplusplus
extern "C" {
#endif

enum DsAudioTagsContainer { DS_AUDIO_TAGS_MPEG = 1, DS_AUDIO_TAGS_FLAC = 2, DS_AUDIO_TAGS_OGG = 3 };

struct DsAudioTags {
    double duration;  // milliseconds
    int sample_rate;  // 0: the stream reports none
    int channels;
    char error[512];  // UTF-8, NUL-terminated, when the read failed
};

// 1 with the fields set, 0 with `error` set. The name carries the version of this layout, so
// a module left from another build is refused instead of misread.
typedef int (*DsAudioTagsRead)(int container, const char* path, struct DsAudioTags* out);
#define DS_AUDIO_TAGS_READ_SYMBOL "ds_audio_tags_read_v1"
#define DS_AUDIO_TAGS_MODULE_FILE "ds-audio-tags.so"

#ifdef __cplusplus
}
#endif
