/*
 * Turns label text with image, emote and link tags into text the generator can lay out, then puts
 * pooled images and click boxes where those tags were. A text write runs UpdateOutputText, which
 * scans the tags, fills the image records and link ranges and stores m_OutputText. A later
 * OnPopulateMesh draws that output, reads positions back out of the vertices and schedules
 * PlaceImagesNextFrame. Images are matched across the two passes by number: the k-th quad belongs
 * to record k of m_ImageTypeDict. OnPointerClick tests the boxes of the last mesh build.
 */
#include "ui/rich_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "engine/core/call_out.h"
#include "engine/core/template.h"
#include "engine/core/transform.h"
#include "engine/log/log.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/rect_transform_utility.h"
#include "engine/ui/utf16.h"
#include "resources/resources_manager.h"
#include "ui/extension.h"
#include "ui/localization_mananger.h"

namespace QM {

using engine::GameObject;
using engine::Image;
using engine::RectTransform;
using engine::Vector2;
using engine::Vector3;

// ---------------------------------------------------------------------------------------------
// ExtText

std::u16string ExtText::ReplaceSpace(const std::u16string& str) {
    if (str.find(u' ') == std::u16string::npos) return str;
    std::u16string out = str;
    std::replace(out.begin(), out.end(), u' ', u'\u00A0');
    return out;
}

void ExtText::EnableSpaceBreaking(bool bVar) {
    // The flag has to change before SetText below: that call can reach SetVerticesDirty, which
    // under the old flag would turn the new plain spaces straight back into no-break ones.
    enbaleSpaceBreaking = bVar;
    const char16_t from = bVar ? u'\u00A0' : u' ';
    const char16_t to = bVar ? u' ' : u'\u00A0';
    if (m_Text.find(from) == std::u16string::npos) return;
    std::u16string t = m_Text;
    std::replace(t.begin(), t.end(), from, to);
    SetText(t);
}

void ExtText::SetVerticesDirty() {
    Text::SetVerticesDirty();
    // SetText may dirty the vertices again and re-enter this method, but the replaced text holds
    // no plain space, so the nesting stops there.
    if (!enbaleSpaceBreaking && m_Text.find(u' ') != std::u16string::npos) SetText(ReplaceSpace(m_Text));
}

void ExtText::Awake() {
    Text::Awake();
    if (mTextId.empty()) return;
    std::string s = LocalizationMananger::GetTextStringByTextId(mTextId);
    if (s != mTextId) SetText(engine::Utf8ToUtf16(s));
}

// ---------------------------------------------------------------------------------------------
// Tag scanners (hand-written forms of the label's three patterns)

namespace RichTextTags {
namespace {

// Both space forms count because ExtText rewrites plain spaces to no-break ones inside tags as
// well.
bool IsSep(char16_t c) {
    return c == u' ' || c == u'\u00A0' || c == u'|';
}
bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}
// White space as the pattern language counts it: control spaces, NEL and the separators.
bool IsWhite(char16_t c) {
    return (c >= u'\t' && c <= u'\r') || c == u' ' || c == u'\u0085' || c == u'\u00A0' || c == u'\u1680' ||
           (c >= u'\u2000' && c <= u'\u200A') || c == u'\u2028' || c == u'\u2029' || c == u'\u202F' ||
           c == u'\u205F' || c == u'\u3000';
}
bool At(std::u16string_view t, std::size_t i, std::u16string_view lit) {
    return i <= t.size() && t.substr(i, lit.size()) == lit;
}
// \d*\.?\d+%? from i; the end, or npos. Greedy is exact here: what follows is never a digit,
// a dot or a percent sign.
std::size_t Number(std::u16string_view t, std::size_t i) {
    // Traced from i = 0: "12.5%" gives 5, ".5" gives 2, "12." stops at 2 before the dot, and "."
    // alone gives npos.
    std::size_t k = i;
    while (k < t.size() && IsDigit(t[k])) ++k;
    if (k + 1 < t.size() && t[k] == u'.' && IsDigit(t[k + 1])) {
        k += 1;
        while (k < t.size() && IsDigit(t[k])) ++k;
    } else if (k == i) {
        return std::u16string_view::npos;
    }
    if (k < t.size() && t[k] == u'%') ++k;
    return k;
}
void SkipSeps(std::u16string_view t, std::size_t& i) {
    while (i < t.size() && IsSep(t[i])) ++i;
}

// "[SEP]size[SEP]*=[SEP]*(num),[SEP]*(num)[SEP]/>" at j; fills groups 1 and 2 and the end.
bool ImageRest(std::u16string_view t, std::size_t j, Match& m, std::size_t& end) {
    // Traced on "<img name=a size=20,10 />" with j at 11: the numbers span 17 to 19 and 20 to 22,
    // the last separator sits at 22 and end becomes 25. Exactly one separator is accepted before
    // size and before the closing slash, any number around the equals sign and after the comma.
    if (j >= t.size() || !IsSep(t[j])) return false;
    ++j;
    if (!At(t, j, u"size")) return false;
    j += 4;
    SkipSeps(t, j);
    if (j >= t.size() || t[j] != u'=') return false;
    ++j;
    SkipSeps(t, j);
    std::size_t e1 = Number(t, j);
    if (e1 == std::u16string_view::npos || e1 >= t.size() || t[e1] != u',') return false;
    m.groups[1] = std::u16string(t.substr(j, e1 - j));
    j = e1 + 1;
    SkipSeps(t, j);
    std::size_t e2 = Number(t, j);
    if (e2 == std::u16string_view::npos || e2 >= t.size() || !IsSep(t[e2]) || !At(t, e2 + 1, u"/>"))
        return false;
    m.groups[2] = std::u16string(t.substr(j, e2 - j));
    end = e2 + 3;
    return true;
}

// Tries the separators after the name's first character as its end, nearest first, so a name may
// itself hold separators: in "name=a b size=8,8" the space after a is refused because no size
// follows it, and the name becomes "a b".
bool ImageAt(std::u16string_view t, std::size_t p, Match& m) {
    std::size_t i = p + 4;
    if (i >= t.size() || !IsSep(t[i])) return false;
    ++i;
    if (!At(t, i, u"name")) return false;
    i += 4;
    SkipSeps(t, i);
    if (i >= t.size() || t[i] != u'=') return false;
    ++i;
    // The lazy separators before the lazy name match nothing: the name takes them instead.
    for (std::size_t nameEnd = i + 1; nameEnd < t.size(); ++nameEnd) {
        std::size_t end = 0;
        if (IsSep(t[nameEnd]) && ImageRest(t, nameEnd, m, end)) {
            m.pos = p;
            m.length = end - p;
            m.groups[0] = std::u16string(t.substr(i, nameEnd - i));
            return true;
        }
    }
    return false;
}

// Reads back the placeholders that UpdateOutputText writes, so its literals must stay in step with
// the strings built there, plain spaces included.
bool QuadAt(std::u16string_view t, std::size_t p, Match& m) {
    const std::size_t i = p + 11;  // after "<quad name="
    for (std::size_t nameEnd = i + 1; nameEnd < t.size(); ++nameEnd) {
        if (!At(t, nameEnd, u" size=")) continue;
        std::size_t j = nameEnd + 6;
        std::size_t e1 = Number(t, j);
        if (e1 == std::u16string_view::npos || !At(t, e1, u" width=")) continue;
        std::size_t k = e1 + 7;
        std::size_t e2 = Number(t, k);
        if (e2 == std::u16string_view::npos || !At(t, e2, u" />")) continue;
        m.pos = p;
        m.length = e2 + 3 - p;
        m.groups[0] = std::u16string(t.substr(i, nameEnd - i));
        m.groups[1] = std::u16string(t.substr(j, e1 - j));
        m.groups[2] = std::u16string(t.substr(k, e2 - k));
        return true;
    }
    return false;
}

// The target must be non-empty and free of white space. The first closing tag after it ends the
// link, so links do not nest; the text in between may be empty.
bool HrefAt(std::u16string_view t, std::size_t p, Match& m) {
    const std::size_t i = p + 6;  // after "<href="
    std::size_t k = i;
    while (k < t.size() && t[k] != u'>' && !IsWhite(t[k])) ++k;
    if (k == i || k >= t.size() || t[k] != u'>') return false;
    std::size_t close = t.find(u"</h>", k + 1);
    if (close == std::u16string_view::npos) return false;
    m.pos = p;
    m.length = close + 4 - p;
    m.groups[0] = std::u16string(t.substr(i, k - i));
    m.groups[1] = std::u16string(t.substr(k + 1, close - k - 1));
    m.groups[2] = u"</h>";
    return true;
}

// Jumping past a whole match keeps results from overlapping. After a refused opener the search
// moves on by one unit only, so a valid tag that starts inside the refused one is still found.
template <class F>
std::vector<Match> FindAll(std::u16string_view t, std::u16string_view opener, F&& at) {
    std::vector<Match> out;
    std::size_t pos = 0;
    while ((pos = t.find(opener, pos)) != std::u16string_view::npos) {
        Match m;
        if (at(t, pos, m)) {
            out.push_back(std::move(m));
            pos = out.back().pos + out.back().length;
        } else {
            ++pos;
        }
    }
    return out;
}

}  // namespace

std::vector<Match> FindImages(std::u16string_view t) {
    return FindAll(t, u"<img", ImageAt);
}
std::vector<Match> FindQuads(std::u16string_view t) {
    return FindAll(t, u"<quad name=", QuadAt);
}
std::vector<Match> FindHrefs(std::u16string_view t) {
    return FindAll(t, u"<href=", HrefAt);
}

std::u16string FormatNumber(float v) {
    // to_chars writes a dot whatever the locale, the only decimal mark Number accepts when the
    // quads are scanned back.
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::u16string(buf, r.ptr);
}

}  // namespace RichTextTags

// ---------------------------------------------------------------------------------------------
// RichText

namespace {

// The resource facade: templates and sprites from the asset bundles. The stand-in has no
// animation-controller asset kind, so an emote keeps the controller its template brings.
class FacadeAssets final : public RichTextAssets {
  public:
    bool IsAssetExist(const std::string& path) override {
        return ABTools::ResourcesManager::IsAssetExist(path);
    }
    std::shared_ptr<engine::TemplateAsset> LoadTemplate(const std::string& path) override {
        return ABTools::ResourcesManager::Load<engine::TemplateAsset>(path);
    }
    std::shared_ptr<engine::RuntimeAnimatorController> LoadController(const std::string&) override {
        return nullptr;
    }
    std::shared_ptr<engine::Sprite> LoadSprite(const std::string& name) override {
        return ABTools::ResourcesManager::LoadSprite(name);
    }
};

std::shared_ptr<RichTextAssets>& AssetsSlot() {
    static std::shared_ptr<RichTextAssets> assets = std::make_shared<FacadeAssets>();
    return assets;
}

// A size in plain decimal digits; a percent sign (admitted by the tag form) is no number.
std::optional<float> ParseSize(const std::u16string& s) {
    if (s.empty() || s.back() == u'%' || s.size() > 40) return std::nullopt;
    std::string ascii(s.begin(), s.end());
    float v = std::strtof(ascii.c_str(), nullptr);
    // Up to 40 characters can still overflow a float; the infinity is mapped to the limit that a
    // plain 2000 is clamped to, 1024.
    if (!std::isfinite(v)) return RichText::kMaxImageSize;
    return std::clamp(v, 0.0f, RichText::kMaxImageSize);
}

// Names chosen by chat text stay inside the interface folders.
bool SafeName(const std::u16string& n, bool allowSlash) {
    // Image names may hold folders, as in icons/coin; an emote name becomes one path segment, so a
    // slash is refused there too.
    if (n.empty() || n.size() > 128 || n[0] == u'/' || n.find(u"..") != std::u16string::npos) return false;
    for (char16_t c : n) {
        if (c < 0x20 || c == u'\\' || c == u':' || (!allowSlash && c == u'/')) return false;
    }
    return true;
}

std::string Format(const std::string& pattern, const std::string& arg) {
    std::string out = pattern;
    // The search resumes behind the inserted text, so a "{0}" inside the argument is not expanded
    // again and the loop ends.
    for (std::size_t at = out.find("{0}"); at != std::string::npos; at = out.find("{0}", at + arg.size())) {
        out.replace(at, 3, arg);
    }
    return out;
}

void PlaceInLabel(RectTransform* rect, engine::Transform* label, float w, float h) {
    rect->transform()->SetParent(label, false);
    rect->transform()->SetLocalPosition(Vector3());
    rect->transform()->SetLocalRotation(engine::Quaternion::identity());
    rect->transform()->SetLocalScale(Vector3::one());
    rect->SetAnchors(RichText::centerPos);
    rect->SetPivot(RichText::centerPos);
    rect->SetSizeDelta(Vector2(w, h));
}

}  // namespace

void RichText::SetAssets(std::shared_ptr<RichTextAssets> assets) {
    AssetsSlot() = assets ? std::move(assets) : std::make_shared<FacadeAssets>();
}

void RichText::SetText(const std::u16string& value) {
    if (value.empty()) {
        if (m_Text.empty()) return;
        m_Text.clear();
        SetVerticesDirty();
        UpdateOutputText();
        return;
    }
    m_Text = value;
    const auto generation = ++textGeneration_;
    // May set the text again (spaces become no-break spaces), which rebuilds: then once is enough.
    SetVerticesDirty();
    // Example: with space breaking off, setting "a b" on a new label counts 1, the nested call
    // stores the no-break form, counts 2 and rebuilds, and this outer call sees 2 and leaves.
    if (generation != textGeneration_) return;
    SetLayoutDirty();
    UpdateOutputText();
}

void RichText::SetTextWithNoBreakSpaces(const std::u16string& value) {
    std::u16string t = ReplaceSpace(value);
    if (t == m_Text) return;
    SetText(t);  // one rebuild: a second would make every image and log every warning twice
}

void RichText::SetEnableTouchEvent(bool v) {
    m_enableTouchEvent = v;
    // A label without links takes no raycasts even with touch on. UpdateOutputText applies the
    // same rule after a rebuild, so the two places must agree.
    SetRaycastTarget(v && !m_HrefInfos.empty());
}

// Measures the output text, since m_Text still holds the tags. Width is asked with zero extents,
// while preferredHeight passes the rect's current width, because wrapping decides the number of
// lines.
float RichText::preferredWidth() const {
    auto s = GetGenerationSettings(Vector2());
    return const_cast<RichText*>(this)->cachedTextGeneratorForLayout().GetPreferredWidth(m_OutputText, s) /
           pixelsPerUnit();
}

float RichText::preferredHeight() const {
    RectTransform* r = rectTransform();
    auto s = GetGenerationSettings(Vector2(r ? r->rect().width : 0.0f, 0.0f));
    return const_cast<RichText*>(this)->cachedTextGeneratorForLayout().GetPreferredHeight(m_OutputText, s) /
           pixelsPerUnit();
}

void RichText::UpdateOutputText() {
    static std::u16string s_TextBuilder;
    m_ImagesVertexIndex.clear();
    m_ImageTypeDict.clear();
    s_TextBuilder.clear();
    imageCount_ = 0;
    emoteCount_ = 0;
    // Length gained by the output over the source so far. A 25-unit tag replaced by a 31-unit
    // placeholder adds 6, so a tag at 40 in m_Text starts at 46 in the builder; a skipped tag
    // subtracts its whole length. It only feeds the number in the names of new image objects.
    long offset = 0;
    std::size_t copied = 0;
    // Records are filed under the number of their placeholder in the output (what the mesh build
    // counts), not of their tag: a skipped image has no placeholder.
    int placeholders = 0;

    const auto images = RichTextTags::FindImages(m_Text);
    for (std::size_t k = 0; k < images.size(); ++k) {
        const RichTextTags::Match& m = images[k];
        const std::u16string& name = m.groups[0];
        std::u16string placeholder;
        if (name.find(emoteTag) != std::u16string::npos) {
            // The tag's own numbers are ignored for emotes. With the default scale and minimum,
            // font size 24 gives max(24, 30) = 30 and font size 40 gives 40.
            float s = std::max(static_cast<float>(fontSize()) * emoteScale, static_cast<float>(emoteMinSize));
            s = std::clamp(s, 0.0f, kMaxImageSize);
            MakeEmote(placeholders, name, s);
            // The placeholder is added even when MakeEmote gives up, so the spot stays blank; with
            // no record under its number, the mesh pass leaves it alone.
            placeholder = u"<quad name=" + name + u" size=" + RichTextTags::FormatNumber(s) + u" width=" +
                          RichTextTags::FormatNumber(1.0f) + u" />";
        } else {
            auto w = ParseSize(m.groups[1]);
            auto h = ParseSize(m.groups[2]);
            if (!w || !h || *h <= 0.0f || !SafeName(name, true)) {
                // No placeholder for an image that cannot be sized or named safely.
                engine::Log::Warningf("[RichText] image skipped: {}", engine::Utf16ToUtf8(m.groups[0]));
                // The tag is cut out of the output, and placeholders is not raised, so later
                // records still match the numbering of the quads.
                s_TextBuilder.append(m_Text, copied, m.pos - copied);
                offset -= static_cast<long>(m.length);
                copied = m.pos + m.length;
                continue;
            }
            MakeImage(placeholders, name, *w, *h, static_cast<int>(static_cast<long>(m.pos) + offset));
            // The quad form takes a height and a width ratio: 20 by 10 becomes size=10 width=2.
            // The height test above keeps the division defined.
            placeholder = u"<quad name=" + name + u" size=" + RichTextTags::FormatNumber(*h) + u" width=" +
                          RichTextTags::FormatNumber(*w / *h) + u" />";
        }
        s_TextBuilder.append(m_Text, copied, m.pos - copied);
        s_TextBuilder += placeholder;
        ++placeholders;
        offset += static_cast<long>(placeholder.size()) - static_cast<long>(m.length);
        copied = m.pos + m.length;
    }
    s_TextBuilder.append(m_Text, copied);
    m_OutputText = s_TextBuilder;

    // With 5 pooled images and 2 used by this text, entries 2 to 4 are switched off and stay for
    // reuse.
    for (std::size_t i = static_cast<std::size_t>(imageCount_); i < m_ImagesPool.size(); ++i) {
        if (Image* img = m_ImagesPool[i].get()) img->SetEnabled(false);
    }
    for (std::size_t i = static_cast<std::size_t>(emoteCount_); i < m_EmotesPool.size(); ++i) {
        if (Image* img = m_EmotesPool[i].get()) img->SetEnabled(false);
    }

    // Links must come after images: their ranges count characters of the final output, and a
    // placeholder swapped in later would shift them.
    s_TextBuilder.clear();
    m_HrefInfos.clear();
    copied = 0;
    for (const auto& m : RichTextTags::FindHrefs(m_OutputText)) {
        s_TextBuilder.append(m_OutputText, copied, m.pos - copied);
        HrefInfo info;
        // Four vertices per character: for "Hi <href=a>go</h>" the builder holds 3 characters, so
        // the link runs from vertex 12 to (3 + 2) * 4 - 1 = 19. Earlier links are already stripped
        // from the builder, so the count holds for the final text.
        info.startIndex = static_cast<int>(s_TextBuilder.size() * 4);
        info.endIndex = static_cast<int>((s_TextBuilder.size() + m.groups[1].size()) * 4) - 1;
        info.name = engine::Utf16ToUtf8(m.groups[0]);
        m_HrefInfos.push_back(std::move(info));
        s_TextBuilder += m.groups[1];
        copied = m.pos + m.length;
    }
    s_TextBuilder.append(m_OutputText, copied);
    SetRaycastTarget(m_enableTouchEvent && !m_HrefInfos.empty());
    m_OutputText = s_TextBuilder;
}

void RichText::MakeEmote(int k, const std::u16string& tagged, float size) {
    // "emote,smile" becomes smile, and by default the path
    // Assets/Res/UI/prefab/emote/smile.prefab. A return before emoteCount_ is raised leaves no
    // record and uses up no pool slot.
    std::u16string n = tagged;
    for (std::size_t at = n.find(emoteTag); at != std::u16string::npos; at = n.find(emoteTag, at)) {
        n.erase(at, emoteTag.size());
    }
    if (!SafeName(n, false)) {
        engine::Log::Warningf("[RichText] emote skipped: {}", engine::Utf16ToUtf8(n));
        return;
    }
    const std::string name = engine::Utf16ToUtf8(n);
    const std::string path = Format(emoteResPath, name);
    const auto& assets = AssetsSlot();
    if (!assets || !assets->IsAssetExist(path)) return;
    bool made = false;
    if (static_cast<std::size_t>(emoteCount_) >= m_EmotesPool.size()) {
        auto tmpl = assets->LoadTemplate(path);
        if (!engine::IsAlive(tmpl)) return;
        GameObject* go = engine::Instantiate(tmpl->tree(), transform());
        if (!go) return;
        Image* img = go->GetComponent<Image>();
        if (!img || !engine::GetRect(go)) {
            engine::Log::Warningf("[RichText] emote template without an image: {}", path);
            // The instance already hangs under the label but is in no pool, so a later rebuild
            // could neither reuse nor disable it.
            engine::Object::DestroyImmediate(go);
            return;
        }
        Extension::SetLayerById(go, gameObject()->layer());
        m_EmotesPool.emplace_back(img);
        made = true;
    }
    const int index = emoteCount_++;
    Image* img = m_EmotesPool[static_cast<std::size_t>(index)].get();
    if (!img) return;
    if (!made) {
        auto controller = assets->LoadController(Format(emoteAnimatorPath, name));
        auto* animator = img->GetComponent<engine::Animator>();
        if (animator && controller) animator->runtimeAnimatorController = controller;
        img->SetEnabled(true);
    }
    img->gameObject()->SetActive(true);
    PlaceInLabel(engine::GetRect(img->gameObject()), transform(), size, size);
    m_ImageTypeDict[k] = ImageUnit(ImageType::Emote, index);
}

void RichText::MakeImage(int k, const std::u16string& n, float w, float h, int objectNumber) {
    // Dead references are dropped first, so that the pool entry picked below is a living image;
    // get() on a dead one would give null.
    std::erase_if(m_ImagesPool, [](const engine::Ref<Image>& r) { return !r; });
    m_ImageTypeDict[k] = ImageUnit(ImageType::Img, imageCount_);
    ++imageCount_;
    if (m_ImagesPool.size() < static_cast<std::size_t>(imageCount_)) {
        GameObject* go = GameObject::Create("rich_text_img_" + std::to_string(objectNumber));
        go->SetLayer(gameObject()->layer());
        auto* rect = go->AddComponent<RectTransform>();
        PlaceInLabel(rect, transform(), w, h);
        m_ImagesPool.emplace_back(go->AddComponent<Image>());
    }
    Image* img = m_ImagesPool[static_cast<std::size_t>(imageCount_ - 1)].get();
    const std::string name = engine::Utf16ToUtf8(n);
    const auto& current = img->sprite();
    if (!(current && current->name() == name)) {
        const auto& assets = AssetsSlot();
        img->SetSprite(assets ? assets->LoadSprite(name) : nullptr);
    }
    RectTransform* rect = engine::GetRect(img->gameObject());
    rect->SetSizeDelta(Vector2(w, h));
    rect->SetPivot(centerPos);
    rect->SetAnchors(centerPos);
    img->SetEnabled(true);
}

Image* RichText::UnitImage(const ImageUnit& u) const {
    const auto& pool = u.m_imageType == ImageType::Emote ? m_EmotesPool : m_ImagesPool;
    if (u.index < 0 || static_cast<std::size_t>(u.index) >= pool.size()) return nullptr;
    return pool[static_cast<std::size_t>(u.index)].get();
}

void RichText::OnPopulateMesh(engine::VertexHelper& vh) {
    // The base class builds from m_Text, so the output is lent to it for this one call. Going
    // through SetText instead would start another rebuild from inside the mesh build.
    std::swap(m_Text, m_OutputText);
    Text::OnPopulateMesh(vh);
    std::swap(m_Text, m_OutputText);

    m_ImagesVertexIndex.clear();
    for (const auto& q : RichTextTags::FindQuads(m_OutputText)) {
        // This is the last vertex of the placeholder's opening character: a quad at output
        // position 3 has vertices 12 to 15, so 15 is stored. Positions are scanned anew because
        // stripping links moves the placeholders behind them.
        m_ImagesVertexIndex.push_back(static_cast<int>(q.pos * 4 + 3));
    }
    const int count = vh.currentVertCount();
    const float size = static_cast<float>(fontSize());
    for (std::size_t k = 0; k < m_ImagesVertexIndex.size(); ++k) {
        auto it = m_ImageTypeDict.find(static_cast<int>(k));
        if (it == m_ImageTypeDict.end()) continue;
        ImageUnit& unit = it->second;
        Image* img = UnitImage(unit);
        RectTransform* rect = img ? engine::GetRect(img->gameObject()) : nullptr;
        if (!rect) continue;
        const Vector2 wh = rect->rect().size();
        const Vector2 pivot = rect->pivot();
        const int a = m_ImagesVertexIndex[k];
        // An index past the end means the generator made no vertices for this placeholder, as when
        // text is cut off. wrap then hides the image until a later build reaches it.
        if (a < count) {
            engine::UIVertex v;
            vh.PopulateUIVertex(v, a);
            // Leads from the corner vertex to the image's pivot. For a 40 by 40 image with a
            // centre pivot and font size 20, f is 10, so the pivot lands at x + 20 and y + 20 -
            // 10. At a height of 20 or less f would not be positive, and 20 / 10 = 2 is used.
            float f = (wh.y - size) * 0.5f;
            if (f <= 0.0f) f = static_cast<float>(fontSize() / 10);
            unit.pos = Vector2(wh.x * pivot.x + v.position.x, wh.y * (1.0f - pivot.y) + (v.position.y - f));
            engine::UIVertex first;
            vh.PopulateUIVertex(first, a - 3);
            // Collapsing the quad onto its first vertex leaves it no area, so the placeholder
            // itself draws nothing. The position had to be read from vertex a before this
            // overwrites it.
            for (int j = a - 2; j <= a; ++j) {
                vh.PopulateUIVertex(v, j);
                v.position = first.position;
                vh.SetUIVertex(v, j);
            }
            unit.wrap = false;
        } else {
            unit.wrap = true;
        }
    }

    for (HrefInfo& info : m_HrefInfos) {
        info.boxes.clear();
        if (info.startIndex >= count) continue;
        engine::UIVertex v;
        vh.PopulateUIVertex(v, info.startIndex);
        engine::Bounds bounds(v.position, Vector3());
        // Stops short of endIndex, the last vertex: three corners of an upright rectangle already
        // span it.
        for (int i = info.startIndex; i < info.endIndex && i < count; ++i) {
            vh.PopulateUIVertex(v, i);
            // A vertex left of the current box is taken as a line wrap: a box over x 50 to 100
            // followed by a vertex at 0 is closed, and a new one starts there.
            if (v.position.x < bounds.min().x) {
                info.boxes.emplace_back(Vector2(bounds.min().x, bounds.min().y),
                                        Vector2(bounds.size().x, bounds.size().y));
                bounds = engine::Bounds(v.position, Vector3());
            } else {
                bounds.Encapsulate(v.position);
            }
        }
        info.boxes.emplace_back(Vector2(bounds.min().x, bounds.min().y),
                                Vector2(bounds.size().x, bounds.size().y));
    }

    // A second mesh build before the next frame replaces the pending routine, so placement runs
    // once, with the newest positions.
    if (placeRoutine_) StopRoutine(placeRoutine_);
    placeRoutine_ = StartRoutine(PlaceImagesNextFrame());
}

engine::Routine RichText::PlaceImagesNextFrame() {
    co_await engine::NextFrame{};
    for (auto& [k, unit] : m_ImageTypeDict) {
        Image* img = UnitImage(unit);
        if (!img) continue;
        img->transform()->SetLocalPosition(Vector3(unit.pos.x, unit.pos.y, 0.0f));
        img->SetEnabled(!unit.wrap);
    }
}

void RichText::OnPointerClick(engine::PointerEventData& eventData) {
    // The boxes were built from mesh vertices in the label's local space, so the pointer is
    // converted to it. The first box hit ends the click; one outside all boxes is passed on.
    Vector2 local;
    engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(rectTransform(), eventData.position,
                                                                     eventData.pressEventCamera, local);
    for (const HrefInfo& info : m_HrefInfos) {
        for (const engine::Rect& box : info.boxes) {
            if (!box.Contains(local)) continue;
            // The callbacks may change this label's text: keep the name.
            const std::string name = info.name;
            // The delegate may also destroy the label or set another delegate.
            if (const DelegateHrefOnClick onClick = OnHrefOnClickDelegate)
                if (!engine::CallOut(this, [&] { onClick(name); })) return;
            if (auto e = m_OnHrefClick) e->Invoke(name);
            return;
        }
    }
    PassEvent<engine::EventKind::PointerClick>(eventData);
}

template <class Kind>
void RichText::PassEvent(engine::PointerEventData& data) {
    // Guards against recursion: a handler reached below may route the click back to this label,
    // which would otherwise raycast and pass it on again.
    if (hasPassedEvent) return;
    hasPassedEvent = true;
    // Cleared however the handlers below end, a throw included: a flag left set would drop
    // every later click this label should pass on.
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{hasPassedEvent};
    if (auto* es = engine::EventSystem::current()) {
        std::vector<engine::RaycastResult> results;
        es->RaycastAll(data, results);
        for (const auto& r : results) {
            GameObject* go = r.gameObject.get();
            // The label may be among its own hits, and executing on it would re-enter
            // OnPointerClick. The loop ends at the first object for which Execute returns true.
            if (!go || go == gameObject()) continue;
            if (engine::ExecuteEvents::Execute<Kind>(go, data)) break;
        }
    }
}

}  // namespace QM
