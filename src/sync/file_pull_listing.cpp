/*
 * Checks one page of the listing, already parsed as JSON, and turns it into ListedFile records.
 * The form of the page as a whole is settled first, then each entry's values go through byte_count
 * and is_md5. The first bad entry throws DsError and the files collected so far are dropped, so a
 * caller gets the whole page or nothing.
 */
#include "sync/file_pull_listing.h"

#include <cctype>
#include <limits>

#include "core/ds_error.h"

namespace ds::sync {
namespace {

constexpr std::size_t kShown = 200;

std::string shown(const util::Json& value) {
    std::string text = util::dump_json(value);
    return text.size() > kShown ? text.substr(0, kShown) + "..." : text;
}

// The unsigned case goes first because a value above the signed maximum, such as
// 9223372036854775808, must be refused before it is read as signed. Negative numbers, fractions
// and text give none as well.
std::optional<long long> byte_count(const util::Json& value) {
    if (value.is_number_unsigned())
        return value.get<unsigned long long>() <= static_cast<unsigned long long>(std::numeric_limits<long long>::max())
                   ? std::optional<long long>(value.get<long long>())
                   : std::nullopt;
    if (value.is_number_integer() && value.get<long long>() >= 0) return value.get<long long>();
    return std::nullopt;
}

bool is_md5(const util::Json& value) {
    if (!value.is_string()) return false;
    const auto& text = value.get_ref<const std::string&>();
    return text.size() == 32 && text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

}  // namespace

std::vector<ListedFile> parse_listing_page(const util::Json& page, long long page_no) {
    std::string where = "文件列表格式错误(第" + std::to_string(page_no) + "页)：";
    bool empty_text = page.is_string() && page.get_ref<const std::string&>().empty();
    if (page.is_null() || empty_text || ((page.is_object() || page.is_array()) && page.empty())) return {};
    if (!page.is_object()) throw DsError(where + "应为文件路径到文件大小的映射，收到" + shown(page));
    std::vector<ListedFile> files;
    for (auto it = page.begin(); it != page.end(); ++it) {
        ListedFile file{it.key(), 0, std::nullopt};
        const util::Json& value = *it;
        // Stays unset both for an object without a size and for an invalid one, so the single
        // check after the branches catches either.
        std::optional<long long> size;
        if (value.is_object()) {
            if (value.contains("size")) size = byte_count(value["size"]);
            if (value.contains("md5") && !value["md5"].is_null()) {
                if (!is_md5(value["md5"]))
                    throw DsError(where + "文件 " + file.name + " 的md5无效：" + shown(value["md5"]));
                file.md5 = value["md5"].get<std::string>();
                // The digest is later compared as exact text, so its letters are brought to one
                // case here.
                for (auto& c : *file.md5) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
        } else {
            size = byte_count(value);
        }
        if (!size) throw DsError(where + "文件 " + file.name + " 的大小不是非负整数：" + shown(value));
        file.size = *size;
        files.push_back(std::move(file));
    }
    return files;
}

}  // namespace ds::sync
