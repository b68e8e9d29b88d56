#pragma once
// The class-library string the scripts reach as "String": an immutable text held as UTF-16 code
// units, as the base library's string is, so lengths, indexes and the character indexer count
// code units (a character outside the basic plane is two). Scripts pass and receive plain Lua
// strings (UTF-8); only `String(text)` makes a host object. Index and length faults are the base
// library's argument errors. Case mapping covers ASCII; normalisation keeps the text as given
// (the host composes no text). Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace QM::Lua {

class String {
  public:
    explicit String(const std::string& text);

    static constexpr int kTypeCode = 18;  // the base library's code of its string type
    int GetTypeCode() const { return kTypeCode; }
    std::shared_ptr<std::vector<std::int32_t>> ToCharArray() const;
    // Splits at every character of `separators` (whitespace when empty), keeping empty parts.
    std::shared_ptr<std::vector<std::string>> Split(const std::string& separators) const;
    std::string Substring(int start) const;
    std::string SubstringLength(int start, int length) const;
    std::string Trim() const;
    std::string TrimStart() const;
    std::string TrimEnd() const;
    int CompareTo(const std::string& other) const;
    bool EndsWith(const std::string& value) const;
    int IndexOfAny(const std::string& anyOf) const;
    int IndexOf(const std::string& value) const;
    int IndexOfFrom(const std::string& value, int start) const;
    int LastIndexOf(const std::string& value) const;
    int LastIndexOfAny(const std::string& anyOf) const;
    bool Contains(const std::string& value) const;
    std::string Normalize() const;
    bool IsNormalized() const { return true; }
    std::string Remove(int start) const;
    std::string RemoveCount(int start, int count) const;
    std::string PadLeft(int totalWidth) const;
    std::string PadRight(int totalWidth) const;
    bool StartsWith(const std::string& value) const;
    std::string Replace(const std::string& oldValue, const std::string& newValue) const;
    std::string ToLower() const;
    std::string ToUpper() const;
    std::string Insert(int index, const std::string& value) const;
    int Length() const { return static_cast<int>(s_.size()); }
    // The code unit at index (the read-only indexer).
    int CharAt(int index) const;
    std::string text() const;

    static int Compare(const std::string& a, const std::string& b);
    static bool IsNullOrEmpty(const std::string& s) { return s.empty(); }
    // "{0}", "{1}", ... replaced by the arguments; "{{" and "}}" are braces; a bad or missing
    // index is the base library's format error.
    static std::string Format(const std::string& format, std::vector<std::string> args);
    static std::string Concat(std::vector<std::string> parts);
    static std::string Join(const std::string& separator, std::vector<std::string> parts);
    static std::string Intern(const std::string& s);
    // The interned text, or none (nil) when it was never interned.
    static std::optional<std::string> IsInterned(const std::string& s);
    static bool Equal(const std::string& a, const std::string& b) { return a == b; }
    static bool NotEqual(const std::string& a, const std::string& b) { return a != b; }
    static const std::string kEmpty;

  private:
    explicit String(std::u16string s) : s_(std::move(s)) {}
    std::u16string s_;
};

}  // namespace QM::Lua
