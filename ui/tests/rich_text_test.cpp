/*
 * Runs the rich-text label in a small UI scene, from tagged text through to placed images and link
 * clicks. A test sets the text and forces a canvas update, which builds the output text, the mesh,
 * the link boxes and the image records; a further frame is needed before the images move to their
 * places. Clicks go in through the scene's event system as screen points, so hit testing and
 * passing on to objects below take part. The asset source and the localization table are static
 * state, set for a test and cleared after it. The tag scanners are tested directly, without a
 * scene.
 */
#include "ui/rich_text.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/core/transform.h"
#include "engine/ui/canvas_renderer.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/utf16.h"
#include "testing/engine_test.h"
#include "testing/log_capture.h"
#include "testing/ui_scene.h"
#include "ui/localization_mananger.h"
#include "ui/ui_widgets.h"

namespace {

using engine::Vector2;
using engine::Vector3;
using QM::RichText;

// Two sprites and one emote template ("smile") with its controller; records every path asked.
class FixtureAssets final : public QM::RichTextAssets {
  public:
    FixtureAssets() {
        auto tex = std::make_shared<engine::Texture>("atlas", 64, 64);
        sprites["icon"] = std::make_shared<engine::Sprite>("icon", tex, engine::SpriteRect{});
        sprites["star"] = std::make_shared<engine::Sprite>("star", tex, engine::SpriteRect{});
        smile = std::make_shared<engine::TemplateAsset>(
            "smile", nlohmann::json::parse(R"({"name": "smile", "components": [
                {"type": "UI.RectTransform"}, {"type": "UI.Image"}, {"type": "Engine.Animator"}]})"));
        controller =
            std::make_shared<engine::RuntimeAnimatorController>(engine::RuntimeAnimatorController{"smile"});
    }
    // Recorded before the answer is known, so refused lookups also show up in asked, which is what
    // the test for rejected names reads.
    bool IsAssetExist(const std::string& path) override {
        asked.push_back(path);
        return path == kSmile;
    }
    std::shared_ptr<engine::TemplateAsset> LoadTemplate(const std::string& path) override {
        asked.push_back(path);
        // Hands out the same template object on each call; a second emote on screen would have to
        // come from the label's own pool or a new instance, not from here.
        return path == kSmile ? smile : nullptr;
    }
    std::shared_ptr<engine::RuntimeAnimatorController> LoadController(const std::string& path) override {
        asked.push_back(path);
        return path == "Assets/Res/UI/prefab/emote/smile.controller" ? controller : nullptr;
    }
    std::shared_ptr<engine::Sprite> LoadSprite(const std::string& name) override {
        asked.push_back(name);
        auto it = sprites.find(name);
        return it == sprites.end() ? nullptr : it->second;
    }

    static constexpr const char* kSmile = "Assets/Res/UI/prefab/emote/smile.prefab";
    std::map<std::string, std::shared_ptr<engine::Sprite>> sprites;
    std::shared_ptr<engine::TemplateAsset> smile;
    std::shared_ptr<engine::RuntimeAnimatorController> controller;
    std::vector<std::string> asked;
};

// Stands behind the label and counts the clicks that the label lets through.
class Clicks final : public engine::Component, public engine::IPointerClickHandler {
  public:
    void OnPointerClick(engine::PointerEventData&) override { ++count; }
    int count = 0;
};

class ThrowsOnce final : public engine::Component, public engine::IPointerClickHandler {
  public:
    void OnPointerClick(engine::PointerEventData&) override {
        // Counts before throwing, so a count of 2 means both clicks arrived, including the one
        // that failed.
        if (++count == 1) throw std::runtime_error("handler failed");
    }
    int count = 0;
};

class RichTextTest : public qmtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        QM::RegisterUiWidgets();
        assets = std::make_shared<FixtureAssets>();
        // The asset source belongs to the class, not to one label, so it also serves the second
        // label made by a test and has to be reset in TearDown.
        RichText::SetAssets(assets);
        scene = qmtest::UiScene::Create();
        // The label spans local x -100..100, y -50..50; its centre is the screen centre (640, 360).
        rect = scene.Element("label", Vector2(200, 100));
        label = rect->gameObject()->AddComponent<RichText>();
        label->SetFontSize(20);
        // Links are reported by two routes, this delegate and the event on the next line; each
        // fills its own list so that a test can tell which one fired.
        label->OnHrefOnClickDelegate = [this](const std::string& n) { delegated.push_back(n); };
        label->m_OnHrefClick->AddListener([this](std::string n) { raised.push_back(n); });
    }
    void TearDown() override {
        RichText::SetAssets(nullptr);
        QM::LocalizationMananger::Clear();
        EngineTest::TearDown();
    }
    // The forced update makes the output text, link boxes and image records readable at once.
    // Image positions are not ready yet; tests that need them step one frame.
    void Set(const char* utf8) {
        label->SetText(engine::Utf8ToUtf16(utf8));
        engine::ForceUpdateCanvases();
    }
    std::string Output() const { return engine::Utf16ToUtf8(label->outputText()); }
    // Takes screen coordinates. With the label centred on (640, 360), local is screen minus
    // centre: (560, 400) is local (-80, 40).
    void Click(Vector2 screen) {
        scene.events->PointerDown(screen);
        scene.events->PointerUp(screen);
    }

    std::shared_ptr<FixtureAssets> assets;
    qmtest::UiScene scene;
    engine::RectTransform* rect = nullptr;
    RichText* label = nullptr;
    std::vector<std::string> delegated, raised;
};

// The scanners return each match with its position and captured groups: name, width and height for
// an image, name and content for a link. A bar is accepted where a space may stand between the
// parts.
TEST(RichTextTagsTest, ScannersFollowTheTagForms) {
    using QM::RichTextTags::FindImages;
    auto m = FindImages(u"x<img name=a b size=1.5,.5 /><img|name=c|size=2,3|/>");
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].groups[0], u"a b");
    EXPECT_EQ(m[0].groups[1], u"1.5");
    EXPECT_EQ(m[0].groups[2], u".5");
    EXPECT_EQ(m[1].groups[0], u"c");
    // One character for the "x" and 28 for the first tag put the second tag at 29.
    EXPECT_EQ(m[1].pos, 29u);
    // The lazy name keeps leading separators and runs on to the first complete tag.
    m = FindImages(u"<img name= a size=1,x /> <img name=b size=2,3 />");
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].groups[0], u" a size=1,x /> <img name=b");
    // A number needs a digit after its point, though ".5" above needs none before it.
    EXPECT_EQ(FindImages(u"<img name=a size=5.,3 />").size(), 0u);
    // The scanner lets a percentage through with its sign; it is the label that later refuses such
    // a size and skips the image.
    EXPECT_EQ(FindImages(u"<img name=a size=50%,3 />")[0].groups[1], u"50%");
    // A space in the name rules out the first link. The second one runs to its closing tag, so the
    // opening tag nested in it is plain content.
    auto h = QM::RichTextTags::FindHrefs(u"<href=a b>x</h><href=k>v<href=z>w</h>");
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0].groups[0], u"k");
    EXPECT_EQ(h[0].groups[1], u"v<href=z>w");
    // A no-break space in the name counts as a space too, which matters because the label stores
    // its text with spaces turned into no-break ones.
    EXPECT_EQ(QM::RichTextTags::FindHrefs(u"<href=a\u00A0b>x</h>").size(), 0u);
    auto q = QM::RichTextTags::FindQuads(u"ab<quad name=x size=30 width=1 />");
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].pos, 2u);
    EXPECT_EQ(QM::RichTextTags::FormatNumber(30), u"30");
    EXPECT_EQ(QM::RichTextTags::FormatNumber(0.5f), u"0.5");
}

TEST_F(RichTextTest, ImageTagBecomesAPlaceholderAndAPlacedImage) {
    Set("a<img name=icon size=40,20 />b");
    // The placeholder's size is the image height and its width a ratio: 40 / 20 = 2.
    EXPECT_EQ(Output(), "a<quad name=icon size=20 width=2 />b");
    ASSERT_EQ(label->imagesPool().size(), 1u);
    engine::Image* img = label->imagesPool()[0].get();
    EXPECT_EQ(img->gameObject()->name(), "rich_text_img_1");
    EXPECT_EQ(img->sprite(), assets->sprites["icon"]);
    EXPECT_EQ(engine::GetRect(img->gameObject())->rect().size(), Vector2(40, 20));
    // Four vertices per character: "a" owns 0 to 3, the placeholder 4 to 7, and the index kept is
    // that of its last vertex.
    EXPECT_EQ(label->imagesVertexIndex(), (std::vector<int>{7}));
    // The quad's bottom-left (-90, 30); f = 20 / 10 = 2 since (H - size) / 2 is 0.
    const auto& unit = label->imageUnits().at(0);
    // The image's centre: x is -90 plus half the width of 40, y is 30 plus half the height of 20
    // less the 2 from above.
    EXPECT_EQ(unit.pos, Vector2(-70, 38));
    EXPECT_FALSE(unit.wrap);
    const auto& verts = label->canvasRenderer()->mesh().vertices;
    // Collapsing the four corners into one point leaves the placeholder with no area, so nothing
    // is drawn under the image.
    for (int v = 5; v <= 7; ++v) EXPECT_EQ(verts[v], verts[4]) << v;
    // Placed one frame after the text.
    EXPECT_EQ(img->transform()->localPosition(), Vector3());
    StepFrames(1);
    EXPECT_EQ(img->transform()->localPosition(), Vector3(-70, 38, 0));
    EXPECT_TRUE(img->enabled());
}

TEST_F(RichTextTest, EmoteSizeFollowsTheFontWithAMinimum) {
    Set("<img name=emote,smile size=10,10 />");
    // The tag's 10,10 is ignored for an emote. At font size 20 the minimum of 30 applies; at 40
    // the font size wins.
    EXPECT_EQ(Output(), "<quad name=emote,smile size=30 width=1 />");
    ASSERT_EQ(label->emotesPool().size(), 1u);
    engine::Image* emote = label->emotesPool()[0].get();
    EXPECT_EQ(engine::GetRect(emote->gameObject())->rect().size(), Vector2(30, 30));
    EXPECT_EQ(emote->transform()->parent(), label->transform());
    label->SetFontSize(40);
    Set("<img name=emote,smile size=10,10 />");
    ASSERT_EQ(label->emotesPool().size(), 1u);  // reused
    EXPECT_EQ(engine::GetRect(emote->gameObject())->rect().size(), Vector2(40, 40));
    // The template's Animator names no controller, so this one must have been fetched through
    // LoadController and assigned by the label.
    EXPECT_EQ(emote->GetComponent<engine::Animator>()->runtimeAnimatorController, assets->controller);
    // A missing template leaves no record; its placeholder stays.
    Set("<img name=emote,frown size=10,10 />");
    EXPECT_EQ(Output(), "<quad name=emote,frown size=40 width=1 />");
    EXPECT_TRUE(label->imageUnits().empty());
}

TEST_F(RichTextTest, LinkClickReachesTheScripts) {
    Set("<href=item_7>Sword</h>");
    EXPECT_EQ(Output(), "Sword");
    ASSERT_EQ(label->hrefInfos().size(), 1u);
    EXPECT_EQ(label->hrefInfos()[0].startIndex, 0);
    // The range is in vertices with the end included: five characters of four give 0 to 19, the
    // tags themselves taking no vertices.
    EXPECT_EQ(label->hrefInfos()[0].endIndex, 19);
    ASSERT_EQ(label->hrefInfos()[0].boxes.size(), 1u);
    EXPECT_EQ(label->hrefInfos()[0].boxes[0], engine::Rect(-100, 30, 50, 20));
    Click(Vector2(560, 400));
    EXPECT_EQ(delegated, (std::vector<std::string>{"item_7"}));
    EXPECT_EQ(raised, (std::vector<std::string>{"item_7"}));
}

TEST_F(RichTextTest, WrappedLinkHasABoxPerLine) {
    // At 10 units a character, 60 units hold six. "ab" and "cdef" fill the first line, so its box
    // starts at -10 and is 40 wide; "ghij" wraps to the left edge at -30.
    rect->SetSizeDelta(Vector2(60, 100));
    // A new box starts where a vertex lies left of the box so far: the link starts mid-line.
    Set("ab<href=long>cdefghij</h>");
    ASSERT_EQ(label->hrefInfos().size(), 1u);
    const auto& boxes = label->hrefInfos()[0].boxes;
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], engine::Rect(-10, 30, 40, 20));
    EXPECT_EQ(boxes[1], engine::Rect(-30, 10, 40, 20));
    Click(Vector2(615, 375));  // second line, local (-25, 15)
    EXPECT_EQ(raised, (std::vector<std::string>{"long"}));
}

// A label without links must not block pointer events for what lies under it, and switching touch
// off has to take effect without setting the text again.
TEST_F(RichTextTest, HitTargetOnlyWithLinksAndTheFlag) {
    Set("plain");
    EXPECT_FALSE(label->raycastTarget());
    Set("<href=a>x</h>");
    EXPECT_TRUE(label->raycastTarget());
    label->SetEnableTouchEvent(false);
    EXPECT_FALSE(label->raycastTarget());
}

TEST_F(RichTextTest, OtherClicksPassToWhatLiesBelow) {
    auto* below = scene.Element("below", Vector2(400, 200));
    // Sibling 0 is drawn first and so lies behind the label. The Image gives it something for the
    // pointer to hit.
    below->transform()->SetSiblingIndex(0);
    below->gameObject()->AddComponent<engine::Image>();
    auto* clicks = below->gameObject()->AddComponent<Clicks>();
    Set("<href=a>x</h> text");
    // Local (60, -30), far from the link box, which covers only the first character in the
    // top-left corner.
    Click(Vector2(700, 330));  // inside the label, outside the link
    EXPECT_EQ(clicks->count, 1);
    EXPECT_TRUE(raised.empty());
    Click(Vector2(545, 400));  // on the link
    // Still 1: a click that a link has used is not passed on as well.
    EXPECT_EQ(clicks->count, 1);
    EXPECT_EQ(raised.size(), 1u);
}

TEST_F(RichTextTest, PooledImagesAreReused) {
    Set("<img name=icon size=10,10 /><img name=star size=10,10 /><img name=icon size=10,10 />");
    ASSERT_EQ(label->imagesPool().size(), 3u);
    std::vector<engine::Image*> first;
    for (auto& r : label->imagesPool()) first.push_back(r.get());
    Set("<img name=star size=10,10 />");
    ASSERT_EQ(label->imagesPool().size(), 3u);
    // Pool entries are reused by position, not by sprite: the first one held "icon" and now shows
    // "star".
    EXPECT_TRUE(first[0]->enabled());
    EXPECT_FALSE(first[1]->enabled());
    EXPECT_FALSE(first[2]->enabled());
    // Surplus images are disabled, not destroyed, so the next longer text can take the same
    // objects back.
    EXPECT_TRUE(engine::IsAlive(first[2]));
    Set("<img name=icon size=10,10 /><img name=star size=10,10 /><img name=icon size=10,10 />");
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(label->imagesPool()[i].get(), first[i]);
        EXPECT_TRUE(first[i]->enabled());
    }
}

TEST_F(RichTextTest, SameTextRebuildsEmptyOnEmptyDoesNot) {
    Set("abc");
    label->SetText(u"abc");
    // Setting an equal, non-empty text still marks the mesh for rebuilding; only the empty case
    // below is skipped.
    EXPECT_TRUE(label->verticesDirty());
    Set("");
    engine::ForceUpdateCanvases();
    label->SetText(u"");
    EXPECT_FALSE(label->verticesDirty());
    label->SetTextWithNoBreakSpaces(u"a b");
    EXPECT_EQ(label->text(), u"a\u00A0b");
    engine::ForceUpdateCanvases();
    // The argument differs from the stored text by its space, yet counts as unchanged, so the
    // comparison has to allow for the replacement.
    label->SetTextWithNoBreakSpaces(u"a b");
    EXPECT_FALSE(label->verticesDirty());
}

TEST_F(RichTextTest, ImageCutOffByOverflowStaysHidden) {
    // A height of 30 has room for one line of 20 but not two, so the image on the second line is
    // cut off.
    rect->SetSizeDelta(Vector2(200, 30));
    Set("line\n<img name=icon size=20,20 />");
    EXPECT_TRUE(label->imageUnits().at(0).wrap);
    StepFrames(1);
    EXPECT_FALSE(label->imagesPool()[0]->enabled());
}

TEST_F(RichTextTest, UnsafeNamesAndBadSizesAreSkipped) {
    qmtest::LogCapture logs;
    Set("a<img name=icon size=40,0 />b<img name=icon size=50%,10 />c<img name=/etc/x size=4,4 />d");
    // A skipped image leaves no placeholder, unlike an emote whose template is missing. A height
    // of 0 could not give a width ratio either.
    EXPECT_EQ(Output(), "abcd");
    EXPECT_TRUE(label->imagesPool().empty());
    EXPECT_TRUE(logs.Contains(engine::LogLevel::Warning, "[RichText] image skipped"));
    Set("<img name=emote,../../secret size=1,1 /><img name=emote,a/b size=1,1 />");
    // Looks at what was asked for, not at what was found: a name with ".." must be turned away
    // before any lookup.
    for (const auto& p : assets->asked) EXPECT_EQ(p.find(".."), std::string::npos) << p;
    EXPECT_TRUE(label->imageUnits().empty());
    Set("<img name=icon size=99999,20 />");
    // A huge size is not a reason to skip; the width is limited to the maximum and the image still
    // appears.
    EXPECT_EQ(engine::GetRect(label->imagesPool()[0]->gameObject())->rect().width, RichText::kMaxImageSize);
}

TEST_F(RichTextTest, ExtTextTakesItsTextIdAtCreation) {
    QM::LocalizationMananger::UpdateLocalizeInfo("ui_title", "Hello world");
    auto* obj = scene.Element("title", Vector2(100, 20))->gameObject();
    // Kept inactive while the component is added, so that the text id is already set when
    // activation lets the component initialise and look up its text.
    obj->SetActive(false);
    auto* t = obj->AddComponent<QM::ExtText>();
    t->SetTextId("ui_title");
    obj->SetActive(true);
    EXPECT_EQ(t->text(), u"Hello\u00A0world");
    // The switch works on the text already shown, in both directions, without a new lookup.
    t->EnableSpaceBreaking(true);
    EXPECT_EQ(t->text(), u"Hello world");
    t->EnableSpaceBreaking(false);
    EXPECT_EQ(t->text(), u"Hello\u00A0world");
    EXPECT_EQ(QM::ExtText::ReplaceSpace(u"a b c"), u"a\u00A0b\u00A0c");
}

TEST_F(RichTextTest, APassedClickComingBackIsDropped) {
    // Two labels over each other, each passing a click outside its links to the other.
    auto* under = scene.Element("under", Vector2(200, 100));
    under->transform()->SetSiblingIndex(0);
    auto* other = under->gameObject()->AddComponent<RichText>();
    // No update is needed here, since the one forced by Set below builds this label too. It has a
    // link so that it takes pointer events at all.
    other->SetText(u"<href=b>y</h>");
    Set("<href=a>x</h>");
    // Without a guard the two labels would hand the click back and forth without end, so reaching
    // the checks is itself part of the test.
    Click(Vector2(700, 330));
    EXPECT_TRUE(raised.empty());
    EXPECT_TRUE(delegated.empty());
}

// An image skipped by its name or size has no placeholder; the records of the images after it
// still belong to their own placeholders.
TEST_F(RichTextTest, SkippedImageKeepsLaterRecordsOnTheirPlaceholders) {
    Set("<img name=../bad size=10,10 />a<img name=icon size=20,20 />bbbbbbbb<img name=star size=20,20 />");
    ASSERT_EQ(label->imageUnits().size(), 2u);
    // Records are keyed by the order of the placeholders, not of the tags: the skipped tag takes
    // no number, so icon is 0 and star is 1.
    EXPECT_EQ(label->imageUnits().count(0), 1u);
    EXPECT_EQ(label->imageUnits().count(1), 1u);
    ASSERT_EQ(label->imagesVertexIndex().size(), 2u);
    StepFrames(1);
    ASSERT_EQ(label->imagesPool().size(), 2u);
    const Vector3 icon = label->imagesPool()[0]->transform()->localPosition();
    const Vector3 star = label->imagesPool()[1]->transform()->localPosition();
    // With 10 units a character, icon is centred at x -80 and star at 20, after "a", the 20 wide
    // icon and eight letters.
    EXPECT_LT(icon.x, star.x) << "each image over its own placeholder, in text order";
    EXPECT_NE(star, Vector3()) << "not left at the label's centre";
    EXPECT_FALSE(label->imageUnits().at(1).wrap);
}

// A text with a space is stored with no-break spaces: the output is built once, not twice.
TEST_F(RichTextTest, TextWithASpaceIsBuiltOnce) {
    for (bool scripts : {false, true}) {
        SCOPED_TRACE(scripts ? "SetText of the scripts" : "text property");
        // Starts both rounds from an empty text, so the second setter does not meet the text left
        // by the first.
        Set("");
        qmtest::LogCapture logs;
        const std::u16string text = u"a b<img name=../x size=4,4 />";
        if (scripts) {
            label->SetTextWithNoBreakSpaces(text);
        } else {
            label->SetText(text);
        }
        int warnings = 0;
        // The warning for the skipped image is logged while the output is built, which makes the
        // number of warnings a count of builds.
        for (const auto& m : logs.Messages()) warnings += m.find("[RichText] image skipped") != std::string::npos;
        EXPECT_EQ(warnings, 1);
        EXPECT_EQ(label->text(), QM::ExtText::ReplaceSpace(text));
    }
}

// A handler below that throws must not leave the label believing a click is still being passed.
TEST_F(RichTextTest, PassedClickFlagClearsWhenAHandlerThrows) {
    auto* below = scene.Element("below", Vector2(400, 200));
    below->transform()->SetSiblingIndex(0);
    below->gameObject()->AddComponent<engine::Image>();
    auto* thrower = below->gameObject()->AddComponent<ThrowsOnce>();
    Set("<href=a>x</h> text");
    // The exception passes through the label on its way out to the caller, so the label's record
    // of a click in progress must be undone on that path as well.
    EXPECT_ANY_THROW(Click(Vector2(700, 330)));
    Click(Vector2(700, 330));
    EXPECT_EQ(thrower->count, 2) << "the next click is passed on again";
}

}  // namespace
