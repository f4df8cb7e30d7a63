/*
 * Parses the "page,size" text of a display search and refuses what cannot be shown. get_pagination
 * splits at the comma, has is_positive_integer check both halves before converting them, then
 * holds the page's start against PAGE_DATA_MAX_SIZE.
 */
#include "search/search_paging.h"

#include "core/ds_error.h"
#include "core/site_config.h"
#include "util/text_split.h"

namespace ds::search {

bool is_positive_integer(const std::string& s) {
    if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos) return false;
    return s.find_first_not_of('0') != std::string::npos;
}

std::pair<long long, long long> get_pagination(const std::string& pagination) {
    std::vector<std::string> pieces = util::split_on(pagination, ',');
    if (pieces.size() != 2) throw DsError("分页参数[" + pagination + "]格式错误,例：1,20");
    if (!is_positive_integer(pieces[0]) || !is_positive_integer(pieces[1]))
        throw DsError("分页参数[" + pagination + "]格式错误,必须都是正整数");
    // Numbers too long for the counters are beyond any page that can be shown anyway.
    auto number = [](const std::string& digits) {
        // Leading zeros do not count towards the length, so "0020" gives 20. At most 15
        // significant digits reach stoll, which therefore cannot overflow.
        auto first = digits.find_first_not_of('0');
        return digits.size() - first > 15 ? 1000000000000000LL : std::stoll(digits);
    };
    long long page = number(pieces[0]);
    long long size = number(pieces[1]);
    // Division comes first because both numbers may be 10^15, whose product overflows a long long;
    // size is at least 1 here.
    if ((page - 1) > SiteConfig::PAGE_DATA_MAX_SIZE / size)
        throw DsError("命令行最多只能查看前" + std::to_string(SiteConfig::PAGE_DATA_MAX_SIZE) + "条数据");
    if ((page - 1) * size > SiteConfig::PAGE_DATA_MAX_SIZE)
        throw DsError("命令行最多只能查看前" + std::to_string(SiteConfig::PAGE_DATA_MAX_SIZE) + "条数据");
    return {page, size};
}

}  // namespace ds::search
