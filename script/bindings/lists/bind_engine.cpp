// BindEngine: the stand-in engine's classes, bases before derived classes.

#include "script/bindings/bind_lists.h"
#include "script/bindings/engine/engine_classes.h"
#include "script/bindings/engine/texture_classes.h"

namespace QM::Lua {

// Gives the registration entries for the engine's object, maths, scene, input, rendering,
// navigation, audio and asset classes. The table and the slots that own the action objects are
// function-local statics, set up on the first call and shared by later ones, so what the slots own
// is still alive after the return.
RegActionList BindEngine::GetBindList() {
    // Position matters: the surface code looks for a class's parent among earlier declarations
    // only, and reports an ancestor that comes after its subclass. Texture therefore stands before
    // Texture2D, and a new class belongs below its bases.
    static const std::array kEntries = {
        QM_REG_ENTRY(Lua_engine_Object),    QM_REG_ENTRY(Lua_engine_GameObject),
        QM_REG_ENTRY(Lua_engine_Component), QM_REG_ENTRY(Lua_engine_Transform),
        QM_REG_ENTRY(Lua_engine_Vector2),   QM_REG_ENTRY(Lua_engine_Vector3),
        QM_REG_ENTRY(Lua_engine_Vector4),   QM_REG_ENTRY(Lua_engine_Quaternion),
        QM_REG_ENTRY(Lua_engine_Color),     QM_REG_ENTRY(Lua_engine_UIEvent),
        QM_REG_ENTRY(Lua_engine_RuntimePlatform), QM_REG_ENTRY(Lua_engine_Application),
        QM_REG_ENTRY(Lua_engine_Time),      QM_REG_ENTRY(Lua_engine_AsyncOperation),
        QM_REG_ENTRY(Lua_engine_LoadSceneMode), QM_REG_ENTRY(Lua_engine_Scene),
        QM_REG_ENTRY(Lua_engine_SceneManager), QM_REG_ENTRY(Lua_engine_KeyCode),
        QM_REG_ENTRY(Lua_engine_Input),     QM_REG_ENTRY(Lua_engine_Screen),
        QM_REG_ENTRY(Lua_engine_Camera),    QM_REG_ENTRY(Lua_engine_RectTransform),
        QM_REG_ENTRY(Lua_engine_Ray),       QM_REG_ENTRY(Lua_engine_Asset),
        QM_REG_ENTRY(Lua_engine_TemplateAsset), QM_REG_ENTRY(Lua_engine_Texture),
        QM_REG_ENTRY(Lua_engine_Texture2D),   QM_REG_ENTRY(Lua_engine_Rect),
        QM_REG_ENTRY(Lua_engine_Sprite),
        QM_REG_ENTRY(Lua_engine_RenderTextureFormat), QM_REG_ENTRY(Lua_engine_RenderTexture),
        QM_REG_ENTRY(Lua_engine_Shader),    QM_REG_ENTRY(Lua_engine_Material),
        QM_REG_ENTRY(Lua_engine_Renderer),
        QM_REG_ENTRY(Lua_engine_Bounds),    QM_REG_ENTRY(Lua_engine_RaycastHit),
        QM_REG_ENTRY(Lua_engine_NavMeshHit), QM_REG_ENTRY(Lua_engine_NavMeshPathStatus),
        QM_REG_ENTRY(Lua_engine_NavMeshPath), QM_REG_ENTRY(Lua_engine_NavMeshAgent),
        QM_REG_ENTRY(Lua_engine_AudioClip), QM_REG_ENTRY(Lua_engine_AudioSource),
        QM_REG_ENTRY(Lua_engine_AnimationCurve), QM_REG_ENTRY(Lua_engine_Animator),
        QM_REG_ENTRY(Lua_engine_TcpSocket), QM_REG_ENTRY(Lua_engine_RuntimeAnimatorController),
        QM_REG_ENTRY(Lua_engine_TrackAsset), QM_REG_ENTRY(Lua_engine_AssetBundle),
        QM_REG_ENTRY(Lua_engine_SceneLoadOperation),
    };
    // Slots start out null, one per table entry; unique_ptr makes this array the owner of whatever
    // is placed in it, until the program ends or a slot is reset.
    static std::array<std::unique_ptr<RegAction>, kEntries.size()> slots;
    return detail::BuildList(kEntries, slots);
}

}  // namespace QM::Lua
