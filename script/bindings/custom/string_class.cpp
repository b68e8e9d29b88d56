/*
 * Implements a string class for scripts on top of UTF-16 code units. Most instance methods turn
 * their UTF-8 arguments into UTF-16, search or cut the stored units and convert the result back to
 * UTF-8; edits are made on a copy, so the stored text stays as constructed. Index and length
 * arguments are checked before use, and a bad one leaves as a host error carrying the name of an
 * exception type. The static builders Format, Concat and Join work on UTF-8 bytes directly, and
 * the two interning functions share one pool that lives for the whole run.
 */
#include "script/bindings/custom/string_class.h"

#include <algorithm>
#include <set>

#include "engine/lua/errors.h"
#include "engine/ui/utf16.h"

namespace QM::Lua {
namespace {
using engine::Utf16ToUtf8;
using engine::Utf8ToUtf16;

// Marked noreturn because callers use it as a guard: the code after a failed check relies on never
// being reached.
[[noreturn]] void OutOfRange(const char* param) {
    throw engine::lua::HostError(std::string("Specified argument was out of the range of valid values.\nParameter name: ") +
                                     param,
                                 "ArgumentOutOfRangeException");
}
// Tests one code unit at a time, which is enough because every character listed here fits in a
// single unit. The range from tab to carriage return covers 9 to 13.
bool IsSpace(char16_t c) {
    return c == u' ' || (c >= u'\t' && c <= u'\r') || c == 0x85 || c == 0xA0 || c == 0x3000 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x1680 || c == 0x202F ||
           c == 0x205F;
}
std::string Out(std::u16string_view s) {
    return Utf16ToUtf8(s);
}
// A text of `units` code units made for a script, refused when the host cannot hold it.
void NeedText(std::size_t units) {
    engine::lua::CheckScriptAllocation(units, sizeof(char16_t), "A text", "characters");
}
// The counterpart of NeedText for results built as UTF-8, where one unit of size is one byte and
// not a two-byte code unit.
void NeedBytes(std::size_t bytes) {
    engine::lua::CheckScriptAllocation(bytes, 1, "A text", "bytes");
}
}  // namespace

const std::string String::kEmpty;

String::String(const std::string& text) : s_(Utf8ToUtf16(text)) {}

std::string String::text() const {
    return Out(s_);
}

std::shared_ptr<std::vector<std::int32_t>> String::ToCharArray() const {
    // Each code unit is widened to one integer, so a surrogate pair gives two entries and the list
    // is as long as Length().
    return std::make_shared<std::vector<std::int32_t>>(s_.begin(), s_.end());
}

std::shared_ptr<std::vector<std::string>> String::Split(const std::string& separators) const {
    std::u16string seps = Utf8ToUtf16(separators);
    auto out = std::make_shared<std::vector<std::string>>();
    std::size_t from = 0;
    // The loop runs one step past the last unit so that the final part is pushed too; the end test
    // comes first and keeps s_[i] from being read there. For "a,,b" and "," the cuts fall at 1, 2
    // and 4, giving "a", "" and "b". An empty text gives one empty part.
    for (std::size_t i = 0; i <= s_.size(); ++i) {
        bool cut = i == s_.size() ||
                   (seps.empty() ? IsSpace(s_[i]) : seps.find(s_[i]) != std::u16string::npos);
        if (!cut) continue;
        out->push_back(Out(std::u16string_view(s_).substr(from, i - from)));
        from = i + 1;
    }
    return out;
}

std::string String::Substring(int start) const {
    // Checked before the length is taken from it: Length() - start overflows for a very
    // negative start.
    if (start < 0 || start > Length()) OutOfRange("startIndex");
    return SubstringLength(start, Length() - start);
}

std::string String::SubstringLength(int start, int length) const {
    if (start < 0 || start > Length()) OutOfRange("startIndex");
    // The length is compared with what is left after start, not added to start, so a huge length
    // cannot overflow. With five units and start 3, a length of 2 passes and 3 is refused; start 5
    // with length 0 gives an empty text.
    if (length < 0 || length > Length() - start) OutOfRange("length");
    return Out(std::u16string_view(s_).substr(static_cast<std::size_t>(start), static_cast<std::size_t>(length)));
}

std::string String::Trim() const {
    // The second loop stops at b, so a text of nothing but whitespace ends with b == e and gives
    // an empty result. For "  a " b stops at 2 and e at 3.
    std::size_t b = 0, e = s_.size();
    while (b < e && IsSpace(s_[b])) ++b;
    while (e > b && IsSpace(s_[e - 1])) --e;
    return Out(std::u16string_view(s_).substr(b, e - b));
}

std::string String::TrimStart() const {
    std::size_t b = 0;
    while (b < s_.size() && IsSpace(s_[b])) ++b;
    return Out(std::u16string_view(s_).substr(b));
}

std::string String::TrimEnd() const {
    std::size_t e = s_.size();
    while (e > 0 && IsSpace(s_[e - 1])) --e;
    return Out(std::u16string_view(s_).substr(0, e));
}

int String::CompareTo(const std::string& other) const {
    return Compare(text(), other);
}

bool String::EndsWith(const std::string& value) const {
    std::u16string v = Utf8ToUtf16(value);
    // The size test has to come first: the sizes are unsigned, and for a value longer than the
    // text the subtraction would wrap to a huge position.
    return v.size() <= s_.size() && s_.compare(s_.size() - v.size(), v.size(), v) == 0;
}

bool String::StartsWith(const std::string& value) const {
    std::u16string v = Utf8ToUtf16(value);
    // compare limits the count to the text's own length, so a value longer than the text compares
    // unequal and does not throw. An empty value matches every text.
    return s_.compare(0, v.size(), v) == 0 && v.size() <= s_.size();
}

int String::IndexOfAny(const std::string& anyOf) const {
    std::size_t at = s_.find_first_of(Utf8ToUtf16(anyOf));
    return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

int String::LastIndexOfAny(const std::string& anyOf) const {
    std::size_t at = s_.find_last_of(Utf8ToUtf16(anyOf));
    return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

int String::IndexOf(const std::string& value) const {
    return IndexOfFrom(value, 0);
}

int String::IndexOfFrom(const std::string& value, int start) const {
    // A start equal to Length() is allowed. Only an empty value can be found there: in "abc" from
    // 3, "" gives 3 and "c" gives -1.
    if (start < 0 || start > Length()) OutOfRange("startIndex");
    std::size_t at = s_.find(Utf8ToUtf16(value), static_cast<std::size_t>(start));
    return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

int String::LastIndexOf(const std::string& value) const {
    // An empty value is found at the very end, so for "abc" the result is 3, one past the last
    // valid index.
    std::size_t at = s_.rfind(Utf8ToUtf16(value));
    return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

bool String::Contains(const std::string& value) const {
    return s_.find(Utf8ToUtf16(value)) != std::u16string::npos;
}

std::string String::Normalize() const {
    return text();
}

std::string String::Remove(int start) const {
    if (start < 0 || start > Length()) OutOfRange("startIndex");
    return Out(std::u16string_view(s_).substr(0, static_cast<std::size_t>(start)));
}

std::string String::RemoveCount(int start, int count) const {
    if (start < 0 || start > Length()) OutOfRange("startIndex");
    // Since start is already known to be in range, the subtraction cannot go below zero. Removing
    // 3 units at 2 from "abcdef" leaves "abf".
    if (count < 0 || count > Length() - start) OutOfRange("count");
    std::u16string r = s_;
    r.erase(static_cast<std::size_t>(start), static_cast<std::size_t>(count));
    return Out(r);
}

std::string String::PadLeft(int totalWidth) const {
    if (totalWidth < 0) OutOfRange("totalWidth");
    // The requested width is checked before any padding is built, because a script can ask for a
    // width far beyond the text it holds.
    NeedText(static_cast<std::size_t>(totalWidth));
    std::u16string r = s_;
    // A width no larger than the text adds nothing, and the text is never cut. "7" with width 3
    // gets two spaces in front.
    if (static_cast<int>(r.size()) < totalWidth) r.insert(0, static_cast<std::size_t>(totalWidth) - r.size(), u' ');
    return Out(r);
}

std::string String::PadRight(int totalWidth) const {
    if (totalWidth < 0) OutOfRange("totalWidth");
    NeedText(static_cast<std::size_t>(totalWidth));
    std::u16string r = s_;
    if (static_cast<int>(r.size()) < totalWidth) r.append(static_cast<std::size_t>(totalWidth) - r.size(), u' ');
    return Out(r);
}

std::string String::Replace(const std::string& oldValue, const std::string& newValue) const {
    std::u16string from = Utf8ToUtf16(oldValue), to = Utf8ToUtf16(newValue);
    // An empty search text would match at every position without moving the search forward, so the
    // loop below would not end.
    if (from.empty()) throw engine::lua::HostError("String cannot be of zero length.", "ArgumentException");
    std::u16string r;
    std::size_t at = 0;
    // The search runs over the stored text and not over the result, so inserted replacements are
    // not searched again. For "a-b-c" the hits for "-" are at 1 and 3, and at moves to 2 and then
    // 4.
    for (std::size_t hit; (hit = s_.find(from, at)) != std::u16string::npos; at = hit + from.size()) {
        // Each hit can grow the text by the replacement: a long one over many hits is refused
        // before it is built, not after.
        NeedText(r.size() + (hit - at) + to.size());
        r.append(s_, at, hit - at).append(to);
    }
    // Adds what follows the last hit, or the whole text when there was none.
    r.append(s_, at, std::u16string::npos);
    return Out(r);
}

std::string String::ToLower() const {
    std::u16string r = s_;
    for (char16_t& c : r)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return Out(r);
}

std::string String::ToUpper() const {
    std::u16string r = s_;
    for (char16_t& c : r)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return Out(r);
}

std::string String::Insert(int index, const std::string& value) const {
    // An index equal to Length() is accepted and appends the value.
    if (index < 0 || index > Length()) OutOfRange("startIndex");
    std::u16string r = s_;
    r.insert(static_cast<std::size_t>(index), Utf8ToUtf16(value));
    return Out(r);
}

int String::CharAt(int index) const {
    // Unlike the start positions elsewhere, an index equal to Length() is refused, since there is
    // no unit to return.
    if (index < 0 || index >= Length())
        throw engine::lua::HostError("Index was outside the bounds of the array.", "IndexOutOfRangeException");
    return s_[static_cast<std::size_t>(index)];
}

int String::Compare(const std::string& a, const std::string& b) {
    std::u16string x = Utf8ToUtf16(a), y = Utf8ToUtf16(b);
    // The order is by code unit value, with no language rules: "B" (66) comes before "a" (97). The
    // result is reduced to -1, 0 or 1 so callers do not depend on the size of the difference.
    int c = x.compare(y);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::string String::Format(const std::string& format, std::vector<std::string> args) {
    std::string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        // Doubled braces are taken before single ones, otherwise "{{" would be read as the start
        // of a placeholder. "{{{0}}}" with "x" gives "{", then the argument, then "}", so "{x}".
        if ((c == '{' || c == '}') && i + 1 < format.size() && format[i + 1] == c) {
            out += c;
            ++i;
            continue;
        }
        if (c == '}') throw engine::lua::HostError("Input string was not in a correct format.", "FormatException");
        if (c != '{') {
            out += c;
            continue;
        }
        // A missing closing brace leaves the index empty, which fails the check below just as "{}"
        // does.
        std::size_t end = format.find('}', i);
        std::string index = end == std::string::npos ? "" : format.substr(i + 1, end - i - 1);
        // The tests run in this order so that std::stoul sees only one to six digits and cannot
        // throw its own exception. Anything besides digits between the braces, such as a space or
        // a format suffix, is refused.
        if (index.empty() || index.size() > 6 || !std::all_of(index.begin(), index.end(), ::isdigit) ||
            std::stoul(index) >= args.size())
            throw engine::lua::HostError("Index (zero based) must be greater than or equal to zero and less than the "
                                         "size of the argument list.",
                                         "FormatException");
        const std::string& arg = args[std::stoul(index)];
        NeedBytes(out.size() + arg.size());  // an argument may be placed any number of times
        out += arg;
        // Leaves i on the closing brace; the loop's own step then moves past it.
        i = end;
    }
    return out;
}

std::string String::Concat(std::vector<std::string> parts) {
    std::string out;
    for (const auto& p : parts) out += p;
    return out;
}

std::string String::Join(const std::string& separator, std::vector<std::string> parts) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // The size is checked before each part is added. The separator goes before every part but
        // the first, so "a", "b", "c" with ", " makes 7 bytes, and an empty list gives an empty
        // text.
        NeedBytes(out.size() + (i ? separator.size() : 0) + parts[i].size());  // the separator repeats
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

namespace {
// Created on first use and shared by Intern and IsInterned. Nothing removes entries, so the pool
// only grows with each new distinct text.
std::set<std::string>& InternPool() {
    static std::set<std::string> pool;
    return pool;
}
}  // namespace

std::string String::Intern(const std::string& s) {
    // insert leaves an existing entry in place and returns its position, so interning the same
    // text twice yields the same pool entry.
    return *InternPool().insert(s).first;
}

std::optional<std::string> String::IsInterned(const std::string& s) {
    // Looks the text up without inserting it, so asking does not itself intern it.
    auto it = InternPool().find(s);
    if (it == InternPool().end()) return std::nullopt;
    return *it;
}

}  // namespace QM::Lua
