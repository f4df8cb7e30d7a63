/*
 * Both forms take 16 bytes from libuuid; one lets the library write the dashed text, the other
 * spells each byte high half first.
 */
#include "util/uuid.h"

#include <uuid/uuid.h>

namespace ds::util {

std::string uuid4_text() {
    uuid_t id;
    uuid_generate_random(id);
    // Room for 36 characters and the terminating zero.
    char text[37];
    uuid_unparse_lower(id, text);
    return text;
}

std::string uuid1_hex() {
    uuid_t id;
    uuid_generate_time(id);
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(32);
    for (unsigned char byte : id) {
        out += digits[byte >> 4];
        out += digits[byte & 0xF];
    }
    return out;
}

}  // namespace ds::util
