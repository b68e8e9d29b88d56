/*
 * Holds the process-wide index of ClassInfos, by C++ type and by name, and walks their base links
 * for class tests and pointer casts. NewClassInfo fills a ClassInfo and enters it; NoteLuaName
 * adds its script name. One mutex guards both maps, while IsA and CastTo read the base chain
 * without it.
 */
#include "engine/lua/class_info.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace engine::lua {
namespace {
struct Index {
    std::mutex mutex;
    std::unordered_map<std::type_index, ClassInfo*> byType;
    std::unordered_map<std::string, ClassInfo*> byName;
};
Index& TheIndex() {
    static Index* index = new Index;  // never destroyed: ClassInfos outlive static destruction
    return *index;
}
}  // namespace

// Gives the mangled text back when demangling fails. The buffer comes from malloc, hence std::free
// as the deleter.
std::string Demangle(const char* mangled) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                               std::free);
    return status == 0 && out ? std::string(out.get()) : std::string(mangled);
}

namespace detail {
// "engine::Box<a::B>" gives "Box<a::B>": the inner :: lies at depth 1 and is passed over.
std::string ShortOf(std::string_view name) {
    // Template arguments may hold separators of their own: cut at the last one outside <>.
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char ch = name[i];
        if (ch == '<') ++depth;
        if (ch == '>') --depth;
        if (depth == 0 && (ch == '.' || (ch == ':' && i + 1 < name.size() && name[i + 1] == ':'))) {
            start = ch == '.' ? i + 1 : i + 2;
        }
    }
    return std::string(name.substr(start));
}

ClassInfo* NewClassInfo(const std::type_info& type, bool isEnum, bool isPolymorphic, bool isEngineObject) {
    // Never destroyed: ClassInfos outlive static destruction, like the index.
    auto* c = new ClassInfo{type, Demangle(type.name()), {}, {}};
    c->shortName = ShortOf(c->cppName);
    c->isEnum = isEnum;
    c->isPolymorphic = isPolymorphic;
    c->isEngineObject = isEngineObject;
    // Entered last, so a lookup on another thread can't find it half filled.
    AddClass(c);
    return c;
}

void AddClass(ClassInfo* cls) {
    Index& idx = TheIndex();
    std::lock_guard lock(idx.mutex);
    // emplace keeps the earlier entry when the type or name is already known.
    idx.byType.emplace(cls->type, cls);
    idx.byName.emplace(cls->cppName, cls);
}
}  // namespace detail

void NoteLuaName(ClassInfo& cls, std::string_view luaName) {
    Index& idx = TheIndex();
    std::lock_guard lock(idx.mutex);
    cls.luaName = std::string(luaName);
    cls.shortName = detail::ShortOf(luaName);
    // Unlike emplace in AddClass, this replaces an entry of the same name; the C++ name stays a
    // key too.
    idx.byName[cls.luaName] = &cls;
}

const ClassInfo* FindClass(std::type_index type) {
    Index& idx = TheIndex();
    std::lock_guard lock(idx.mutex);
    auto it = idx.byType.find(type);
    return it == idx.byType.end() ? nullptr : it->second;
}

const ClassInfo* FindClassByName(std::string_view name) {
    Index& idx = TheIndex();
    std::lock_guard lock(idx.mutex);
    auto it = idx.byName.find(std::string(name));
    return it == idx.byName.end() ? nullptr : it->second;
}

bool IsA(const ClassInfo* cls, const ClassInfo* target) {
    for (; cls != nullptr; cls = cls->base) {
        if (cls == target) return true;
    }
    return false;
}

// A base may lie at another address, so p is converted along with each step to c->base. Null when
// `to` is not on the chain or a link before it has no toBase.
void* CastTo(void* p, const ClassInfo* from, const ClassInfo* to) {
    for (const ClassInfo* c = from; c != nullptr; c = c->base) {
        if (c == to) return p;
        if (c->toBase == nullptr) return nullptr;
        p = c->toBase(p);
    }
    return nullptr;
}

}  // namespace engine::lua
