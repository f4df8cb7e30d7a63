#pragma once
// Paragraph wrapping that counts characters (code points), not display columns.
#include <string>
#include <string_view>
#include <vector>

namespace ds::util {

// Lines of at most `width` characters: tabs expanded to stops of 8, every ASCII white
// space turned into a blank, lines broken at runs of blanks (dropped at the breaks) and
// words longer than a line cut. Empty or blank text gives no lines.
std::vector<std::string> wrap_text(std::string_view text, size_t width);

}  // namespace ds::util
