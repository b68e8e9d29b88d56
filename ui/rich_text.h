#pragma once
// ExtText: a label with a text id resolved through the localisation table, that keeps spaces
// from breaking lines (no-break spaces) unless space breaking is on.
// RichText: an ExtText with inline images, animated emotes and clickable links. Its text is
// rewritten into an output text for the generator (image tags become placeholder quads, link tags
// are stripped and their vertex ranges remembered); after each mesh build pooled image objects
// are placed over the placeholders (one frame later) and link hit boxes are computed.
//
// Contract (main thread only):
//  1. Mesh convention: vertices 4i .. 4i+3 belong to output character i (tags included).
//  2. Image and emote names come from chat text: a name that is empty, absolute, contains "..",
//     a backslash, a ':' or a control character (emotes: also a '/') loads nothing; sizes are
//     clamped to [0, kMaxImageSize]; a zero height, a size with '%' or a missing asset skips the
//     image (its tag stays plain text or the placeholder stays undrawn), never a crash.
//  3. Pools live as long as the label: surplus entries are only disabled, entries are reused in
//     order on every rebuild.
//  4. The shared builder and scanners are statics: each rebuild uses them to completion.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/assets/asset.h"
#include "engine/loop/routine.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_event.h"

namespace QM {

class ExtText : public engine::Text {
  public:
    static constexpr char16_t noBreakingSpace[] = u"\u00A0";
    static constexpr char16_t breakingSpace[] = u" ";

    const std::string& textId() const { return mTextId; }
    void SetTextId(std::string id) { mTextId = std::move(id); }
    bool enbaleSpaceBreaking = false;

    // Stores the flag and rewrites the current text (spaces <-> no-break spaces).
    void EnableSpaceBreaking(bool bVar);
    static std::u16string ReplaceSpace(const std::u16string& str);
    void SetVerticesDirty() override;

  protected:
    void Awake() override;

    std::string mTextId;
};

// Where labels find emote templates, their animation controllers and sprites (the resource
// facade once it is wired in; tests give fixtures).
class RichTextAssets {
  public:
    virtual ~RichTextAssets() = default;
    virtual bool IsAssetExist(const std::string& path) = 0;
    virtual std::shared_ptr<engine::TemplateAsset> LoadTemplate(const std::string& path) = 0;
    virtual std::shared_ptr<engine::RuntimeAnimatorController> LoadController(const std::string& path) = 0;
    virtual std::shared_ptr<engine::Sprite> LoadSprite(const std::string& name) = 0;
};

class RichText : public ExtText, public engine::IPointerClickHandler {
  public:
    enum class ImageType { Emote = 1, Img = 2 };
    struct ImageUnit {
        ImageUnit() = default;
        ImageUnit(ImageType typ, int idx) : m_imageType(typ), index(idx) {}
        ImageType m_imageType = ImageType::Img;
        int index = 0;
        engine::Vector2 pos;
        bool wrap = false;
    };
    struct HrefInfo {
        int startIndex = 0;
        int endIndex = 0;
        std::string name;
        std::vector<engine::Rect> boxes;
    };
    using DelegateHrefOnClick = std::function<void(const std::string& hrefString)>;
    class HrefClickEvent : public engine::UIEvent<std::string> {};

    static constexpr float kMaxImageSize = 1024.0f;
    static inline const std::u16string emoteTag = u"emote,";
    static inline const engine::Vector2 centerPos{0.5f, 0.5f};

    // The asset source of every label (null: nothing loads).
    // Where templates and sprites come from: the resource facade unless replaced; null restores it.
    static void SetAssets(std::shared_ptr<RichTextAssets> assets);

    std::string emoteResPath = "Assets/Res/UI/prefab/emote/{0}.prefab";
    std::string emoteAnimatorPath = "Assets/Res/UI/prefab/emote/{0}.controller";
    float emoteScale = 1.0f;
    int emoteMinSize = 30;
    DelegateHrefOnClick OnHrefOnClickDelegate;
    std::shared_ptr<HrefClickEvent> m_OnHrefClick = std::make_shared<HrefClickEvent>();

    // The text property: an empty value clears a non-empty label; any other value (also the
    // current one) is stored and the output rebuilt.
    void SetText(const std::u16string& value) override;
    // The scripts' SetText: spaces become no-break spaces; an unchanged result does nothing.
    void SetTextWithNoBreakSpaces(const std::u16string& value);
    bool enableTouchEvent() const { return m_enableTouchEvent; }
    void SetEnableTouchEvent(bool v);

    float preferredWidth() const override;
    float preferredHeight() const override;

    void OnPointerClick(engine::PointerEventData& eventData) override;

    const std::u16string& outputText() const { return m_OutputText; }
    const std::vector<HrefInfo>& hrefInfos() const { return m_HrefInfos; }
    const std::map<int, ImageUnit>& imageUnits() const { return m_ImageTypeDict; }
    const std::vector<int>& imagesVertexIndex() const { return m_ImagesVertexIndex; }
    const std::vector<engine::Ref<engine::Image>>& imagesPool() const { return m_ImagesPool; }
    const std::vector<engine::Ref<engine::Image>>& emotesPool() const { return m_EmotesPool; }

  protected:
    void OnPopulateMesh(engine::VertexHelper& vh) override;

  private:
    void UpdateOutputText();
    void MakeEmote(int k, const std::u16string& name, float size);
    void MakeImage(int k, const std::u16string& name, float w, float h, int objectNumber);
    engine::Image* UnitImage(const ImageUnit& u) const;
    engine::Routine PlaceImagesNextFrame();
    template <class Kind>
    void PassEvent(engine::PointerEventData& data);

    std::vector<engine::Ref<engine::Image>> m_ImagesPool;
    std::vector<int> m_ImagesVertexIndex;
    std::vector<engine::Ref<engine::Image>> m_EmotesPool;
    std::map<int, ImageUnit> m_ImageTypeDict;
    bool m_enableTouchEvent = true;
    std::u16string m_OutputText;
    std::vector<HrefInfo> m_HrefInfos;
    bool hasPassedEvent = false;
    std::uint64_t textGeneration_ = 0;  // counts text writes, so a nested write is noticed
    int imageCount_ = 0;
    int emoteCount_ = 0;
    engine::RoutineHandle placeRoutine_;
};

// Scanners of the label's three tag forms (exposed for tests). Positions are UTF-16 units.
namespace RichTextTags {
struct Match {
    std::size_t pos = 0;
    std::size_t length = 0;
    std::u16string groups[3];
};
// Successive non-overlapping matches, left to right.
std::vector<Match> FindImages(std::u16string_view text);
std::vector<Match> FindQuads(std::u16string_view text);
std::vector<Match> FindHrefs(std::u16string_view text);
// The shortest decimal form of v ("30", "0.5").
std::u16string FormatNumber(float v);
}  // namespace RichTextTags

}  // namespace QM
