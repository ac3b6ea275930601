// Turning file-system bytes into valid UTF-8 text for the records the page reads.
#pragma once

#include <string>
#include <string_view>

namespace pellora::json {

// Decodes bytes as UTF-8, replacing each maximal invalid subpart with U+FFFD
// (the Unicode Standard's recommended practice), so the result is always valid.
std::string to_text(std::string_view bytes);

// Appends the text form of bytes to out; the walk's hot path reuses one buffer.
void append_text(std::string& out, std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

}  // namespace pellora::json
