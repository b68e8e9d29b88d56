#pragma once
// LocalizationMananger: the process-wide table from text ids to display texts, filled by the
// scripts and read by labels with a text id when they are created. Also keeps a list of text
// labels that the scripts register (nothing reads it). All operations are static.
//
// Main thread only; no locking. Texts are UTF-8; keys compare byte for byte.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/object.h"
#include "engine/ui/text.h"

namespace QM {

class LocalizationMananger {
  public:
    LocalizationMananger() = default;

    // Adds the key or replaces its text.
    static void UpdateLocalizeInfo(const std::string& key, const std::string& value);
    // Sets keyList[i] -> valueList[i] in index order (a later duplicate wins); does nothing at all
    // when the two lists differ in length.
    static void UpdateLocalizeList(const std::vector<std::string>& keyList,
                                   const std::vector<std::string>& valueList);
    // The text stored for textId, or textId itself when there is none.
    static std::string GetTextStringByTextId(const std::string& textId);
    // The list holds handles: an entry reads as none once its label is destroyed.
    static void AddText(engine::Text* textObj);
    // Removes the first occurrence; nothing when absent.
    static void RemoveText(engine::Text* textObj);

    static const std::vector<engine::Ref<engine::Text>>& textList();
    // Empties both tables (tests and a host restart).
    static void Clear();

  private:
    static std::unordered_map<std::string, std::string>& Dict();
    static std::vector<engine::Ref<engine::Text>>& List();
};

}  // namespace QM
