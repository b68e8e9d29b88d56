#pragma once
// UTF-8 <-> UTF-16 for interface texts: labels and the text generator count UTF-16 code units.
// Invalid UTF-8 sequences become U+FFFD; unpaired surrogates become U+FFFD in UTF-8.

#include <string>
#include <string_view>

namespace engine {

std::u16string Utf8ToUtf16(std::string_view s);
std::string Utf16ToUtf8(std::u16string_view s);

}  // namespace engine
