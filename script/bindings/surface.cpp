/*
 * Turns registered classes and enumerations into comparable text by two routes: one walks the live
 * Lua tables, the other walks the declaration list. Both gather members into a sorted map keyed by
 * kind and name, then print the kinds in one fixed order, so equal surfaces give equal text.
 * Further helpers cut a block out of such text or replace it, relying on the blank line between
 * blocks, and a separate check looks for ordering and naming faults in the declarations. The live
 * route reads the Lua stack and restores its height before returning.
 */
#include "script/bindings/surface.h"

#include <algorithm>
#include <map>
#include <set>

#include "engine/lua/class_info.h"
#include "engine/lua/registry.h"

namespace QM::Lua {
namespace {

using Members = std::map<std::string, std::string>;  // "kind name" -> access ("" for functions)

// Keys of the table at idx whose values are functions (or getter addresses) and whose values
// differ from the same key in the parent's table at pidx (0: no parent).
std::set<std::string> OwnKeys(lua_State* L, int idx, int pidx, bool functionsOnly) {
    std::set<std::string> keys;
    // Relative indices would point elsewhere once the loop pushes keys and values, so both are
    // made absolute first.
    idx = lua_absindex(L, idx);
    if (pidx != 0) pidx = lua_absindex(L, pidx);
    lua_pushnil(L);
    while (lua_next(L, idx) != 0) {
        // The strict type test matters: lua_tostring converts a number key in place, which would
        // confuse the following lua_next.
        if (lua_type(L, -2) == LUA_TSTRING && (!functionsOnly || lua_type(L, -1) == LUA_TFUNCTION)) {
            bool inherited = false;
            if (pidx != 0) {
                lua_pushvalue(L, -2);
                lua_rawget(L, pidx);
                // Only an identical value counts as inherited; a key the class overrides with
                // another function stays in its own list.
                inherited = lua_rawequal(L, -1, -2) != 0;
                lua_pop(L, 1);
            }
            if (!inherited) keys.insert(lua_tostring(L, -2));
        }
        // Drops the value and keeps the key, which lua_next needs to find the next pair.
        lua_pop(L, 1);
    }
    return keys;
}

// Getters go first so that a name in both sets reads "rw"; one found only among the setters reads
// "w". As the sets are compared with the parent separately, overriding just a getter shows as "r".
void AddAccess(Members& m, const std::string& kind, const std::set<std::string>& getters,
               const std::set<std::string>& setters) {
    for (const auto& g : getters) m[kind + " " + g] += "r";
    for (const auto& s : setters) m[kind + " " + s] += "w";
}

// An enumeration's block: its values sorted by number, then by name (several names may share a
// number).
std::string EnumBlock(std::string_view luaName, std::vector<std::pair<std::string, lua_Integer>> values) {
    std::sort(values.begin(), values.end(),
              [](const auto& a, const auto& b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
    std::string out = "enum " + std::string(luaName) + "\n";
    for (const auto& [name, value] : values) out += "  value " + name + " " + std::to_string(value) + "\n";
    return out;
}

// Pushes the table at the dotted name without creating anything; false (nothing pushed) when a
// level is not a table.
bool PushExistingTable(lua_State* L, std::string_view dotted) {
    // For "QM.ScrollDirection" the first pass finds the dot at 2 and looks up "QM"; the second
    // starts at 3, finds no dot and ends with the enumeration's table.
    lua_pushglobaltable(L);
    std::size_t start = 0;
    while (true) {
        std::size_t dot = dotted.find('.', start);
        std::string part(dotted.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        lua_pushlstring(L, part.data(), part.size());
        // Raw access keeps an __index metamethod from running or supplying a level that is not
        // there.
        if (lua_rawget(L, -2) != LUA_TTABLE) {
            // Removes both the value just read and the table it was looked up in.
            lua_pop(L, 2);
            return false;
        }
        // Drops the outer table, so one slot is in use however deep the name goes.
        lua_remove(L, -2);
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

// The live enumeration table: every string key with an integer value.
std::string DescribeEnum(lua_State* L, std::string_view luaName) {
    int top = lua_gettop(L);
    if (!PushExistingTable(L, luaName)) return "missing " + std::string(luaName) + "\n";
    std::vector<std::pair<std::string, lua_Integer>> values;
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
        // Floats and numeric strings are left out, since lua_isinteger accepts only values stored
        // as integers.
        if (lua_type(L, -2) == LUA_TSTRING && lua_isinteger(L, -1))
            values.emplace_back(lua_tostring(L, -2), lua_tointeger(L, -1));
        lua_pop(L, 1);
    }
    lua_settop(L, top);
    return EnumBlock(luaName, std::move(values));
}

}  // namespace

// Checks that the name is usable, then collects members from the class's metatable and its
// parent's, and prints them once the stack is back at its old height.
std::string DescribeClass(lua_State* L, std::string_view luaName) {
    const engine::lua::ClassInfo* cls = engine::lua::FindClassByName(luaName);
    if (cls != nullptr && cls->isEnum && cls->luaName == luaName) return DescribeEnum(L, luaName);
    // The null test must come first, as the later conditions dereference cls. A class found under
    // a different Lua name also counts as missing.
    if (cls == nullptr || !engine::lua::IsRegistered(L, cls) || cls->luaName != luaName ||
        engine::lua::IsPending(L, cls))
        return "missing " + std::string(luaName) + "\n";
    int top = lua_gettop(L);
    const engine::lua::ClassInfo* parent =
        cls->base != nullptr ? engine::lua::NearestRegistered(L, cls->base) : nullptr;

    // Class metatables sit in the registry under the address of their ClassInfo.
    lua_rawgetp(L, LUA_REGISTRYINDEX, cls);
    int mt = lua_gettop(L);
    // Zero is never a valid absolute stack index, so it stands for "no parent" here, in field and
    // in OwnKeys.
    int pmt = 0;
    if (parent != nullptr) {
        lua_rawgetp(L, LUA_REGISTRYINDEX, parent);
        pmt = lua_gettop(L);
    }
    // Leaves each table on the stack and returns its absolute index, so the order in which a
    // call's arguments are evaluated does not matter. The lua_settop below clears them all.
    auto field = [&](int t, const char* name) {
        if (t == 0) return 0;
        lua_getfield(L, t, name);
        return lua_gettop(L);
    };
    Members m;
    for (const auto& k : OwnKeys(L, field(mt, ".methods"), field(pmt, ".methods"), true)) m["method " + k];
    std::set<std::string> g = OwnKeys(L, field(mt, ".getters"), field(pmt, ".getters"), false);
    std::set<std::string> s = OwnKeys(L, field(mt, ".setters"), field(pmt, ".setters"), false);
    AddAccess(m, "property", g, s);
    // With 0 as the parent, static properties are not filtered for inheritance: every string key
    // in the class's own tables is listed.
    AddAccess(m, "static-property", OwnKeys(L, field(mt, ".sget"), 0, false),
              OwnKeys(L, field(mt, ".sset"), 0, false));
    lua_getfield(L, mt, ".type");
    int type = lua_gettop(L);
    // Functions on the type table are static; the "op_" prefix alone decides whether one is
    // printed as an operator.
    for (const auto& k : OwnKeys(L, type, 0, true))
        m[(k.rfind("op_", 0) == 0 ? "operator " : "static-method ") + k];
    bool ctor = false;
    // The constructor is looked up in the type table's metatable; without a metatable the answer
    // stays "no".
    if (lua_getmetatable(L, type)) {
        lua_getfield(L, -1, ".ctor");
        ctor = !lua_isnil(L, -1);
    }
    lua_settop(L, top);

    std::string out = "class " + std::string(luaName) + " parent=" + (parent ? parent->luaName : "-") +
                      " ctor=" + (ctor ? "yes" : "no") + "\n";
    // The map alone would put operators before properties, so the kinds are walked explicitly;
    // within a kind the map already sorts by name.
    for (const char* kind : {"method ", "property ", "static-method ", "static-property ", "operator "}) {
        for (const auto& [key, access] : m) {
            if (key.rfind(kind, 0) != 0) continue;
            out += "  " + key + (access.empty() ? "" : " " + access) + "\n";
        }
    }
    return out;
}

namespace {
// Returns the first class with this name and writes its position to index only on success.
// Enumerations are passed over.
const engine::lua::ClassDecl* FindDecl(const std::vector<engine::lua::ClassDecl>& decls, std::string_view name,
                                       std::size_t* index) {
    for (std::size_t i = 0; i < decls.size(); ++i) {
        if (!decls[i].isEnum && decls[i].luaName == name) {
            *index = i;
            return &decls[i];
        }
    }
    return nullptr;
}

const engine::lua::ClassDecl* FindEnumDecl(const std::vector<engine::lua::ClassDecl>& decls, std::string_view name) {
    for (const auto& d : decls)
        if (d.isEnum && d.luaName == name) return &d;
    return nullptr;
}

// The nearest ancestor of cls declared (as a class) before position `before`.
const engine::lua::ClassDecl* DeclaredParent(const std::vector<engine::lua::ClassDecl>& decls,
                                             const engine::lua::ClassInfo* base, std::size_t before) {
    // The ancestor chain is the outer loop, so the closest declared ancestor wins even if a more
    // distant one was declared earlier.
    for (const engine::lua::ClassInfo* a = base; a != nullptr; a = a->base) {
        for (std::size_t i = 0; i < before; ++i)
            if (!decls[i].isEnum && decls[i].cls == a) return &decls[i];
    }
    return nullptr;
}
}  // namespace

// Builds from declarations the text that DescribeClass builds from the live tables, so the kind
// order and line layout here must change together with those there.
std::string DescribeDeclared(const std::vector<engine::lua::ClassDecl>& decls,
                             const std::vector<std::string>& luaNames) {
    using K = engine::lua::MemberDecl::Kind;
    std::string out;
    for (const auto& name : luaNames) {
        // Each block ends with its own newline, so one more makes the blank line that BlockSpan
        // searches for.
        if (!out.empty()) out += "\n";
        if (const engine::lua::ClassDecl* e = FindEnumDecl(decls, name)) {
            std::vector<std::pair<std::string, lua_Integer>> values;
            for (const auto& [n, v] : e->values) values.emplace_back(std::string(n), v);
            out += EnumBlock(name, std::move(values));
            continue;
        }
        std::size_t at = 0;
        const engine::lua::ClassDecl* d = FindDecl(decls, name, &at);
        // Pending classes count as missing, as they do in the live description.
        if (d == nullptr || d->pending) {
            out += "missing " + name + "\n";
            continue;
        }
        const engine::lua::ClassDecl* parent = DeclaredParent(decls, d->base, at);
        Members m;
        for (const auto& mem : d->members) {
            std::string n(mem.name);
            switch (mem.kind) {
                case K::Method:
                    m[(n.rfind("op_", 0) == 0 ? "operator " : "method ") + n];
                    break;
                case K::StaticMethod:
                    m[(n.rfind("op_", 0) == 0 ? "operator " : "static-method ") + n];
                    break;
                case K::Property:
                case K::StaticProperty: {
                    std::string key = (mem.kind == K::Property ? "property " : "static-property ") + n;
                    std::string& access = m[key];
                    // Entries for one property merge: "w" followed by a getter becomes "rw", and a
                    // letter already present is not added again.
                    if (mem.get != nullptr && access.find('r') == std::string::npos) access = "r" + access;
                    if (mem.set != nullptr && access.find('w') == std::string::npos) access += "w";
                    break;
                }
            }
        }
        out += "class " + name + " parent=" + (parent ? std::string(parent->luaName) : "-") +
               " ctor=" + (d->ctor != nullptr ? "yes" : "no") + "\n";
        for (const char* kind : {"method ", "property ", "static-method ", "static-property ", "operator "}) {
            for (const auto& [key, access] : m) {
                if (key.rfind(kind, 0) != 0) continue;
                out += "  " + key + (access.empty() ? "" : " " + access) + "\n";
            }
        }
    }
    return out;
}

namespace {
// Where luaName's block starts and ends in text; npos when there is none.
std::pair<std::size_t, std::size_t> BlockSpan(std::string_view text, std::string_view luaName) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t eol = text.find('\n', at);
        if (eol == std::string_view::npos) eol = text.size();
        std::string_view line = text.substr(at, eol - at);
        for (std::string_view head : {"class ", "enum ", "missing "}) {
            if (line.substr(0, head.size()) != head) continue;
            std::string_view rest = line.substr(head.size());
            if (rest.substr(0, luaName.size()) != luaName) continue;
            // The name must end at a space or at the line's end, so looking for "QM.A" does not
            // match "class QM.AB".
            if (rest.size() != luaName.size() && rest[luaName.size()] != ' ') continue;
            std::size_t end = text.find("\n\n", at);
            // The span takes the block's own newline but not the blank line's. In "enum A\n\nenum
            // B\n" the pair is found at 6, so A's block is 0 to 7 and the separator stays outside.
            return {at, end == std::string_view::npos ? text.size() : end + 1};
        }
        at = eol + 1;
    }
    return {std::string_view::npos, std::string_view::npos};
}
}  // namespace

std::string FindBlock(std::string_view text, std::string_view luaName) {
    auto [from, to] = BlockSpan(text, luaName);
    return from == std::string_view::npos ? std::string() : std::string(text.substr(from, to - from));
}

// The replacement goes in verbatim, so it has to end with a newline itself to keep the blank line
// before the next block.
std::string ReplaceBlock(std::string_view text, std::string_view luaName, std::string_view block) {
    auto [from, to] = BlockSpan(text, luaName);
    if (from == std::string_view::npos) return std::string(text);
    return std::string(text.substr(0, from)) + std::string(block) + std::string(text.substr(to));
}

std::string WrapperName(std::string_view luaName) {
    std::string w = "Lua_" + std::string(luaName);
    for (char& c : w)
        if (c == '.') c = '_';
    return w;
}

// Makes one pass over the sequence and gathers faults instead of stopping at the first, so one
// mistake can produce several lines.
std::vector<std::string> CheckDeclarations(const std::vector<engine::lua::ClassDecl>& decls) {
    std::vector<std::string> faults;
    std::map<std::string, std::string> byWrapper;
    std::set<std::string> names;
    std::set<const engine::lua::ClassInfo*> classes;
    for (std::size_t i = 0; i < decls.size(); ++i) {
        const auto& d = decls[i];
        std::string name(d.luaName);
        if (!names.insert(name).second) faults.push_back("Lua name twice: " + name);
        if (!classes.insert(d.cls).second) faults.push_back("class twice: " + name);
        // emplace keeps the first name stored for a wrapper, so later clashes are reported against
        // that one.
        auto [it, fresh] = byWrapper.emplace(WrapperName(name), name);
        // An exact repeat of a name is already reported above, so only differing names count here.
        if (!fresh && it->second != name)
            faults.push_back("one wrapper name for " + it->second + " and " + name + ": " + it->first);
        if (d.isEnum) continue;
        for (const engine::lua::ClassInfo* a = d.base; a != nullptr; a = a->base) {
            // Only later positions are searched: an ancestor declared earlier is in order, and one
            // that is never declared gives no fault.
            for (std::size_t j = i + 1; j < decls.size(); ++j)
                if (decls[j].cls == a) faults.push_back(std::string(decls[j].luaName) + " after its subclass " + name);
        }
    }
    return faults;
}

// Joins live blocks with the same separator as DescribeDeclared, so the two texts can be compared
// directly.
std::string DescribeSurface(lua_State* L, const std::vector<std::string>& luaNames) {
    std::string out;
    for (const auto& name : luaNames) {
        if (!out.empty()) out += "\n";
        out += DescribeClass(L, name);
    }
    return out;
}

}  // namespace QM::Lua
