/*
 * Turns a libuuid time-based id into text, high four bits first, so byte 0x3f becomes "3f".
 */
#include "sync/request_id.h"

#include <uuid/uuid.h>

namespace ds::sync {

std::string time_uuid_hex() {
    uuid_t id;
    uuid_generate_time(id);
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char byte : id) {
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

}  // namespace ds::sync
