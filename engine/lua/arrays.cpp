/*
 * Keeps two lookup tables, one leading from an element name to its ClassInfo and one from that
 * ClassInfo to the function that builds an array out of a Lua table. RegisterArrayClasses fills
 * both and then registers the array classes with Lua. A lookup for an element type that was not
 * added first finds nothing.
 */
#include "engine/lua/arrays.h"

#include <unordered_map>

namespace engine::lua {
namespace {
struct Makers {
    std::unordered_map<const ClassInfo*, detail::ArrayMaker> byElement;
    std::unordered_map<std::string, const ClassInfo*> byName;
};
Makers& TheMakers() {
    static Makers* m = new Makers;  // main thread only; lives to the end of the run
    return *m;
}

template <class E>
void Add(std::string_view name) {
    detail::AddArrayMaker(&ClassOf<E>(), &detail::ArrayOps<E>::FromTable, name);
}
}  // namespace

namespace detail {
// Adding an element again replaces its maker, and a name given twice leads to the last element
// given.
void AddArrayMaker(const ClassInfo* element, ArrayMaker maker, std::string_view name) {
    TheMakers().byElement[element] = maker;
    TheMakers().byName[std::string(name)] = element;
}
}  // namespace detail

// On false nothing was pushed, so the caller must not expect an array on the stack.
bool MakeArrayFromTable(lua_State* L, const ClassInfo* element, int idx) {
    auto it = TheMakers().byElement.find(element);
    if (it == TheMakers().byElement.end()) return false;
    it->second(L, idx);
    return true;
}

const ClassInfo* ArrayElementByName(std::string_view name) {
    auto it = TheMakers().byName.find(std::string(name));
    return it == TheMakers().byName.end() ? nullptr : it->second;
}

void RegisterArrayClasses(lua_State* L) {
    Add<std::uint8_t>("byte");
    Add<std::int32_t>("int32");
    Add<std::int64_t>("int64");
    Add<float>("float");
    Add<double>("double");
    Add<bool>("bool");
    Add<std::string>("string");
    RegisterArrayClass<std::int32_t>(L, "engine.Int32Array");
    RegisterArrayClass<std::int64_t>(L, "engine.Int64Array");
    RegisterArrayClass<float>(L, "engine.SingleArray");
    RegisterArrayClass<double>(L, "engine.DoubleArray");
    RegisterArrayClass<bool>(L, "engine.BooleanArray");
    RegisterArrayClass<std::string>(L, "engine.StringArray");
    // The runtime's own byte array is the last class of the start.
    RegisterArrayClass<std::uint8_t>(L, "Tovel.ByteArray");
}

}  // namespace engine::lua
