#pragma once
// RichTextSeparation: the '#' chat markup of one text as an ordered list of tokens, kept in two
// views: the shown text (what the player sees and edits) and the markup text (what goes back to
// the scripts). Edits arrive in shown-text positions; every edit re-parses the plain tokens.
//
// Contract (main thread only; the pattern table is a lazily built static without a lock):
//  1. Positions and lengths are UTF-16 code units: a CJK character counts one, a character
//     outside the basic plane (a surrogate pair) two. Plain and link characters count one shown
//     unit each, an image one (shown as a blank), colour tokens none.
//  2. After every public operation the tokens' ranges are consecutive running sums of their shown
//     lengths from 0 and totalLength is their sum; a colour begin's showEnd is the position up to
//     which it colours (its end token's showEnd, or totalLength when unclosed).
//  3. Tokens are written back exactly as they were parsed: a link keeps its comma list, an image
//     its one or two fields, so no pass through the model adds a comma. (Dropping an unmatched
//     "#n" can still join its neighbours into a token the next parse finds.)
//  4. Typed text is parsed as markup too: a player can type link and image tokens, so link
//     arguments that reach the scripts are untrusted input.
//  5. The model owns its tokens; image, link and colour tokens keep their identity across edits,
//     plain-string tokens are rebuilt by every parse.
//  6. "Word characters" of the patterns are Unicode letters, non-spacing marks, decimal digits and
//     connector punctuation, judged per UTF-16 code unit (a surrogate unit is none).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace QM {

enum class RichTextSeqType : std::int32_t {
    ROOT = 0,
    COMMON_STR = 1,
    RICH_HREF = 2,
    RICH_IMG = 3,
    RICH_EMOTE = 4,
    RICH_COLOR_BEGIN_SINGLE = 5,
    RICH_COLOR_BEGIN_CODE = 6,
    RICH_COLOR_BEGIN_NAME = 7,
    RICH_COLOR_END = 8,
};
const char* RichTextSeqTypeName(RichTextSeqType t);

// The token base. The range arguments of the two InRange operations are offsets inside the
// token's own shown text, [begin, end), 0 <= begin <= end <= GetShowStrLen().
class RichTextBaseSeq {
  public:
    virtual ~RichTextBaseSeq() = default;

    RichTextSeqType mRichType = RichTextSeqType::ROOT;
    std::u16string showString;
    std::int32_t showBegin = 0;
    std::int32_t showEnd = 0;
    bool canAddStr = false;

    virtual std::u16string GetShowStr() const { return {}; }
    virtual std::u16string GetShowRichStr() const { return {}; }
    virtual std::u16string GetShowStrInRange(int begin, int end) const;
    virtual std::u16string GetShowRichStrInRange(int begin, int end) const;
    virtual void AddString(int /*begin*/, std::u16string_view /*subStr*/) {}
    virtual void SubString(int /*begin*/, int /*len*/) {}
    virtual int GetShowStrLen() const { return 0; }
    virtual void RemoveLine() {}
    virtual std::u16string GetRawString() const { return {}; }

    RichTextSeqType GetSeqType() const { return mRichType; }
    bool CheckCanAddStr() const { return canAddStr; }
    void SetShowRange(int begin, int end) {
        showBegin = begin;
        showEnd = end;
    }
    bool IsColorCode() const { return mRichType >= RichTextSeqType::RICH_COLOR_BEGIN_SINGLE; }
    bool IsColorBegin() const { return IsColorCode() && !IsColorEnd(); }
    bool IsColorEnd() const { return mRichType == RichTextSeqType::RICH_COLOR_END; }

    // The range texts appended to out (what the InRange operations return, without a copy).
    virtual void AppendShowStrInRange(std::u16string& out, int begin, int end) const;
    virtual void AppendShowRichStrInRange(std::u16string& out, int begin, int end) const;
};

class RichTextStringSeq final : public RichTextBaseSeq {
  public:
    static constexpr std::u16string_view luaFmtString = u"{0}";
    explicit RichTextStringSeq(std::u16string showStr);

    std::u16string GetShowStr() const override { return showString; }
    std::u16string GetShowRichStr() const override { return showString; }
    void AddString(int begin, std::u16string_view subStr) override;
    void SubString(int begin, int len) override;
    int GetShowStrLen() const override { return static_cast<int>(showString.size()); }
    // Deletes every backslash + 'n' pair (two characters); a line feed is not touched.
    void RemoveLine() override;
    std::u16string GetRawString() const override { return showString; }
    void AppendShowStrInRange(std::u16string& out, int begin, int end) const override;
    void AppendShowRichStrInRange(std::u16string& out, int begin, int end) const override;
};

class RichTextHrefSeq final : public RichTextBaseSeq {
  public:
    static constexpr std::u16string_view parseString = u"#(\\w*?)\\((.*?)\\)#h";
    static constexpr std::u16string_view luaFmtString = u"#{0}({1}{2})#h";
    // showStr is the comma list: its last field is the shown text, the others (each followed by
    // its comma) the arguments.
    RichTextHrefSeq(std::u16string hrefType, std::u16string_view showStr);

    std::u16string hrefTypeArgs;
    std::u16string argsStr;
    std::u16string rawShowString;

    std::u16string GetShowStr() const override { return showString; }
    std::u16string GetShowRichStr() const override;
    void AddString(int begin, std::u16string_view subStr) override;
    void SubString(int begin, int len) override;
    int GetShowStrLen() const override { return static_cast<int>(showString.size()); }
    std::u16string GetRawString() const override { return showString; }
    void AppendShowStrInRange(std::u16string& out, int begin, int end) const override;
    void AppendShowRichStrInRange(std::u16string& out, int begin, int end) const override;

  protected:
    bool hasModify() const { return showString != rawShowString; }
};

class RichTextImageSeq final : public RichTextBaseSeq {
  public:
    static constexpr std::u16string_view parseString = u"#IMG\\((.*?)\\)#img";
    static constexpr std::u16string_view luaFmtString = u"#IMG({0},{1})#img";
    RichTextImageSeq(std::u16string imgTyp, std::u16string imgSize);

    std::u16string imgTypeStr;
    std::u16string imgSizeStr;

    std::u16string GetShowStr() const override { return u" "; }
    std::u16string GetShowRichStr() const override;
    int GetShowStrLen() const override { return 1; }
    void AppendShowStrInRange(std::u16string& out, int begin, int end) const override;
    void AppendShowRichStrInRange(std::u16string& out, int begin, int end) const override;
};

// A numbered emote; defined for the scripts' markup but no registered pattern produces it.
class RichTextEmoteSeq final : public RichTextBaseSeq {
  public:
    static constexpr std::u16string_view parseString = u"#([0-9]{2,2})";
    static constexpr std::u16string_view luaFmtString = u"#{0}";
    explicit RichTextEmoteSeq(std::u16string code);

    std::u16string emoteCode;

    std::u16string GetShowRichStr() const override;
    void AppendShowRichStrInRange(std::u16string& out, int begin, int end) const override;
};

class RichTextColorCodeBase : public RichTextBaseSeq {
  public:
    std::u16string colorCodeStr;
    // Colour tokens show nothing; their markup is written whatever the range.
    void AppendShowRichStrInRange(std::u16string& out, int begin, int end) const override;
};

class RichTextColorBeginSingle final : public RichTextColorCodeBase {
  public:
    static constexpr std::u16string_view parseString = u"#([WGBPFOYR])";
    static constexpr std::u16string_view luaFmtString = u"#{0}";
    explicit RichTextColorBeginSingle(std::u16string colorCode);
    std::u16string GetShowRichStr() const override;
};

class RichTextColorBeginCode final : public RichTextColorCodeBase {
  public:
    static constexpr std::u16string_view parseString = u"#C\\(([A-Fa-f0-9]{6,6})\\)";
    static constexpr std::u16string_view luaFmtString = u"#C({0})";
    explicit RichTextColorBeginCode(std::u16string colorCode);
    std::u16string GetShowRichStr() const override;
};

class RichTextColorBeginName final : public RichTextColorCodeBase {
  public:
    static constexpr std::u16string_view parseString = u"#\\((\\w*?)\\)";
    static constexpr std::u16string_view luaFmtString = u"#({0})";
    explicit RichTextColorBeginName(std::u16string colorCode);
    std::u16string GetShowRichStr() const override;
};

class RichTextColorEnd final : public RichTextColorCodeBase {
  public:
    static constexpr std::u16string_view parseString = u"#n";
    RichTextColorEnd();
    std::u16string GetShowRichStr() const override { return std::u16string(parseString); }
};

class RichTextSeparation {
  public:
    static constexpr std::int32_t DEFAULT_INDEX_END = 999999;

    RichTextSeparation() = default;

    // Replaces the content with the parse of text.
    void UpdateRichText(std::u16string_view text);
    // Brings the shown text to text by one removal and one insertion after the common prefix and
    // suffix; false (nothing changed) when text is empty or the model holds no tokens.
    bool UpdateRichTextInc(std::u16string_view text);
    // Inserts str at shown position begin (into the editable token there, else a new plain token),
    // then re-parses.
    void AddString(int begin, std::u16string_view str);
    // Removes the shown characters [showPos, showPos + len) of editable tokens (images stay),
    // drops colour pairs left empty, then re-parses.
    void RemoveString(int showPos, int len);
    std::u16string GetShowingStr(int begin, int end) const;
    std::u16string GetShowingRichStr(int begin, int end) const;

    void ParseRichText();
    void UpdateShowIndex(bool removeFlag);
    void UpdateColorPairs(bool removeFlag);
    // Writes the token list to the log; plain and link texts are masked while maskDebugText is
    // set (the owner of a password field sets it).
    void DebugPT() const;
    bool maskDebugText = false;

    const std::vector<std::unique_ptr<RichTextBaseSeq>>& mSeqList() const { return seqList_; }
    std::int32_t totalLength() const { return totalLength_; }
    // Grows with every parse, so with every change of the content: an owner that keeps a view of
    // the text across a call out can tell whether the call changed it.
    std::uint64_t parseCount() const { return parseCount_; }

  private:
    static std::unique_ptr<RichTextBaseSeq> CreateSeqByType(RichTextSeqType typ, std::u16string strTyp,
                                                            std::u16string strVal);
    void ParseSingleStr(std::size_t regIndex);

    std::vector<std::unique_ptr<RichTextBaseSeq>> seqList_;
    std::vector<std::unique_ptr<RichTextBaseSeq>> scratch_;
    std::int32_t totalLength_ = 0;
    std::uint64_t parseCount_ = 0;
};

// The pattern scanners of the model (exposed for tests and the fuzz target): successive
// non-overlapping matches, left to right, as a regular-expression engine gives them.
namespace RichTextPatterns {
struct Match {
    std::size_t pos = 0;
    std::size_t length = 0;
    std::u16string_view group1;
    std::u16string_view group2;
};
enum class Pattern { Image, Href, ColorEnd, ColorCode, ColorSingle, ColorName };
// The first match of the pattern at or after from; false when there is none.
bool Find(Pattern p, std::u16string_view text, std::size_t from, Match& m);
bool IsWordChar(char16_t c);
}  // namespace RichTextPatterns

}  // namespace QM
