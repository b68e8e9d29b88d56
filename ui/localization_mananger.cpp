/*
 * Both tables are function-local statics that the other methods reach through Dict() and List(),
 * so they share one map and one list across the process. Updates write the map, lookups read it,
 * and the label list is kept apart: changing a text touches no registered label.
 */
#include "ui/localization_mananger.h"

#include <algorithm>

namespace QM {

// Built on the first call, so it can be used even during static initialisation elsewhere.
std::unordered_map<std::string, std::string>& LocalizationMananger::Dict() {
    static std::unordered_map<std::string, std::string> dict;
    return dict;
}

std::vector<engine::Ref<engine::Text>>& LocalizationMananger::List() {
    static std::vector<engine::Ref<engine::Text>> list;
    return list;
}

void LocalizationMananger::UpdateLocalizeInfo(const std::string& key, const std::string& value) {
    Dict()[key] = value;
}

void LocalizationMananger::UpdateLocalizeList(const std::vector<std::string>& keyList,
                                              const std::vector<std::string>& valueList) {
    if (keyList.size() != valueList.size()) return;
    for (std::size_t i = 0; i < keyList.size(); ++i) Dict()[keyList[i]] = valueList[i];
}

// Returns a copy, so a later update does not alter text already handed out.
std::string LocalizationMananger::GetTextStringByTextId(const std::string& textId) {
    auto it = Dict().find(textId);
    return it == Dict().end() ? textId : it->second;
}

// Duplicates are kept: a label added twice needs two RemoveText calls.
void LocalizationMananger::AddText(engine::Text* textObj) {
    List().emplace_back(textObj);
}

void LocalizationMananger::RemoveText(engine::Text* textObj) {
    auto& list = List();
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const engine::Ref<engine::Text>& r) { return r.get() == textObj; });
    if (it != list.end()) list.erase(it);
}

const std::vector<engine::Ref<engine::Text>>& LocalizationMananger::textList() {
    return List();
}

void LocalizationMananger::Clear() {
    Dict().clear();
    List().clear();
}

}  // namespace QM
