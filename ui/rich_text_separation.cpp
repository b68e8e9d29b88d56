/*
 * Turns '#' chat markup into a list of tokens, edits that list by shown-text position and writes
 * it back as shown text or as markup. A text enters as one plain token. ParseRichText then runs
 * the pattern scanners over it in table order, each pass splitting the plain tokens and moving the
 * others along untouched, and UpdateShowIndex gives the tokens their shown ranges and pairs the
 * colours. AddString and RemoveString find their tokens by those ranges, change the strings and
 * then index and parse again, so the ranges must be up to date before an edit begins. The two
 * range readers rely on the same ranges and leave it to each token to append its own form.
 */
#include "ui/rich_text_separation.h"

#include <unicode/uchar.h>

#include <algorithm>

#include "engine/log/log.h"
#include "engine/ui/utf16.h"

namespace QM {

const char* RichTextSeqTypeName(RichTextSeqType t) {
    switch (t) {
        case RichTextSeqType::ROOT: return "ROOT";
        case RichTextSeqType::COMMON_STR: return "COMMON_STR";
        case RichTextSeqType::RICH_HREF: return "RICH_HREF";
        case RichTextSeqType::RICH_IMG: return "RICH_IMG";
        case RichTextSeqType::RICH_EMOTE: return "RICH_EMOTE";
        case RichTextSeqType::RICH_COLOR_BEGIN_SINGLE: return "RICH_COLOR_BEGIN_SINGLE";
        case RichTextSeqType::RICH_COLOR_BEGIN_CODE: return "RICH_COLOR_BEGIN_CODE";
        case RichTextSeqType::RICH_COLOR_BEGIN_NAME: return "RICH_COLOR_BEGIN_NAME";
        case RichTextSeqType::RICH_COLOR_END: return "RICH_COLOR_END";
    }
    // Reached only by a value that matches no enumerator, such as a number cast to the type. The
    // switch has no default, so a compiler can still warn when a new enumerator lacks a name.
    return "UNKNOWN";
}

namespace {

// The characters [begin, end) of s, with the offsets limited to s.
void AppendRange(std::u16string& out, const std::u16string& s, int begin, int end) {
    const int n = static_cast<int>(s.size());
    // begin is limited first because end is then limited to [begin, n]: a reversed range becomes
    // empty instead of giving a negative count. For "Sword", (3, 999999) appends "rd" and (4, 2)
    // appends nothing.
    begin = std::clamp(begin, 0, n);
    end = std::clamp(end, begin, n);
    out.append(s, static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

void InsertAt(std::u16string& s, int begin, std::u16string_view sub) {
    // std::u16string::insert throws when the position lies past the end, so an offset outside the
    // string is moved to its nearer end.
    s.insert(static_cast<std::size_t>(std::clamp(begin, 0, static_cast<int>(s.size()))), sub);
}

void EraseAt(std::u16string& s, int begin, int len) {
    const int n = static_cast<int>(s.size());
    begin = std::clamp(begin, 0, n);
    // A negative len becomes 0. Cast to size_t unchecked, it would turn into a huge count and
    // erase everything from begin on.
    len = std::clamp(len, 0, n - begin);
    s.erase(static_cast<std::size_t>(begin), static_cast<std::size_t>(len));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Tokens

std::u16string RichTextBaseSeq::GetShowStrInRange(int begin, int end) const {
    // The two returning forms wrap the virtual append forms, so a token type overrides only the
    // append form to change both.
    std::u16string out;
    AppendShowStrInRange(out, begin, end);
    return out;
}

std::u16string RichTextBaseSeq::GetShowRichStrInRange(int begin, int end) const {
    std::u16string out;
    AppendShowRichStrInRange(out, begin, end);
    return out;
}

// The defaults append nothing. Colour tokens rely on the first one, as they have no shown text.
void RichTextBaseSeq::AppendShowStrInRange(std::u16string&, int, int) const {}
void RichTextBaseSeq::AppendShowRichStrInRange(std::u16string&, int, int) const {}

RichTextStringSeq::RichTextStringSeq(std::u16string showStr) {
    mRichType = RichTextSeqType::COMMON_STR;
    showString = std::move(showStr);
    // Edits reach only tokens with this flag, which plain and link tokens set. Images and colour
    // tokens leave it false, so AddString and RemoveString pass over them.
    canAddStr = true;
}

void RichTextStringSeq::AddString(int begin, std::u16string_view subStr) {
    InsertAt(showString, begin, subStr);
}

void RichTextStringSeq::SubString(int begin, int len) {
    EraseAt(showString, begin, len);
}

// Compacts the string in place: i reads, out writes, and out cannot overtake i, so no unread
// character is overwritten. It is a single pass, so a pair that only forms through the deletion
// stays: the four characters \\nn become \n.
void RichTextStringSeq::RemoveLine() {
    std::size_t at = showString.find(u"\\n");
    if (at == std::u16string::npos) return;
    std::size_t out = at;
    for (std::size_t i = at; i < showString.size();) {
        if (showString[i] == u'\\' && i + 1 < showString.size() && showString[i + 1] == u'n') {
            i += 2;
        } else {
            showString[out++] = showString[i++];
        }
    }
    showString.resize(out);
}

void RichTextStringSeq::AppendShowStrInRange(std::u16string& out, int begin, int end) const {
    AppendRange(out, showString, begin, end);
}

void RichTextStringSeq::AppendShowRichStrInRange(std::u16string& out, int begin, int end) const {
    AppendRange(out, showString, begin, end);
}

// Splits the list at its last comma, so the shown text itself can hold no comma after parsing.
// Without a comma the whole list is shown text and argsStr is empty; with a trailing comma, as in
// "1001,", the shown text is empty.
RichTextHrefSeq::RichTextHrefSeq(std::u16string hrefType, std::u16string_view showStr)
    : hrefTypeArgs(std::move(hrefType)) {
    mRichType = RichTextSeqType::RICH_HREF;
    canAddStr = true;
    const std::size_t last = showStr.rfind(u',');
    if (last != std::u16string_view::npos) {
        // Every field before the last keeps its comma: "1001,2,Sword" gives "1001,2," + "Sword".
        argsStr.assign(showStr.substr(0, last + 1));
        showString.assign(showStr.substr(last + 1));
    } else {
        showString.assign(showStr);
    }
    // Keeps the text as parsed, for hasModify to compare with. It must be set after showString and
    // left alone by edits, or an edited link would still be written as a link.
    rawShowString = showString;
}

std::u16string RichTextHrefSeq::GetShowRichStr() const {
    std::u16string out;
    AppendShowRichStrInRange(out, 0, GetShowStrLen());
    return out;
}

void RichTextHrefSeq::AddString(int begin, std::u16string_view subStr) {
    InsertAt(showString, begin, subStr);
}

void RichTextHrefSeq::SubString(int begin, int len) {
    EraseAt(showString, begin, len);
}

void RichTextHrefSeq::AppendShowStrInRange(std::u16string& out, int begin, int end) const {
    AppendRange(out, showString, begin, end);
}

void RichTextHrefSeq::AppendShowRichStrInRange(std::u16string& out, int begin, int end) const {
    // An edited link loses its markup and arguments in the output: with the 'd' of "Sword" deleted
    // it writes plain "Swor". The test compares strings and keeps no flag, so typing the 'd' back
    // makes it a link again.
    if (hasModify()) {
        AppendRange(out, showString, begin, end);
        return;
    }
    // argsStr already ends in the comma that separated it from the shown text: writing another
    // one would add a comma at every pass through the model.
    out += u'#';
    out += hrefTypeArgs;
    out += u'(';
    out += argsStr;
    // Only the shown text is cut to the range, while type and arguments stay whole: [0, 2) of a
    // link shown as "Sword" gives "#item(1001,2,Sw)#h".
    AppendRange(out, showString, begin, end);
    out += u")#h";
}

RichTextImageSeq::RichTextImageSeq(std::u16string imgTyp, std::u16string imgSize)
    : imgTypeStr(std::move(imgTyp)), imgSizeStr(std::move(imgSize)) {
    mRichType = RichTextSeqType::RICH_IMG;
}

std::u16string RichTextImageSeq::GetShowRichStr() const {
    std::u16string out;
    // An image has one shown unit, so (0, 1) is its full range.
    AppendShowRichStrInRange(out, 0, 1);
    return out;
}

void RichTextImageSeq::AppendShowStrInRange(std::u16string& out, int begin, int end) const {
    // The blank is written only for the full range. CollectRange also visits an image that merely
    // touches the range, with (0, 0) or (1, 1), and that must add nothing.
    if (begin == 0 && end == 1) out += u' ';
}

void RichTextImageSeq::AppendShowRichStrInRange(std::u16string& out, int begin, int end) const {
    if (begin != 0 || end != 1) return;
    // The size field is written only when there is one, so "#IMG(smile)#img" stays as it is.
    out += u"#IMG(";
    out += imgTypeStr;
    // A parsed image keeps its whole bracket content in imgTypeStr, because FindImage fills only
    // the first group. "#IMG(smile,32)#img" thus gives "smile,32" and an empty size, and is
    // written back unchanged.
    if (!imgSizeStr.empty()) {
        out += u',';
        out += imgSizeStr;
    }
    out += u")#img";
}

RichTextEmoteSeq::RichTextEmoteSeq(std::u16string code) : emoteCode(std::move(code)) {
    mRichType = RichTextSeqType::RICH_EMOTE;
}

std::u16string RichTextEmoteSeq::GetShowRichStr() const {
    return u"#" + emoteCode;
}

void RichTextEmoteSeq::AppendShowRichStrInRange(std::u16string& out, int, int) const {
    out += u'#';
    out += emoteCode;
}

// Takes the markup from the virtual GetShowRichStr, so each colour kind defines only that method.
void RichTextColorCodeBase::AppendShowRichStrInRange(std::u16string& out, int, int) const {
    out += GetShowRichStr();
}

RichTextColorBeginSingle::RichTextColorBeginSingle(std::u16string colorCode) {
    mRichType = RichTextSeqType::RICH_COLOR_BEGIN_SINGLE;
    // Holds the code without its markers, "R" for "#R"; GetShowRichStr puts them back. The other
    // two begin kinds do the same with their brackets.
    colorCodeStr = std::move(colorCode);
}
std::u16string RichTextColorBeginSingle::GetShowRichStr() const {
    return u"#" + colorCodeStr;
}

RichTextColorBeginCode::RichTextColorBeginCode(std::u16string colorCode) {
    mRichType = RichTextSeqType::RICH_COLOR_BEGIN_CODE;
    colorCodeStr = std::move(colorCode);
}
std::u16string RichTextColorBeginCode::GetShowRichStr() const {
    return u"#C(" + colorCodeStr + u")";
}

RichTextColorBeginName::RichTextColorBeginName(std::u16string colorCode) {
    mRichType = RichTextSeqType::RICH_COLOR_BEGIN_NAME;
    colorCodeStr = std::move(colorCode);
}
std::u16string RichTextColorBeginName::GetShowRichStr() const {
    return u"#(" + colorCodeStr + u")";
}

RichTextColorEnd::RichTextColorEnd() {
    mRichType = RichTextSeqType::RICH_COLOR_END;
}

// ---------------------------------------------------------------------------------------------
// Pattern scanners: hand-written forms of the six patterns, matching as a backtracking engine
// with lazy quantifiers and the single-line option would.

namespace RichTextPatterns {

// ASCII is decided without a call to ICU. Above it the general category decides, so CJK characters
// count as word characters and can form a link type or a colour name.
bool IsWordChar(char16_t c) {
    if (c < 0x80) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
    }
    switch (u_charType(static_cast<UChar32>(c))) {
        case U_UPPERCASE_LETTER:
        case U_LOWERCASE_LETTER:
        case U_TITLECASE_LETTER:
        case U_MODIFIER_LETTER:
        case U_OTHER_LETTER:
        case U_NON_SPACING_MARK:
        case U_DECIMAL_DIGIT_NUMBER:
        case U_CONNECTOR_PUNCTUATION:
            return true;
        default:
            return false;
    }
}

namespace {

bool IsHex(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool IsColorLetter(char16_t c) {
    return std::u16string_view(u"WGBPFOYR").find(c) != std::u16string_view::npos;
}

// Returns the index of the first character at or after j that is no word character, or t.size()
// when the run reaches the end. Callers must check for that before they read t at the result.
std::size_t SkipWord(std::u16string_view t, std::size_t j) {
    while (j < t.size() && IsWordChar(t[j])) ++j;
    return j;
}

// "#IMG\((.*?)\)#img": the first ")#img" after the opening closes the shortest group.
bool FindImage(std::u16string_view t, std::size_t from, Match& m) {
    for (std::size_t i = t.find(u"#IMG(", from); i != std::u16string_view::npos; i = t.find(u"#IMG(", i + 1)) {
        const std::size_t close = t.find(u")#img", i + 5);
        // A later opening has no closing either.
        if (close == std::u16string_view::npos) return false;
        // Both the opening and the closing are five characters long. In "#IMG(smile)#img" i is 0
        // and close is 10, so the length is 15 and the group is the five characters from 5.
        m = Match{i, close + 5 - i, t.substr(i + 5, close - i - 5), {}};
        return true;
    }
    return false;
}

// "#(\w*?)\((.*?)\)#h": the word run can only end at the first character that is no word
// character, which must be the '('.
bool FindHref(std::u16string_view t, std::size_t from, Match& m) {
    for (std::size_t i = t.find(u'#', from); i != std::u16string_view::npos; i = t.find(u'#', i + 1)) {
        const std::size_t open = SkipWord(t, i + 1);
        // A '#' without a bracket right after its word run is no link, so the search goes on at
        // the next '#'.
        if (open >= t.size() || t[open] != u'(') continue;
        const std::size_t close = t.find(u")#h", open + 1);
        // The search began behind this opening bracket, so a later '#' would find no closing
        // either. Stopping here saves scanning the rest again for each one.
        if (close == std::u16string_view::npos) return false;
        m = Match{i, close + 3 - i, t.substr(i + 1, open - i - 1), t.substr(open + 1, close - open - 1)};
        return true;
    }
    return false;
}

bool FindColorEnd(std::u16string_view t, std::size_t from, Match& m) {
    const std::size_t i = t.find(u"#n", from);
    if (i == std::u16string_view::npos) return false;
    m = Match{i, 2, {}, {}};
    return true;
}

// "#C\(([A-Fa-f0-9]{6,6})\)"
bool FindColorCode(std::u16string_view t, std::size_t from, Match& m) {
    for (std::size_t i = t.find(u"#C(", from); i != std::u16string_view::npos; i = t.find(u"#C(", i + 1)) {
        // The full form is ten characters: "#C(", six digits, ')'. The length test must come
        // first, because it makes the reads up to i + 9 valid.
        if (i + 10 > t.size() || t[i + 9] != u')') continue;
        if (!std::all_of(t.begin() + static_cast<std::ptrdiff_t>(i + 3), t.begin() + static_cast<std::ptrdiff_t>(i + 9),
                         IsHex))
            continue;
        m = Match{i, 10, t.substr(i + 3, 6), {}};
        return true;
    }
    return false;
}

// "#([WGBPFOYR])"
bool FindColorSingle(std::u16string_view t, std::size_t from, Match& m) {
    for (std::size_t i = t.find(u'#', from); i != std::u16string_view::npos; i = t.find(u'#', i + 1)) {
        if (i + 1 < t.size() && IsColorLetter(t[i + 1])) {
            m = Match{i, 2, t.substr(i + 1, 1), {}};
            return true;
        }
    }
    return false;
}

// "#\((\w*?)\)": the word run (possibly empty) directly closed by ')'.
bool FindColorName(std::u16string_view t, std::size_t from, Match& m) {
    for (std::size_t i = t.find(u"#(", from); i != std::u16string_view::npos; i = t.find(u"#(", i + 1)) {
        const std::size_t close = SkipWord(t, i + 2);
        if (close >= t.size() || t[close] != u')') continue;
        m = Match{i, close + 1 - i, t.substr(i + 2, close - i - 2), {}};
        return true;
    }
    return false;
}

}  // namespace

// m is written only on a match, and its groups are views into text, so they last no longer than
// the string behind it. from may equal text.size(), which finds nothing. Every match is at least
// two characters long, so a caller that continues at pos + length moves forward.
bool Find(Pattern p, std::u16string_view text, std::size_t from, Match& m) {
    if (from > text.size()) return false;
    switch (p) {
        case Pattern::Image: return FindImage(text, from, m);
        case Pattern::Href: return FindHref(text, from, m);
        case Pattern::ColorEnd: return FindColorEnd(text, from, m);
        case Pattern::ColorCode: return FindColorCode(text, from, m);
        case Pattern::ColorSingle: return FindColorSingle(text, from, m);
        case Pattern::ColorName: return FindColorName(text, from, m);
    }
    return false;
}

}  // namespace RichTextPatterns

// ---------------------------------------------------------------------------------------------
// The model

namespace {

// Ties a scanner to the token kind made from its matches. The kind also decides how
// CreateSeqByType uses the two groups, so a new entry needs a case there.
struct PatternEntry {
    RichTextPatterns::Pattern pattern;
    RichTextSeqType kind;
};
// The matching order: each pattern only sees the plain text the earlier ones left, so text
// inside an image or a link is never taken for a colour token.
constexpr PatternEntry kPatterns[] = {
    {RichTextPatterns::Pattern::Image, RichTextSeqType::RICH_IMG},
    {RichTextPatterns::Pattern::Href, RichTextSeqType::RICH_HREF},
    {RichTextPatterns::Pattern::ColorEnd, RichTextSeqType::RICH_COLOR_END},
    {RichTextPatterns::Pattern::ColorCode, RichTextSeqType::RICH_COLOR_BEGIN_CODE},
    {RichTextPatterns::Pattern::ColorSingle, RichTextSeqType::RICH_COLOR_BEGIN_SINGLE},
    {RichTextPatterns::Pattern::ColorName, RichTextSeqType::RICH_COLOR_BEGIN_NAME},
};

bool IsPlain(const std::unique_ptr<RichTextBaseSeq>& t) {
    return t->GetSeqType() == RichTextSeqType::COMMON_STR;
}

}  // namespace

// What the strings mean depends on typ: the whole text for a plain token, type and comma list for
// a link, the bracket content for an image, the code for a colour begin. A colour end ignores
// both. ROOT gives nullptr, which the caller must check.
std::unique_ptr<RichTextBaseSeq> RichTextSeparation::CreateSeqByType(RichTextSeqType typ, std::u16string strTyp,
                                                                     std::u16string strVal) {
    switch (typ) {
        case RichTextSeqType::COMMON_STR: return std::make_unique<RichTextStringSeq>(std::move(strTyp));
        case RichTextSeqType::RICH_HREF: return std::make_unique<RichTextHrefSeq>(std::move(strTyp), strVal);
        case RichTextSeqType::RICH_IMG:
            return std::make_unique<RichTextImageSeq>(std::move(strTyp), std::move(strVal));
        case RichTextSeqType::RICH_EMOTE: return std::make_unique<RichTextEmoteSeq>(std::move(strTyp));
        case RichTextSeqType::RICH_COLOR_BEGIN_SINGLE:
            return std::make_unique<RichTextColorBeginSingle>(std::move(strTyp));
        case RichTextSeqType::RICH_COLOR_BEGIN_CODE:
            return std::make_unique<RichTextColorBeginCode>(std::move(strTyp));
        case RichTextSeqType::RICH_COLOR_BEGIN_NAME:
            return std::make_unique<RichTextColorBeginName>(std::move(strTyp));
        case RichTextSeqType::RICH_COLOR_END: return std::make_unique<RichTextColorEnd>();
        default: return nullptr;
    }
}

// Runs one pattern over the list and builds the result in scratch_. Each plain token is searched
// on its own and neighbours are not merged, so markup that is spread over two plain tokens is not
// recognised.
void RichTextSeparation::ParseSingleStr(std::size_t regIndex) {
    const PatternEntry& entry = kPatterns[regIndex];
    scratch_.clear();
    scratch_.reserve(seqList_.size());
    for (auto& token : seqList_) {
        if (!IsPlain(token)) {
            // The token object itself moves over, so raw pointers to image, link and colour tokens
            // stay valid through a parse.
            scratch_.push_back(std::move(token));
            continue;
        }
        // text and the groups of m view this token's string, so the token must stay in seqList_
        // while it is split. That is why the pieces below are copied into new strings.
        const std::u16string_view text = token->showString;
        RichTextPatterns::Match m;
        if (!RichTextPatterns::Find(entry.pattern, text, 0, m)) {
            // Nothing to split: the token stands as it is, unless it is empty.
            if (!text.empty()) scratch_.push_back(std::move(token));
            continue;
        }
        std::size_t at = 0;
        // Emits the plain text before each match, then the token for the match. For colour ends,
        // "ab#ncd" becomes "ab", the end token and, after the loop, "cd". The size tests keep
        // empty pieces out when markup stands at either end or directly after other markup.
        do {
            if (m.pos > at) scratch_.push_back(std::make_unique<RichTextStringSeq>(std::u16string(text.substr(at, m.pos - at))));
            if (auto made = CreateSeqByType(entry.kind, std::u16string(m.group1), std::u16string(m.group2)))
                scratch_.push_back(std::move(made));
            at = m.pos + m.length;
        } while (RichTextPatterns::Find(entry.pattern, text, at, m));
        if (at < text.size()) scratch_.push_back(std::make_unique<RichTextStringSeq>(std::u16string(text.substr(at))));
    }
    // The swap keeps the storage of both vectors for the next pass. The clear then destroys the
    // tokens that were split, along with the emptied pointers of those that moved.
    seqList_.swap(scratch_);
    scratch_.clear();
}

void RichTextSeparation::ParseRichText() {
    ++parseCount_;
    // The order matters: in "#IMG(smile)#img#item(1,Sword)#h" a link pass run first would take
    // "IMG" for a link type and swallow everything up to ")#h".
    for (std::size_t i = 0; i < std::size(kPatterns); ++i) ParseSingleStr(i);

    // Link guards: typing right after a link that ends the text or stands before an image or a
    // colour token goes into this empty plain token, not into the link.
    for (std::size_t i = 0; i < seqList_.size(); ++i) {
        if (seqList_[i]->GetSeqType() != RichTextSeqType::RICH_HREF) continue;
        const bool nextIsLink = i + 1 < seqList_.size() && seqList_[i + 1]->GetSeqType() == RichTextSeqType::RICH_HREF;
        // Two links in a row get no guard between them; the second one is examined in the next
        // round.
        if (nextIsLink) continue;
        const bool nextIsPlain = i + 1 < seqList_.size() && IsPlain(seqList_[i + 1]);
        if (!nextIsPlain) {
            seqList_.insert(seqList_.begin() + static_cast<std::ptrdiff_t>(i + 1),
                            std::make_unique<RichTextStringSeq>(std::u16string()));
            // Steps over the guard just inserted, so the loop goes on with the token behind it.
            ++i;
        }
    }
    UpdateShowIndex(false);
}

// Gives each token the running sum of shown lengths as its range. Colour tokens first get an empty
// range at their position; the pairing then widens the begins. It reads these ranges and
// totalLength_, so it has to come last. With removeFlag set, colour begins that cover nothing are
// dropped.
void RichTextSeparation::UpdateShowIndex(bool removeFlag) {
    std::int32_t sum = 0;
    for (auto& token : seqList_) {
        const std::int32_t begin = sum;
        sum += token->GetShowStrLen();
        token->SetShowRange(begin, sum);
    }
    totalLength_ = sum;
    UpdateColorPairs(removeFlag);
}

// Pairs each end with the latest open begin, so colours nest: in "#Rab#Gcd#nef#n" the inner begin
// covers [2, 4) and the outer [0, 6).
void RichTextSeparation::UpdateColorPairs(bool removeFlag) {
    std::vector<RichTextBaseSeq*> stack;
    std::vector<RichTextBaseSeq*> removal;
    for (auto& token : seqList_) {
        RichTextBaseSeq* t = token.get();
        if (t->IsColorBegin()) {
            stack.push_back(t);
        } else if (t->IsColorEnd()) {
            if (stack.empty()) {
                // An end without a begin is dropped whatever removeFlag says.
                removal.push_back(t);
                continue;
            }
            RichTextBaseSeq* begin = stack.back();
            stack.pop_back();
            begin->SetShowRange(begin->showBegin, t->showEnd);
            // With removeFlag false an empty pair stays, so a colour just typed at the end of the
            // text is still there when the next character arrives.
            if (begin->showBegin == t->showEnd && removeFlag) {
                removal.push_back(begin);
                removal.push_back(t);
            }
        }
    }
    // Begins that were not closed colour up to the end of the text.
    while (!stack.empty()) {
        RichTextBaseSeq* begin = stack.back();
        stack.pop_back();
        begin->SetShowRange(begin->showBegin, totalLength_);
        if (begin->showBegin == totalLength_ && removeFlag) removal.push_back(begin);
    }
    if (removal.empty()) return;
    // Only colour tokens are in removal. They have no shown length, so the ranges just computed
    // and totalLength_ stay right without another pass.
    std::erase_if(seqList_, [&](const std::unique_ptr<RichTextBaseSeq>& t) {
        return std::find(removal.begin(), removal.end(), t.get()) != removal.end();
    });
}

void RichTextSeparation::UpdateRichText(std::u16string_view text) {
    // The old tokens are destroyed before text is read, so text must not be a view into one of
    // their strings.
    seqList_.clear();
    seqList_.push_back(std::make_unique<RichTextStringSeq>(std::u16string(text)));
    ParseRichText();
}

void RichTextSeparation::AddString(int begin, std::u16string_view str) {
    if (seqList_.empty()) {
        UpdateRichText(str);
        return;
    }
    RichTextBaseSeq* taker = nullptr;
    for (std::size_t i = 0; i < seqList_.size() && !taker; ++i) {
        RichTextBaseSeq* t = seqList_[i].get();
        // A position on the border of two editable tokens goes to the later one, as showEnd itself
        // is excluded. With "ab" at [0, 2) and a link at [2, 7), position 2 edits the link. Only
        // the last token in the list also accepts its own end, which lets an empty guard there
        // take text.
        if (!t->CheckCanAddStr() || begin < t->showBegin) continue;
        const bool last = i + 1 == seqList_.size();
        if (begin < t->showEnd || (last && begin <= t->showEnd)) taker = t;
    }
    if (taker) taker->AddString(begin - taker->showBegin, str);
    // Backslash-n pairs are cleaned from the plain tokens that were there before this call (the
    // taker included, so a typed 'n' after a backslash removes both); a token made below for the
    // new text keeps them until the next insertion.
    for (auto& t : seqList_) {
        if (IsPlain(t)) t->RemoveLine();
    }
    if (!taker) {
        // Without a taker the text becomes a new token behind the last one that ends at or before
        // begin. A negative begin puts it in front, one past the end puts it last. The ranges
        // still date from before the clean-up above, and so does begin, so the two agree.
        std::size_t at = 0;
        for (std::size_t i = 0; i < seqList_.size(); ++i) {
            if (seqList_[i]->showEnd <= begin) at = i + 1;
        }
        seqList_.insert(seqList_.begin() + static_cast<std::ptrdiff_t>(at),
                        std::make_unique<RichTextStringSeq>(std::u16string(str)));
    }
    UpdateShowIndex(false);
    ParseRichText();
}

void RichTextSeparation::RemoveString(int showPos, int len) {
    if (len > 0) {
        // The sum is made in 64 bits because showPos + len can overflow an int for a large len.
        // The later minimum with showEnd brings it back into int range.
        const std::int64_t end = static_cast<std::int64_t>(showPos) + len;
        for (auto& t : seqList_) {
            if (!t->CheckCanAddStr()) continue;
            if (t->showBegin >= end || showPos >= t->showEnd) continue;
            // The ranges are not updated inside the loop, so every token is tested against the
            // positions from before the removal. With "ab" at [0, 2), an image at [2, 3) and "cd"
            // at [3, 5), removing 3 from position 1 leaves "a", the image and "d".
            const int from = std::max(showPos, t->showBegin);
            const int to = static_cast<int>(std::min<std::int64_t>(end, t->showEnd));
            t->SubString(from - t->showBegin, to - from);
        }
    }
    // true drops the colour pairs that the removal emptied. This also runs when len is 0 or less,
    // so such a call still tidies and parses again.
    UpdateShowIndex(true);
    ParseRichText();
}

bool RichTextSeparation::UpdateRichTextInc(std::u16string_view text) {
    const std::u16string cur = GetShowingStr(0, DEFAULT_INDEX_END);
    // Comes before the checks for empty input, so an empty text against an empty shown text counts
    // as done and returns true.
    if (text == cur) return true;
    if (text.empty() || seqList_.empty()) return false;
    // The suffix may use only what the prefix left of the shorter text. From "aa" to "aaa" the
    // prefix takes 2 and the suffix 0, so one 'a' is added at 2; an overlap would make the
    // unsigned differences below wrap around.
    const std::size_t n = std::min(text.size(), cur.size());
    std::size_t p = 0;
    while (p < n && text[p] == cur[p]) ++p;
    std::size_t s = 0;
    while (s < n - p && text[text.size() - 1 - s] == cur[cur.size() - 1 - s]) ++s;
    const std::size_t removed = cur.size() - p - s;
    const std::size_t added = text.size() - p - s;
    // From "abcd" to "abXd" p is 2 and s is 1: one character is removed at 2, then "X" is inserted
    // at 2. The removal leaves everything before p in place, so p is still right for the
    // insertion.
    if (removed > 0) RemoveString(static_cast<int>(p), static_cast<int>(removed));
    if (added > 0) AddString(static_cast<int>(p), text.substr(p, added));
    // The shown text can still differ from text: adding "#R" to "ab" creates a colour token, and
    // "ab" is what remains shown.
    return true;
}

namespace {

// Walks the tokens that overlap or touch [begin, end] and passes each its part as offsets from its
// own showBegin. Touching is enough, so colour tokens without width at an edge are included: for
// "#Rab#n" the range (0, 2) also yields the "#n" at 2. A large end is cut to each token's showEnd.
template <class Append>
std::u16string CollectRange(const std::vector<std::unique_ptr<RichTextBaseSeq>>& list, int begin, int end,
                            Append append) {
    std::u16string out;
    if (end < begin) return out;
    for (const auto& t : list) {
        // showBegin does not fall along the list, so no later token can reach the range.
        if (t->showBegin > end) break;
        // A colour begin's showEnd is where its colour stops, so a begin far in front of the range
        // is still written when its colour reaches into it.
        if (t->showEnd < begin) continue;
        const int a = std::max(begin, t->showBegin) - t->showBegin;
        const int b = std::min(end, t->showEnd) - t->showBegin;
        append(*t, out, a, b);
    }
    return out;
}

}  // namespace

std::u16string RichTextSeparation::GetShowingStr(int begin, int end) const {
    return CollectRange(seqList_, begin, end, [](const RichTextBaseSeq& t, std::u16string& out, int a, int b) {
        t.AppendShowStrInRange(out, a, b);
    });
}

std::u16string RichTextSeparation::GetShowingRichStr(int begin, int end) const {
    return CollectRange(seqList_, begin, end, [](const RichTextBaseSeq& t, std::u16string& out, int a, int b) {
        t.AppendShowRichStrInRange(out, a, b);
    });
}

void RichTextSeparation::DebugPT() const {
    engine::Log::Info("------------------- DebugPT begin ----------------");
    int index = 0;
    for (const auto& t : seqList_) {
        // Images and colour tokens return an empty raw string, so only their type appears in the
        // log. A link logs its shown text, without its arguments.
        std::u16string raw = t->GetRawString();
        // A password field's text must not reach the log; its length is no secret.
        if (maskDebugText) raw.assign(raw.size(), u'*');
        engine::Log::Infof("node index {} type = {}, str = {}", index++, RichTextSeqTypeName(t->GetSeqType()),
                           engine::Utf16ToUtf8(raw));
    }
    engine::Log::Info("------------------- DebugPT end ----------------");
}

}  // namespace QM
