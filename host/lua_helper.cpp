/*
 * Runs the script-facing helper functions inside Guarded, which turns a C++ exception into a
 * status of false and a message before it can cross Lua's frames. On success Ok puts true below
 * the results. Types travel as ClassInfo pointers: ClassArg turns a script's argument into one,
 * and GetClass wraps one in a LuaClassObject that ClassArg accepts back. Helper::Register hands
 * the functions to the class registration first and then runs a Lua chunk whose result becomes
 * Tovel.Class.
 */
#include "host/lua_helper.h"

#include <fmt/format.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "engine/lua/arrays.h"
#include "engine/lua/callback.h"
#include "engine/lua/errors.h"
#include "engine/lua/registry.h"
#include "engine/lua/values.h"

namespace QM {
namespace {

using engine::lua::Box;
using engine::lua::ClassInfo;
using engine::lua::HostError;
using engine::lua::ToBox;

// Runs a status-first body; a host error becomes false + its full text.
template <class F>
int Guarded(lua_State* L, F&& f) {
    // The text is copied out so that the exception object is gone when ReportFailure works on the
    // Lua stack. Lua's own errors, such as those of luaL_checkstring, are no std::exception and
    // pass this catch by.
    std::string message;
    try {
        return f();
    } catch (const std::exception& e) {
        message = engine::lua::FullText(e);
    }
    return engine::lua::ReportFailure(L, message);
}

// Expects the results on top of the stack and slides true beneath them. With one result, [v]
// becomes [v, true], the insert at -2 makes it [true, v], and 2 is returned. With none, the
// boolean already stands right.
int Ok(lua_State* L, int results) {
    lua_pushboolean(L, 1);
    if (results > 0) lua_insert(L, -results - 1);
    return results + 1;
}

// The class a script names: a type table, a LuaClassObject, or a (Lua or C++) name.
const ClassInfo* ClassArg(lua_State* L, int idx) {
    if (const ClassInfo* c = engine::lua::ClassOfTypeTable(L, idx)) return c;
    if (auto* o = static_cast<LuaClassObject*>(
            engine::lua::ToObject(L, idx, &engine::lua::ClassOf<LuaClassObject>())))
        return o->GetClsType();
    // lua_type is compared exactly, so a number is not taken for a name, although lua_tostring
    // would convert it.
    if (lua_type(L, idx) == LUA_TSTRING) {
        const char* name = lua_tostring(L, idx);
        // Array element names go first: a name known to both lookups gives the array element's
        // class.
        if (const ClassInfo* e = engine::lua::ArrayElementByName(name)) return e;
        return engine::lua::FindClassByName(name);
    }
    return nullptr;
}

int CreateAction(lua_State* L) {
    return Guarded(L, [&] {
        auto action = engine::lua::CachedCallback<engine::lua::Action>(L, 1);
        engine::lua::PushShared(L, action);
        return Ok(L, 1);
    });
}

int CreateClass(lua_State* L) {
    return Guarded(L, [&] {
        const char* name = luaL_checkstring(L, 1);
        const ClassInfo* cls = engine::lua::FindClassByName(name);
        // A class found by name must also be registered in this Lua state; both failures give the
        // same text.
        if (cls == nullptr || !engine::lua::IsRegistered(L, cls))
            throw HostError(fmt::format("Can't find {} to create", name));
        // The constructor of the type table, with the type table in place of the name.
        engine::lua::PushTypeTable(L, cls);
        // The type table takes slot 1 and the arguments stay from slot 2 on, the layout a __call
        // handler receives.
        lua_replace(L, 1);
        if (!lua_getmetatable(L, 1)) return Ok(L, 0);
        lua_getfield(L, -1, ".ctor");
        lua_CFunction ctor = lua_tocfunction(L, -1);
        // The metatable has moved to -2 because .ctor now lies above it. The three pops below then
        // leave just the type table and the arguments, which is the stack that matches reads.
        lua_getfield(L, -2, ".ctorMatch");
        lua_CFunction matches = lua_tocfunction(L, -1);
        lua_pop(L, 3);
        // No constructor, or none whose parameters fit the arguments: no value and no error.
        if (ctor == nullptr || (matches != nullptr && matches(L) == 0)) return Ok(L, 0);
        // The constructor as scripts call it, protected: its failure is this function's.
        int nargs = lua_gettop(L);
        lua_pushcfunction(L, ctor);
        // Moves the constructor under its arguments, as lua_pcall needs. With a type table and two
        // arguments nargs is 3, and the call replaces all four slots with one value.
        lua_insert(L, 1);
        if (lua_pcall(L, nargs, 1, 0) != LUA_OK) {
            std::string failure = luaL_tolstring(L, -1, nullptr);
            // Ok returns only the boolean on top; Lua drops the error values left below it.
            if (failure == "New object failed.") return Ok(L, 0);  // no constructor fits: nothing
            throw HostError(failure);
        }
        return Ok(L, 1);
    });
}

int GetClass(lua_State* L) {
    return Guarded(L, [&] {
        const ClassInfo* cls = ClassArg(L, 1);
        if (cls == nullptr)
            throw HostError(fmt::format("Can't find {} to create", luaL_tolstring(L, 1, nullptr)));
        engine::lua::PushShared(L, std::make_shared<LuaClassObject>(cls));
        return Ok(L, 1);
    });
}

// Lives in memory that Lua allocates and frees. Lua knows nothing of C++ destructors, so placement
// new in Iter builds it and EnumeratorGc must destroy it.
struct EnumeratorBox {
    std::unique_ptr<engine::lua::Enumerator> e;
};

int EnumeratorGc(lua_State* L) {
    static_cast<EnumeratorBox*>(lua_touserdata(L, 1))->~EnumeratorBox();
    return 0;
}

// upvalue 1: the enumerator box, upvalue 2: the object (kept alive while iterating).
int IterStep(lua_State* L) {
    auto* eb = static_cast<EnumeratorBox*>(lua_touserdata(L, lua_upvalueindex(1)));
    // No result reads as nil in a generic for and ends the loop. A finished iterator that is
    // called again lands here.
    if (!eb->e) return 0;
    if (eb->e->Next(L)) return 1;
    eb->e.reset();  // dispose at the end
    return 0;
}

int Iter(lua_State* L) {
    return Guarded(L, [&] {
        Box* b = ToBox(L, 1);
        const ClassInfo* c = b != nullptr && b->Alive() ? b->cls : nullptr;
        while (c != nullptr && c->enumerate == nullptr) c = c->base;
        if (c == nullptr) throw HostError("passed in object isn't enumerable");
        // The enumerate function may belong to a base class found by the walk above, so the
        // pointer is cast to that base before it is handed over.
        void* obj = engine::lua::CastTo(b->ptr, b->cls, c);
        auto* eb = static_cast<EnumeratorBox*>(lua_newuserdata(L, sizeof(EnumeratorBox)));
        // If enumerate throws, the userdata has no metatable yet, so no finalizer runs on a box
        // that was never built.
        new (eb) EnumeratorBox{c->enumerate(obj)};
        lua_createtable(L, 0, 1);
        lua_pushcfunction(L, EnumeratorGc);
        lua_setfield(L, -2, "__gc");
        // __gc must be in the table by now: Lua marks an object for finalization when the
        // metatable is set, not when the field is added later.
        lua_setmetatable(L, -2);
        lua_pushvalue(L, 1);
        lua_pushcclosure(L, IterStep, 2);
        return Ok(L, 1);
    });
}

int ToString(lua_State* L) {
    return Guarded(L, [&] {
        if (lua_isnoneornil(L, 1)) {
            lua_pushnil(L);
            return Ok(L, 1);
        }
        Box* b = ToBox(L, 1);
        // A host object that is no longer alive gives nil, just as a nil argument does.
        if (b != nullptr && !b->Alive()) {
            lua_pushnil(L);
            return Ok(L, 1);
        }
        if (b != nullptr && b->cls == &engine::lua::ClassOf<engine::lua::ByteArray>()) {
            auto* bytes = static_cast<engine::lua::ByteArray*>(b->ptr);
            // The explicit length keeps zero bytes inside the array, so the Lua string has exactly
            // the array's bytes.
            lua_pushlstring(L, reinterpret_cast<const char*>(bytes->data()), bytes->size());
            return Ok(L, 1);
        }
        luaL_tolstring(L, 1, nullptr);
        return Ok(L, 1);
    });
}

int As(lua_State* L) {
    return Guarded(L, [&] {
        const ClassInfo* cls = engine::lua::ClassOfTypeTable(L, 2);
        if (cls == nullptr) throw HostError("No matched type of param 2");
        if (ToBox(L, 1) == nullptr) throw HostError("arg 1 is not type of Object");
        // A class whose values are plain tables (vectors, colour) has no finalizer in its
        // metatable: a host object given it would never be released.
        if (cls->tableForm) throw HostError("No matched type of param 2");
        // Metatables are looked up in the registry by the ClassInfo address. The object itself is
        // changed, not a copy, so other variables that hold it see the new class's members too.
        lua_rawgetp(L, LUA_REGISTRYINDEX, cls);
        lua_setmetatable(L, 1);
        lua_pushvalue(L, 1);
        return Ok(L, 1);
    });
}

int IsNull(lua_State* L) {
    return Guarded(L, [&] {
        bool isNull = lua_isnoneornil(L, 1);
        // A host object counts as null once it is no longer alive, even though the Lua value still
        // exists. Other values are null only when nil or absent.
        if (Box* b = ToBox(L, 1)) isNull = !b->Alive();
        lua_pushboolean(L, isNull);
        return Ok(L, 1);
    });
}

int IsEngineObject(lua_State* L) {
    return Guarded(L, [&] {
        int idx = 1;
        // An object made by Tovel.Class is a proxy table that keeps its host object in __base. The
        // raw read keeps a table's __index function from running.
        if (lua_istable(L, 1)) {
            lua_pushliteral(L, "__base");
            lua_rawget(L, 1);
            idx = lua_gettop(L);
        }
        Box* b = ToBox(L, idx);
        bool yes = b != nullptr && b->cls->isEngineObject;
        lua_pushboolean(L, yes);
        return Ok(L, 1);
    });
}

int MakeArray(lua_State* L) {
    return Guarded(L, [&] {
        const ClassInfo* element = ClassArg(L, 1);
        luaL_checktype(L, 2, LUA_TTABLE);
        if (element == nullptr || !engine::lua::MakeArrayFromTable(L, element, 2))
            throw HostError("No matched type of param 1");
        return Ok(L, 1);
    });
}

int ToBytes(lua_State* L) {
    return Guarded(L, [&] {
        std::size_t n = 0;
        const char* s = luaL_checklstring(L, 1, &n);
        // The range uses the length from Lua, so zero bytes are kept. A number is accepted as its
        // text: the integer 12 gives the two bytes 49 and 50.
        auto bytes = std::make_shared<engine::lua::ByteArray>(s, s + n);
        engine::lua::PushShared(L, bytes);
        return Ok(L, 1);
    });
}

int BufToBytes(lua_State* L) {
    return Guarded(L, [&] {
        // Only buffers the host issued to the scripts are read: any other light userdata (the
        // out marker, an address a script found somewhere) is not a buffer.
        if (lua_type(L, 1) != LUA_TLIGHTUSERDATA) throw HostError("invalid buffer pointer");
        auto* s = engine::lua::LuaState::From(L);
        // Without a LuaState there is no record of issued buffers, so the pointer is refused.
        std::optional<std::size_t> size = s != nullptr ? s->IssuedBuffer(lua_touserdata(L, 1)) : std::nullopt;
        if (!size) throw HostError("invalid buffer pointer");
        lua_Integer n = luaL_checkinteger(L, 2);
        // Testing n <= 0 first means that the cast sees positive values only. For an issued size
        // of 16, a request for 16 passes and 17 fails.
        if (n <= 0 || static_cast<std::uint64_t>(n) > *size) throw HostError("invalid buffer size");
        const auto* p = static_cast<const std::uint8_t*>(lua_touserdata(L, 1));
        auto bytes = std::make_shared<engine::lua::ByteArray>(p, p + n);
        engine::lua::PushShared(L, bytes);
        return Ok(L, 1);
    });
}

int UnlinkObject(lua_State* L) {
    return Guarded(L, [&] {
        // An argument that is no host object is ignored and still reports success.
        if (Box* b = ToBox(L, 1)) {
            if (auto* s = engine::lua::LuaState::From(L)) s->Unlink(b->ptr);
        }
        return Ok(L, 0);
    });
}

// The two read-only properties are getters as every member's: their value, no status.
int GetOut(lua_State* L) {
    lua_pushlightuserdata(L, Helper::OutMarker());
    return 1;
}

int GetVersion(lua_State* L) {
    lua_pushinteger(L, Helper::kVersion);
    return 1;
}

int ClassGetClsType(lua_State* L) {
    return Guarded(L, [&] {
        auto* o = engine::lua::CheckSelf<LuaClassObject>(L);
        engine::lua::PushTypeTable(L, o->GetClsType());
        // A class without a type table is answered by name, the Lua name if it has one, which
        // ClassArg can take in its place.
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            lua_pushstring(L, o->GetClsType()->luaName.empty() ? o->GetClsType()->cppName.c_str()
                                                               : o->GetClsType()->luaName.c_str());
        }
        return Ok(L, 1);
    });
}

// The Lua-side class builder: Class(base, static, instance).
const char kClassBuilder[] = R"lua(
local metatableOf = ...
return function(base, static, instance)
    local cls = static or {}
    local basemt = metatableOf(base)
    setmetatable(cls, {
        __index = base,
        __call = function(c, ...)
            local obj = basemt.__call(c, ...)
            local members = instance or {}
            local proxy = {__base = obj}
            setmetatable(proxy, {
                __index = function(t, k)
                    local v = members[k]
                    if v ~= nil then return v end
                    return obj[k]
                end,
                __newindex = function(t, k, v)
                    local ok = pcall(function() obj[k] = v end)
                    if not ok then rawset(t, k, v) end
                end,
            })
            local ctor = rawget(members, "ctor")
            if type(ctor) == "function" then ctor(proxy, c, ...) end
            return proxy
        end,
    })
    return cls
end
)lua";

// Empty because only the type matters: ClassOf needs one to give the helper table its own
// ClassInfo.
struct HelperTag {};

// The class builder's own view of a type table's metatable (scripts see the class name only).
int MetatableOf(lua_State* L) {
    // lua_getmetatable pushes nothing when there is no metatable, so nil keeps the result count at
    // one. Unlike Lua's getmetatable, it ignores a __metatable field.
    if (!lua_getmetatable(L, 1)) lua_pushnil(L);
    return 1;
}

}  // namespace

void* Helper::OutMarker() {
    // Only the address counts: it stays the same for the whole run and belongs to no other object.
    static char marker;
    return &marker;
}

void Helper::RegisterClassHandle(lua_State* L) {
    engine::lua::ClassRegistration lc(L, "Tovel.LuaClassObject", engine::lua::ClassOf<LuaClassObject>());
    lc.AddStatusMethod("GetClsType", &ClassGetClsType);
    lc.Finish(nullptr, nullptr);
}

void Helper::Register(lua_State* L) {
    // The helper table is filled, not registered as a class: Tovel.ByteArray stays the last
    // class registration of the start.
    engine::lua::ClassRegistration reg(L, "Tovel", engine::lua::ClassOf<HelperTag>(), /*recordOrder=*/false);
    struct Fn {
        const char* name;
        lua_CFunction fn;
    };
    const Fn fns[] = {
        {"CreateAction_s", &CreateAction},
        {"CreateClass_s", &CreateClass},
        {"GetClass_s", &GetClass},
        {"iter_s", &Iter},
        {"ToString_s", &ToString},
        {"As_s", &As},
        {"IsNull_s", &IsNull},
        {"IsEngineObject_s", &IsEngineObject},
        {"MakeArray_s", &MakeArray},
        {"ToBytes_s", &ToBytes},
        {"BufToBytes_s", &BufToBytes},
        {"UnlinkObject_s", &UnlinkObject},
    };
    for (const Fn& f : fns) reg.AddStatusMethod(f.name, f.fn);
    reg.AddProperty("out", &GetOut, nullptr, false);
    reg.AddProperty("version", &GetVersion, nullptr, false);
    reg.Finish(nullptr, nullptr);

    // The size leaves out the literal's closing zero, which is not part of the Lua text.
    if (luaL_loadbuffer(L, kClassBuilder, sizeof(kClassBuilder) - 1, "=Tovel.Class") != LUA_OK) lua_error(L);
    lua_pushcfunction(L, MetatableOf);
    // Runs the chunk with MetatableOf as its argument and keeps the function it returns. For
    // Class(B, nil, {n = 1}), reading o.n gives 1 and o.x falls through to the host object. A
    // write tries the host object first and lands in the proxy only if that raises an error. The
    // instance table is shared by the objects of the class, so a table stored in it is common to
    // them.
    lua_call(L, 1, 1);
    if (!lua_isfunction(L, -1)) luaL_error(L, "the class builder did not give a function");
    engine::lua::PushNestedTable(L, "Tovel");
    // Turns [builder, Tovel] into [Tovel, builder], the order lua_setfield needs. It pops the
    // builder and lua_pop the table, so the stack is as high as before the chunk was loaded.
    lua_insert(L, -2);
    lua_setfield(L, -2, "Class");  // through __newindex: no setter, so stored raw
    lua_pop(L, 1);
}

}  // namespace QM
