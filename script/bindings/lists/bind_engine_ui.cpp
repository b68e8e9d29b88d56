// BindEngineUI: the stand-in interface toolkit's classes .

#include "script/bindings/bind_lists.h"
#include "script/bindings/engine/engine_classes.h"

namespace QM::Lua {

// Gives the registration entries for the interface classes and the enumerations and event types
// listed with them. The table is fixed, and the static slots beside it own the action objects
// beyond the call.
RegActionList BindEngineUI::GetBindList() {
    // Keep bases above derived classes here too: UIBehaviour precedes Selectable and Graphic, and
    // Graphic precedes Image.
    static const std::array kEntries = {
        QM_REG_ENTRY(Lua_engine_Navigation), QM_REG_ENTRY(Lua_engine_NavigationMode),
        QM_REG_ENTRY(Lua_engine_ColorBlock), QM_REG_ENTRY(Lua_engine_SpriteState),
        QM_REG_ENTRY(Lua_engine_AnimationTriggers), QM_REG_ENTRY(Lua_engine_UIVertex),
        QM_REG_ENTRY(Lua_engine_UIBehaviour), QM_REG_ENTRY(Lua_engine_Selectable), QM_REG_ENTRY(Lua_engine_Graphic),
        QM_REG_ENTRY(Lua_engine_Image),       QM_REG_ENTRY(Lua_engine_Text),
        QM_REG_ENTRY(Lua_engine_EventSystem), QM_REG_ENTRY(Lua_engine_BaseEventData),
        QM_REG_ENTRY(Lua_engine_PointerEventData), QM_REG_ENTRY(Lua_engine_Button),
        QM_REG_ENTRY(Lua_engine_Button_ButtonClickedEvent), QM_REG_ENTRY(Lua_engine_Scrollbar),
        QM_REG_ENTRY(Lua_engine_Scrollbar_Direction), QM_REG_ENTRY(Lua_engine_Scrollbar_ScrollEvent),
        QM_REG_ENTRY(Lua_engine_RenderMode), QM_REG_ENTRY(Lua_engine_Canvas),
        QM_REG_ENTRY(Lua_engine_EventType), QM_REG_ENTRY(Lua_engine_Event),
    };
    // Taking the size from the table keeps slots and entries equal in number when the table
    // changes.
    static std::array<std::unique_ptr<RegAction>, kEntries.size()> slots;
    return detail::BuildList(kEntries, slots);
}

}  // namespace QM::Lua
