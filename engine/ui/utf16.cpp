/*
 * Converts text between UTF-8 and UTF-16 without a failure result: input that can't be decoded
 * yields U+FFFD and the conversion goes on behind it. Both directions first rebuild a whole code
 * point and then encode it, and they share no state.
 */
#include "engine/ui/utf16.h"

namespace engine {

std::u16string Utf8ToUtf16(std::string_view s) {
    std::u16string out;
    // Enough for the whole result: one UTF-8 byte gives at most one UTF-16 unit, and four bytes
    // give two.
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp = 0xFFFD;
        // Stays 1 unless a sequence proves valid, so after a bad lead byte decoding resumes at the
        // very next byte. The cut-off pair E2 82 at the end therefore gives two U+FFFD.
        std::size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else {
            int extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
            if (extra > 0 && i + static_cast<std::size_t>(extra) < s.size()) {
                // Keeps the payload bits of the lead byte: 5, 4 or 3 bits for 1, 2 or 3
                // continuation bytes. E2 82 AC starts with 2, then becomes 0x82 and finally
                // 0x20AC.
                char32_t v = c & (0x3F >> extra);
                bool ok = true;
                for (int k = 1; k <= extra; ++k) {
                    unsigned char cc = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
                    if ((cc & 0xC0) != 0x80) {
                        ok = false;
                        break;
                    }
                    v = (v << 6) | (cc & 0x3F);
                }
                // Smallest value that needs this many continuation bytes. It refuses overlong
                // forms such as C0 80, which would otherwise decode to 0.
                static const char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
                if (ok && v >= kMin[extra] && v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF)) {
                    cp = v;
                    len = static_cast<std::size_t>(extra) + 1;
                }
            }
        }
        if (cp >= 0x10000) {
            // Splits the 20 remaining bits over two surrogates: U+1F600 leaves 0xF600, giving D83D
            // and DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // Reverses the split: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The second
            // unit is skipped because it has been used.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

}  // namespace engine
