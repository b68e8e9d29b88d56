#include "engine/lua/registry.h"

#include <cstring>
#include <exception>
#include <string>

#include "engine/lua/errors.h"
#include "engine/lua/state.h"

namespace engine::lua {
namespace {

const char kRootMetatable[] = "engine.lua.Object";

struct OperatorName {
    const char* op;
    const char* meta;
};
constexpr OperatorName kOperators[] = {
    {"op_Addition", "__add"}, {"op_Subtraction", "__sub"},    {"op_Multiply", "__mul"},
    {"op_Division", "__div"}, {"op_UnaryNegation", "__unm"},  {"op_Equality", "__eq"},
    {"op_LessThan", "__lt"},  {"op_LessThanOrEqual", "__le"},
};

const char* MetaOf(std::string_view name) {
    for (const auto& o : kOperators)
        if (name == o.op) return o.meta;
    return nullptr;
}

int UnknownMember(lua_State* L, int keyIdx, const char* what) {
    const char* key = lua_tostring(L, keyIdx);
    return luaL_error(L, "%s %s does not exist", what, key ? key : "?");
}

// The trampoline of functions written status first (the helper table, the typed-event adapters):
// upvalue 1 the function. It returns the results after the leading true (Lua takes results
// from the top, so the true simply stays behind), or raises the message after a false.
int CallStatusFirst(lua_State* L) {
    return StatusToPlain(L, Protect(L, lua_tocfunction(L, lua_upvalueindex(1))));
}

// The status level of a member function (PushStatusMethod): upvalue 1 the member as scripts
// call it. It answers true + the results, or false + the failure's message; a Lua error of the
// value checks stays a Lua error.
int CallStatusLevel(lua_State* L) {
    int n = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    ClearFailureMark();
    if (lua_pcall(L, n, LUA_MULTRET, 0) != LUA_OK) {
        if (!FailureMarked()) return lua_error(L);
        ClearFailureMark();
        lua_pushboolean(L, 0);
        lua_insert(L, -2);
        return 2;
    }
    lua_pushboolean(L, 1);
    lua_insert(L, 1);
    return lua_gettop(L);
}

// __index of instances: upvalue 1 the member table, where a method is its function and an
// instance getter is the getter's address (light userdata), so either costs one lookup; upvalue
// 2 the table's address, under which a getter read before is found in the state's getter cache
// (see detail::GetterCache) for a compare. The address is only compared, never followed.
int InstanceIndexMiss(lua_State* L, const void* table, const char* key, detail::GetterCache::Slot* slot) {
    // The key (on top) is replaced by the answer.
    bool remember = slot != nullptr && lua_rawlen(L, 2) <= detail::GetterCache::kMaxShort;
    int t = lua_rawget(L, lua_upvalueindex(1));
    if (t == LUA_TFUNCTION) {
        // A method without upvalues (a light C function) is remembered too; a closure is not.
        lua_CFunction f = lua_tocfunction(L, -1);
        if (remember && f != nullptr) {
            if (lua_getupvalue(L, -1, 1) == nullptr) {
                *slot = {table, key, f, true};
            } else {
                lua_pop(L, 1);
            }
        }
        return 1;
    }
    if (t != LUA_TLIGHTUSERDATA) return 1;  // nil, or another value
    auto g = reinterpret_cast<lua_CFunction>(lua_touserdata(L, -1));
    if (remember) *slot = {table, key, g, false};
    lua_settop(L, 1);  // a getter sees only its object, as a call with no arguments
    return g(L);
}

int InstanceIndex(lua_State* L) {
    // Lua calls __index with exactly (object, key). A number key turns into its text here, which
    // changes no answer: member names are never numerals.
    const char* key = lua_tolstring(L, 2, nullptr);
    const void* table = lua_touserdata(L, lua_upvalueindex(2));
    LuaState* state = LuaState::From(L);
    if (key == nullptr || state == nullptr) return InstanceIndexMiss(L, table, key, nullptr);
    detail::GetterCache::Slot& slot = state->getterCache().SlotFor(table, key);
    if (slot.key == key && slot.table == table) {
        if (!slot.method) return slot.fn(L);  // a getter reads its object at 1 and pushes its value
        lua_pushcfunction(L, slot.fn);
        return 1;
    }
    return InstanceIndexMiss(L, table, key, &slot);
}

// __newindex of instances: upvalue 1 setters, upvalue 2 the member table (where an instance
// getter is a light userdata). Stack: object, key, value.
int InstanceNewIndex(lua_State* L) {
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TFUNCTION) {
        lua_CFunction s = lua_tocfunction(L, -1);
        lua_pop(L, 1);
        lua_remove(L, 2);  // the setter reads its value at position 2
        return s(L);
    }
    lua_pop(L, 1);
    if (lua_istable(L, 1)) {  // value types in table form keep plain Lua semantics
        lua_rawset(L, 1);
        return 0;
    }
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(2)) == LUA_TLIGHTUSERDATA) {
        const char* key = lua_tostring(L, 2);
        return luaL_error(L, "property %s is read-only", key ? key : "?");
    }
    return UnknownMember(L, 2, "field or property");
}

// __index of type tables: upvalue 1 static getters, upvalue 2 the parent's type table or nil.
int StaticIndex(lua_State* L) {
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TFUNCTION) {
        lua_CFunction g = lua_tocfunction(L, -1);
        lua_settop(L, 1);
        return g(L);
    }
    lua_pop(L, 1);
    if (lua_istable(L, lua_upvalueindex(2))) {
        lua_pushvalue(L, 2);
        lua_gettable(L, lua_upvalueindex(2));
        return 1;
    }
    lua_pushnil(L);
    return 1;
}

// __newindex of type tables: upvalue 1 static setters, upvalue 2 static getters.
int StaticNewIndex(lua_State* L) {
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TFUNCTION) {
        lua_CFunction s = lua_tocfunction(L, -1);
        lua_pop(L, 1);
        lua_remove(L, 2);
        return s(L);
    }
    lua_pop(L, 1);
    // A static with a getter and no setter is read-only: storing the value raw would hide the
    // real one from every later read.
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(2)) != LUA_TNIL) {
        const char* key = lua_tostring(L, 2);
        return luaL_error(L, "property %s is read-only", key ? key : "?");
    }
    lua_pop(L, 1);
    lua_rawset(L, 1);  // scripts may extend type tables
    return 0;
}

int CannotNew(lua_State* L) {
    return luaL_error(L, "Can't new this object");
}

int ObjectToString(lua_State* L) {
    auto* box = static_cast<Box*>(lua_touserdata(L, 1));
    if (box == nullptr || lua_rawlen(L, 1) < sizeof(Box) || box->magic != Box::kMagic) {
        lua_pushstring(L, "object");
        return 1;
    }
    const std::string& name = box->cls->luaName.empty() ? box->cls->cppName : box->cls->luaName;
    if (!box->Alive()) {
        lua_pushfstring(L, "%s: null", name.c_str());
    } else if (box->cls->toText != nullptr) {
        std::string t = box->cls->toText(box->ptr);
        lua_pushlstring(L, t.data(), t.size());
    } else {
        lua_pushfstring(L, "%s: %p", name.c_str(), box->ptr);
    }
    return 1;
}

int ObjectEq(lua_State* L) {
    auto* a = static_cast<Box*>(lua_touserdata(L, 1));
    auto* b = static_cast<Box*>(lua_touserdata(L, 2));
    bool eq = a != nullptr && b != nullptr && lua_rawlen(L, 1) >= sizeof(Box) &&
              lua_rawlen(L, 2) >= sizeof(Box) && a->magic == Box::kMagic && b->magic == Box::kMagic &&
              a->ptr == b->ptr;
    lua_pushboolean(L, eq);
    return 1;
}

// Scripts see the class name in place of a metatable (getmetatable) and cannot replace it: the
// metatables hold the runtime's own entries (class records, getter addresses).
void HideMetatable(lua_State* L, int mt, const std::string& name) {
    lua_pushlstring(L, name.data(), name.size());
    lua_setfield(L, mt, "__metatable");
}

void SetBasics(lua_State* L, int mt, int methods, int getters, int setters, const std::string& name,
               bool tableForm = false) {
    mt = lua_absindex(L, mt);
    (void)getters;
    lua_pushvalue(L, methods);
    lua_pushlightuserdata(L, const_cast<void*>(lua_topointer(L, methods)));
    lua_pushcclosure(L, InstanceIndex, 2);
    lua_setfield(L, mt, "__index");
    lua_pushvalue(L, setters);
    lua_pushvalue(L, methods);
    lua_pushcclosure(L, InstanceNewIndex, 2);
    lua_setfield(L, mt, "__newindex");
    HideMetatable(L, mt, name);
    if (!tableForm) {  // a __gc on tables would queue every vector for finalization
        lua_pushcfunction(L, BoxGc);
        lua_setfield(L, mt, "__gc");
    }
    lua_pushcfunction(L, ObjectToString);
    lua_setfield(L, mt, "__tostring");
    lua_getfield(L, mt, "__eq");
    bool hasEq = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (!hasEq) {
        lua_pushcfunction(L, ObjectEq);
        lua_setfield(L, mt, "__eq");
    }
}

// Copies the entries of table `from` missing in table `to`.
void CopyMissing(lua_State* L, int from, int to) {
    from = lua_absindex(L, from);
    to = lua_absindex(L, to);
    lua_pushnil(L);
    while (lua_next(L, from) != 0) {
        lua_pushvalue(L, -2);
        if (lua_rawget(L, to) == LUA_TNIL) {
            lua_pop(L, 1);
            lua_pushvalue(L, -2);
            lua_pushvalue(L, -2);
            lua_rawset(L, to);
        } else {
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
}

}  // namespace

void PushNestedTable(lua_State* L, std::string_view name) {
    lua_pushglobaltable(L);
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t dot = name.find('.', start);
        std::string part(
            name.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        lua_pushlstring(L, part.data(), part.size());
        if (lua_rawget(L, -2) != LUA_TTABLE) {
            lua_pop(L, 1);
            lua_newtable(L);
            lua_pushlstring(L, part.data(), part.size());
            lua_pushvalue(L, -2);
            lua_rawset(L, -4);
        }
        lua_remove(L, -2);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
}

ClassRegistration::ClassRegistration(lua_State* L, std::string_view luaName, ClassInfo& cls, bool recordOrder)
    : L_(L), cls_(cls), top_(lua_gettop(L)), unwinding_(std::uncaught_exceptions()), recordOrder_(recordOrder) {
    // A class declared again may give a name read before another meaning.
    if (LuaState* s = LuaState::From(L)) s->getterCache().Clear();
    NoteLuaName(cls, luaName);
    PushNestedTable(L, luaName);
    type_ = lua_gettop(L);
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &cls) == LUA_TTABLE) {
        mt_ = lua_gettop(L);
        for (const char* f : {".methods", ".getters", ".setters", ".sget", ".sset"}) lua_getfield(L, mt_, f);
    } else {
        lua_pop(L, 1);
        lua_newtable(L);
        mt_ = lua_gettop(L);
        for (const char* f : {".methods", ".getters", ".setters", ".sget", ".sset"}) {
            lua_newtable(L);
            lua_pushvalue(L, -1);
            lua_setfield(L, mt_, f);
        }
        lua_pushvalue(L, type_);
        lua_setfield(L, mt_, ".type");
        lua_pushlightuserdata(L, &cls);
        lua_setfield(L, mt_, ".class");
        lua_pushstring(L, cls.luaName.c_str());
        lua_setfield(L, mt_, "__name");
    }
    methods_ = mt_ + 1;
    getters_ = mt_ + 2;
    setters_ = mt_ + 3;
    sgetters_ = mt_ + 4;
    ssetters_ = mt_ + 5;
}

ClassRegistration::~ClassRegistration() {
    // Left alone while a Lua error unwinds the registration: its object is on top.
    if (std::uncaught_exceptions() > unwinding_) return;
    lua_settop(L_, top_);
}

void ClassRegistration::AddMethod(std::string_view name, lua_CFunction fn) {
    lua_pushcfunction(L_, fn);
    AddMethodValue(name);
}

void ClassRegistration::AddStatusMethod(std::string_view name, lua_CFunction fn) {
    lua_pushcfunction(L_, fn);
    lua_pushcclosure(L_, CallStatusFirst, 1);
    AddMethodValue(name);
}

void ClassRegistration::AddMethodValue(std::string_view name) {
    bool isStatic = name.size() > 2 && name.substr(name.size() - 2) == "_s";
    if (isStatic) name.remove_suffix(2);
    const char* meta = MetaOf(name);
    if (name.substr(0, 3) == "op_") isStatic = true;
    int table = isStatic ? type_ : methods_;
    if (meta != nullptr) {
        lua_pushvalue(L_, -1);
        lua_setfield(L_, mt_, meta);
    }
    lua_pushlstring(L_, name.data(), name.size());
    lua_insert(L_, -2);
    lua_rawset(L_, table);
}

void ClassRegistration::AddProperty(std::string_view name, lua_CFunction getter, lua_CFunction setter,
                                    bool instance) {
    if (getter != nullptr) {
        lua_pushlstring(L_, name.data(), name.size());
        lua_pushcfunction(L_, getter);
        lua_rawset(L_, instance ? getters_ : sgetters_);
        if (instance) {  // see InstanceIndex
            lua_pushlstring(L_, name.data(), name.size());
            lua_pushlightuserdata(L_, reinterpret_cast<void*>(getter));
            lua_rawset(L_, methods_);
        }
    }
    if (setter != nullptr) {
        lua_pushlstring(L_, name.data(), name.size());
        lua_pushcfunction(L_, setter);
        lua_rawset(L_, instance ? setters_ : ssetters_);
    }
}

void ClassRegistration::Finish(lua_CFunction ctor, const ClassInfo* base, lua_CFunction ctorMatches) {
    lua_State* L = L_;
    const ClassInfo* parent = base != nullptr ? NearestRegistered(L, base) : nullptr;
    int parentType = 0;
    if (parent != nullptr) {
        lua_rawgetp(L, LUA_REGISTRYINDEX, parent);
        int pmt = lua_gettop(L);
        lua_getfield(L, pmt, ".methods");
        CopyMissing(L, -1, methods_);
        lua_getfield(L, pmt, ".getters");
        CopyMissing(L, -1, getters_);
        lua_getfield(L, pmt, ".setters");
        CopyMissing(L, -1, setters_);
        lua_pop(L, 3);
        for (const auto& o : kOperators) {
            if (lua_getfield(L, mt_, o.meta) == LUA_TNIL) {
                lua_pop(L, 1);
                lua_getfield(L, pmt, o.meta);
                lua_setfield(L, mt_, o.meta);
            } else {
                lua_pop(L, 1);
            }
        }
        lua_getfield(L, pmt, ".type");
        parentType = lua_gettop(L);
    }
    SetBasics(L, mt_, methods_, getters_, setters_, cls_.luaName, cls_.tableForm);

    if (!lua_getmetatable(L, type_)) lua_newtable(L);
    int tm = lua_gettop(L);
    lua_pushvalue(L, sgetters_);
    if (parentType != 0) {
        lua_pushvalue(L, parentType);
    } else {
        lua_pushnil(L);
    }
    lua_pushcclosure(L, StaticIndex, 2);
    lua_setfield(L, tm, "__index");
    lua_pushvalue(L, ssetters_);
    lua_pushvalue(L, sgetters_);
    lua_pushcclosure(L, StaticNewIndex, 2);
    lua_setfield(L, tm, "__newindex");
    if (ctor != nullptr) {
        lua_pushcfunction(L, ctor);  // the type table is its position 1
    } else {
        lua_pushcfunction(L, CannotNew);
    }
    lua_setfield(L, tm, "__call");
    if (ctor != nullptr) {
        lua_pushcfunction(L, ctor);
    } else {
        lua_pushnil(L);
    }
    lua_setfield(L, tm, ".ctor");  // the constructor (Tovel.CreateClass)
    if (ctorMatches != nullptr) {
        lua_pushcfunction(L, ctorMatches);
    } else {
        lua_pushnil(L);
    }
    lua_setfield(L, tm, ".ctorMatch");
    lua_pushlightuserdata(L, &cls_);
    lua_setfield(L, tm, ".class");
    HideMetatable(L, tm, cls_.luaName);
    lua_setmetatable(L, type_);

    bool first = lua_rawgetp(L, LUA_REGISTRYINDEX, &cls_) == LUA_TNIL;
    lua_pop(L, 1);
    if (first) {
        lua_pushvalue(L, mt_);
        lua_rawsetp(L, LUA_REGISTRYINDEX, &cls_);
        LuaState* s = LuaState::From(L);
        if (s != nullptr && recordOrder_) s->registrationOrder().push_back(&cls_);
    }
    finished_ = true;
    lua_settop(L, top_);
}

void PushStatusMethod(lua_State* L, const ClassInfo* cls, std::string_view name) {
    int top = lua_gettop(L);
    lua_pushnil(L);  // the answer's slot
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, cls) == LUA_TTABLE) {
        int mt = lua_gettop(L);
        lua_getfield(L, mt, ".methods");
        lua_pushlstring(L, name.data(), name.size());
        if (lua_rawget(L, -2) != LUA_TFUNCTION) {
            lua_getfield(L, mt, ".type");
            lua_pushlstring(L, name.data(), name.size());
            lua_rawget(L, -2);
        }
        // A function written status first is the upvalue of its trampoline; a member function
        // gets the generic status-level trampoline.
        if (lua_iscfunction(L, -1)) {
            if (lua_getupvalue(L, -1, 1) != nullptr && lua_iscfunction(L, -1)) {
                lua_replace(L, top + 1);
            } else {
                lua_pushcclosure(L, CallStatusLevel, 1);
                lua_replace(L, top + 1);
            }
        }
    }
    lua_settop(L, top + 1);
}

namespace {
DeclCapture*& ActiveCapture() {
    static DeclCapture* active = nullptr;
    return active;
}
}  // namespace

DeclCapture::DeclCapture() : previous_(ActiveCapture()) {
    ActiveCapture() = this;
}

DeclCapture::~DeclCapture() {
    ActiveCapture() = previous_;
}

void NoteDecl(const ClassDecl& decl) {
    if (DeclCapture* c = ActiveCapture()) c->decls_.push_back(decl);
}

void RegisterClass(lua_State* L, const ClassDecl& decl) {
    if (decl.isEnum) {
        NoteLuaName(*decl.cls, decl.luaName);
        int top = lua_gettop(L);
        OpenEnum(L, decl.luaName);
        for (const auto& [name, value] : decl.values) AddEnumValue(L, value, name);
        lua_settop(L, top);
        NoteDecl(decl);
        return;
    }
    ClassRegistration reg(L, decl.luaName, *decl.cls);
    using K = MemberDecl::Kind;
    for (const MemberDecl& m : decl.members) {
        if (m.kind == K::Method) reg.AddMethod(m.name, m.fn);
        if (m.kind == K::StaticMethod) reg.AddMethod(std::string(m.name) + "_s", m.fn);
    }
    for (const MemberDecl& m : decl.members) {
        if (m.kind == K::Property || m.kind == K::StaticProperty)
            reg.AddProperty(m.name, m.get, m.set, m.kind == K::Property);
    }
    reg.Finish(decl.ctor, decl.base, decl.ctorMatches);
    if (decl.pending) {
        lua_rawgetp(L, LUA_REGISTRYINDEX, decl.cls);
        lua_pushboolean(L, 1);
        lua_setfield(L, -2, ".pending");
        lua_pop(L, 1);
    }
    NoteDecl(decl);
}

bool IsPending(lua_State* L, const ClassInfo* cls) {
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, cls) != LUA_TTABLE) {
        lua_pop(L, 1);
        return false;
    }
    lua_getfield(L, -1, ".pending");
    bool pending = lua_toboolean(L, -1) != 0;
    lua_pop(L, 2);
    return pending;
}

void OpenEnum(lua_State* L, std::string_view luaName) {
    PushNestedTable(L, luaName);
}

void AddEnumValue(lua_State* L, lua_Integer value, std::string_view name) {
    lua_pushlstring(L, name.data(), name.size());
    lua_pushinteger(L, value);
    lua_rawset(L, -3);
}

bool IsRegistered(lua_State* L, const ClassInfo* cls) {
    bool r = lua_rawgetp(L, LUA_REGISTRYINDEX, cls) == LUA_TTABLE;
    lua_pop(L, 1);
    return r;
}

const ClassInfo* NearestRegistered(lua_State* L, const ClassInfo* cls) {
    for (; cls != nullptr; cls = cls->base)
        if (IsRegistered(L, cls)) return cls;
    return nullptr;
}

void PushTypeTable(lua_State* L, const ClassInfo* cls) {
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, cls) != LUA_TTABLE) return;  // nil stays
    lua_getfield(L, -1, ".type");
    lua_remove(L, -2);
}

const ClassInfo* ClassOfTypeTable(lua_State* L, int idx) {
    if (!lua_istable(L, idx) || !lua_getmetatable(L, idx)) return nullptr;
    lua_getfield(L, -1, ".class");
    auto* cls = static_cast<const ClassInfo*>(lua_touserdata(L, -1));
    lua_pop(L, 2);
    return cls;
}

namespace detail {
void InitRegistry(lua_State* L) {
    luaL_newmetatable(L, kRootMetatable);
    int mt = lua_gettop(L);
    lua_newtable(L);
    lua_newtable(L);
    lua_newtable(L);
    SetBasics(L, mt, mt + 1, mt + 2, mt + 3, kRootMetatable);
    lua_settop(L, mt - 1);
}

void PushInstanceMetatable(lua_State* L, const ClassInfo* cls) {
    for (; cls != nullptr; cls = cls->base) {
        if (lua_rawgetp(L, LUA_REGISTRYINDEX, cls) == LUA_TTABLE) return;
        lua_pop(L, 1);
    }
    luaL_getmetatable(L, kRootMetatable);
}
}  // namespace detail

}  // namespace engine::lua
