#pragma once
// Text for man(7) pages: escapes that keep any input text literal.
#include <string>

namespace ds::docgen {

// Text safe inside a roff paragraph: backslashes and dashes escaped, a line that would
// start a request guarded, and break points after wide characters.
std::string roff_text(const std::string& text);

// A flag or other literal word in bold ("\fB\-\-name\fR").
std::string roff_bold(const std::string& word);
// An argument name in italics.
std::string roff_italic(const std::string& word);

}  // namespace ds::docgen
