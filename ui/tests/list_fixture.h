/*
 * Builds a loop scroll list in a fresh UI scene and records what the list does. SetUp routes
 * HostAssets loads to the in-memory templates; Make fills these, assembles the view, content,
 * layout group and list, and activates the whole. From then on the list reports each fill through
 * its delegate into fills and filled, while loads counts the asset requests. Tests read the
 * outcome through content, which belongs to the list made last.
 */
#pragma once
// The list fixture of the scroll-list tests: a 300 x 300 list view at the centre of a 1280 x 720
// overlay canvas (screen 490..790 x 210..510), its content stacked by a layout group and sized by
// a fitter, rows of 100 along the scroll axis from item templates served by HostAssets.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/template.h"
#include "engine/core/transform.h"
#include "engine/ui/image.h"
#include "engine/ui/layout_group.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_components.h"
#include "host/host_assets.h"
#include "testing/engine_test.h"
#include "testing/ui_scene.h"
#include "ui/extension.h"
#include "ui/loop_scroll_rect.h"

namespace qmtest {

using engine::GameObject;
using engine::RectTransform;
using engine::Vector2;
using engine::Vector3;
using QM::LoopScrollRect;

// No such files are read: the paths are keys into templates, and double as the pool names of the
// two item kinds.
inline constexpr const char* kRow = "Assets/Res/UI/row.prefab";
inline constexpr const char* kHeader = "Assets/Res/UI/header.prefab";

class ListTest : public qmtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The templates name their component by the string UI.RectTransform, so the types have to
        // be registered before an item is made from one.
        engine::RegisterUiComponents();
        scene = qmtest::UiScene::Create();
        // The lookup happens at each call, so templates added after SetUp are found. An unknown
        // path yields null, and is counted in loads like the others.
        QM::HostAssets::SetLoader([this](const std::string& path) -> engine::AssetPtr {
            ++loads[path];
            auto it = templates.find(path);
            return it == templates.end() ? nullptr : it->second;
        });
    }
    void TearDown() override {
        // The loader captures this fixture, so it must be gone before the fixture is.
        QM::HostAssets::SetLoader({});
        EngineTest::TearDown();
    }
    // Both kinds get the same size, so swapping a row for a header moves no other row. The items
    // carry nothing but a RectTransform.
    void AddTemplates(Vector2 itemSize) {
        auto make = [&](const char* name) {
            nlohmann::json tree = {{"name", name},
                                   {"components",
                                    {{{"type", "UI.RectTransform"},
                                      {"fields", {{"sizeDelta", {itemSize.x, itemSize.y}}}}}}}};
            return std::make_shared<engine::TemplateAsset>(name, tree);
        };
        templates[kRow] = make("row");
        templates[kHeader] = make("header");
    }

    // Builds the list inactive, lets `configure` set it up, then activates it and runs a frame.
    template <class T>
    T* Make(bool vertical, int total, const std::function<void(T&)>& configure = {},
            Vector2 itemSize = Vector2(-1, -1), Vector2 viewSize = Vector2(300, 300)) {
        // A negative width asks for the default size: 300 x 100 rows in a vertical list, 100 x 300
        // columns in a horizontal one.
        AddTemplates(itemSize.x < 0 ? (vertical ? Vector2(300, 100) : Vector2(100, 300)) : itemSize);
        auto* view = scene.Element("list", viewSize);
        GameObject* go = view->gameObject();
        // While the object is inactive the list cannot start filling before its content,
        // direction, pool and count are set.
        go->SetActive(false);
        go->AddComponent<engine::Image>();  // takes the pointer
        content = scene.Element("content", vertical ? Vector2(300, 0) : Vector2(0, 300), Vector2(), go);
        // Anchor and pivot both sit on the starting edge, the top or the left. The content then
        // grows away from that edge, and an anchored position of zero means scrolled to the start.
        content->SetAnchors(vertical ? Vector2(0.5f, 1) : Vector2(0, 0.5f));
        content->SetPivot(vertical ? Vector2(0.5f, 1) : Vector2(0, 0.5f));
        content->SetAnchoredPosition(Vector2());
        // The content starts with no length along the scroll axis; the fitter gives it the length
        // of its items, for example 400 for four rows of 100.
        auto* fitter = content->gameObject()->AddComponent<engine::ContentSizeFitter>();
        if (vertical) {
            content->gameObject()->AddComponent<engine::VerticalLayoutGroup>();
            fitter->SetVerticalFit(engine::ContentSizeFitter::FitMode::PreferredSize);
        } else {
            content->gameObject()->AddComponent<engine::HorizontalLayoutGroup>();
            fitter->SetHorizontalFit(engine::ContentSizeFitter::FitMode::PreferredSize);
        }
        T* list = go->AddComponent<T>();
        list->SetContent(content);
        list->SetHorizontal(!vertical);
        list->SetVertical(vertical);
        list->prefabPool.prefabName = kRow;
        // Needs the templates from AddTemplates, which is why that call comes first.
        list->prefabPool.prefabObj = QM::LoopScrollPrefabSource::LoadTemplate(kRow);
        list->totalCount = total;
        // fills keeps every fill in order, repeats included. filled keeps the latest index for
        // each object, so a recycled row overwrites its former one.
        list->OnUpdateItemForDelegate = [this](GameObject* item, int index) {
            fills.push_back(index);
            filled[item] = index;
        };
        // Runs after the defaults above, so it can override them, and after content is set, so it
        // can add components there.
        if (configure) configure(*list);
        go->SetActive(true);
        StepFrames(1);
        return list;
    }
    LoopScrollRect* Vertical(int total, const std::function<void(QM::LoopVerticalScrollRect&)>& configure = {}) {
        return Make<QM::LoopVerticalScrollRect>(true, total, configure);
    }
    LoopScrollRect* Horizontal(int total,
                               const std::function<void(QM::LoopHorizontalScrollRect&)>& configure = {}) {
        return Make<QM::LoopHorizontalScrollRect>(false, total, configure);
    }

    // Lists the children in sibling order, the order in which the layout group stacks them, so it
    // checks placement as well as names.
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        engine::Transform* t = content->transform();
        for (int i = 0; i < t->childCount(); ++i) out.push_back(t->GetChild(i)->gameObject()->name());
        return out;
    }
    // The item's box in the view's space.
    engine::Bounds ItemBounds(LoopScrollRect* list, int index) {
        // A missing item fails the test but gives an empty box, so the caller goes on without a
        // null access. ASSERT_NE cannot be used in a function that returns a value.
        GameObject* item = list->GetItemByIdx(index);
        EXPECT_NE(item, nullptr) << "item " << index << " not present";
        if (!item) return engine::Bounds();
        return QM::Extension::CalculateRelativeRectTransformBounds(engine::GetRect(list->gameObject()),
                                                                   engine::GetRect(item));
    }
    int Children() const { return content->transform()->childCount(); }

    qmtest::UiScene scene;
    // Set anew by each Make, and good only as long as that list's objects live.
    RectTransform* content = nullptr;
    std::map<std::string, std::shared_ptr<engine::TemplateAsset>> templates;
    std::map<std::string, int> loads;
    std::vector<int> fills;
    std::map<GameObject*, int> filled;
};

}  // namespace qmtest
