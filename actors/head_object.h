#pragma once
// Overhead plates (names, titles, health bars) that follow a scene object, and the manager that
// updates every registered plate late in each frame, after the characters and the camera moved.
//
// Contract (main thread only):
//  1. A plate registers when it starts and leaves the list when the scripts remove it or when it
//     is destroyed (the list never holds a plate that is gone).
//  2. UpdateHeadObjectList visits the plates registered when the pass starts, in list order; a
//     plate removed during the pass (also the running one) is skipped, one added runs from the
//     next pass. The pass allocates nothing.
//  3. The list and the instance outlive scene changes; the manager that started last is the
//     instance.

#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/math/math.h"

namespace engine {
class Camera;
class CanvasGroup;
}  // namespace engine

namespace QM {

class HeadObjectBase : public engine::Component {
  public:
    // The plate's per-frame placement; the base does nothing.
    virtual void UpdateHeadObject() {}

    void HeadObjectAddUpdateList();
    void HeadObjectRemoveUpdateList();
    void SetVisible(bool visible);
    // The followed object's position plus the plate's offset, or initPosition without one.
    engine::Vector3 GetFollowPosition() const;
    engine::Vector3 position() const { return mPosition; }
    void SetPosition(engine::Vector3 p) { mPosition = p; }
    // The scene's main camera, looked up again whenever the cached one is gone.
    engine::Camera* mCamera();
    void InitCanvasGroup();
    void SetChildEnable(bool enable);

    engine::Ref<engine::GameObject> followGameObject;
    engine::Vector3 initPosition;
    bool enableActive = true;
    engine::Ref<engine::CanvasGroup> canvasGroup;
    bool isVisible = true;
    int headObjectId = 0;
    engine::Vector3 offset;
    engine::Vector3 mPosition;

  protected:
    void Start() override;
    void OnDestroy() override;
    // The main camera when it exists and is enabled, else null.
    engine::Camera* ActiveCamera();

  private:
    engine::Ref<engine::Camera> mainCamera;
};

// A plate in the world above its object, facing the camera's direction and scaled and lifted by
// its depth in the camera's view.
class HeadObjectBillboard : public HeadObjectBase {
  public:
    void UpdateHeadObject() override;

    static inline float farScale = 0.02f;
    static inline float nearScale = 0.003f;
    static inline float farDist = 20.0f;
    static inline float nearDist = 1.0f;
    static inline float farOffsetY = 0.1f;
    static inline float nearOffsetY = -0.3f;

    engine::Vector3 newScale;

  private:
    engine::Vector3 _dir = engine::Vector3::forward();
};

class HeadObjectManager : public engine::Component {
  public:
    // After the characters and the follow camera (default order 0) in the late phase.
    int executionOrder() const override { return 100; }

    static HeadObjectManager* GetInstance() { return _instance.get(); }
    static void AddHeadObject(HeadObjectBase* plate);
    static void RemoveHeadObject(HeadObjectBase* plate);
    // Registered plates, in order (a destroyed plate has left the list already).
    static std::vector<HeadObjectBase*> HeadObjects();
    void UpdateHeadObjectList();

  protected:
    void Start() override { _instance = this; }
    void LateUpdate() override { UpdateHeadObjectList(); }

  private:
    static void Compact();
    static inline std::vector<engine::Ref<HeadObjectBase>> mHeadObjectList;
    static inline engine::Ref<HeadObjectManager> _instance;
    static inline int passDepth_ = 0;
};

}  // namespace QM
