#pragma once
// JSON text to and from records, for the configuration, the manifests and the version answer.
//
// A record type T is mapped by from_json/to_json functions found by argument-dependent lookup
// (nlohmann-json's convention); the helpers below write those mappings in the lenient form the
// data formats need: a missing key or a JSON null leaves a member absent, a value of the wrong
// type is an error. Unknown keys are ignored.
// Nothing here throws: every failure is logged as one error line with its message and reported
// as false. Stateless; safe from any thread.

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

#include <nlohmann/json.hpp>

#include "engine/log/log.h"

namespace QM {

using Json = nlohmann::json;

namespace JsonFields {

// Raises unless j is a JSON object (a record cannot be read from an array, text or number).
void RequireObject(const Json& j, std::string_view typeName);

// Reads key into member when present and not null; the wrong type raises.
template <class V>
void Read(const Json& j, const char* key, V& member) {
    auto it = j.find(key);
    if (it != j.end() && !it->is_null()) it->get_to(member);
}
template <class V>
void Read(const Json& j, const char* key, std::optional<V>& member) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null())
        member.reset();
    else
        member = it->get<V>();
}
// A value type (bool, number) that must not be null when present.
template <class V>
void ReadValue(const Json& j, const char* key, V& member) {
    auto it = j.find(key);
    if (it == j.end()) return;
    if (it->is_null())
        throw std::runtime_error(std::string("Error converting value null for member '") + key + "'");
    it->get_to(member);
}

template <class V>
void Write(Json& j, const char* key, const V& member) {
    j[key] = member;
}
template <class V>
void Write(Json& j, const char* key, const std::optional<V>& member) {
    if (member)
        j[key] = *member;
    else
        j[key] = nullptr;
}

}  // namespace JsonFields

class SimpleJsonReader {
  public:
    // Parses str into data. Empty text: false, nothing logged. A parse or mapping failure:
    // its message as an error line, false. data changes only on success.
    template <class T>
    static bool ReadFromString(T& data, std::string_view str) {
        if (str.empty()) return false;
        try {
            T parsed = Json::parse(str).get<T>();
            data = std::move(parsed);
            return true;
        } catch (const std::exception& e) {
            engine::Log::Error(e.what());
            return false;
        }
    }
    // As above; the JSON literal null gives an empty pointer (an absent record) and true.
    template <class T>
    static bool ReadFromString(std::shared_ptr<T>& data, std::string_view str) {
        if (str.empty()) return false;
        try {
            Json j = Json::parse(str);
            data = j.is_null() ? nullptr : std::make_shared<T>(j.get<T>());
            return true;
        } catch (const std::exception& e) {
            engine::Log::Error(e.what());
            return false;
        }
    }

    // The whole text of file_name handed to ReadFromString. A missing file (or an empty name)
    // gives false with nothing logged; a read failure is logged and gives false.
    template <class T>
    static bool ReadFromFile(T& data, const std::string& file_name) {
        std::string text;
        if (!ReadText(file_name, text)) return false;
        return ReadFromString(data, text);
    }

  private:
    static bool ReadText(const std::string& file_name, std::string& text);
};

class SimpleJsonWriter {
  public:
    // Compact JSON text of the record. str is cleared first and stays empty on failure.
    template <class T>
    static bool WriteToString(const T& json, std::string& str) {
        str.clear();
        try {
            str = Json(json).dump();
            return true;
        } catch (const std::exception& e) {
            str.clear();
            engine::Log::Error(e.what());
            return false;
        }
    }
    // The record's text written in UTF-8 to file_name (folders created), replacing the file.
    template <class T>
    static bool WriteToFile(const T& json, const std::string& file_name) {
        std::string text;
        if (!WriteToString(json, text)) return false;
        return WriteText(file_name, text);
    }

  private:
    static bool WriteText(const std::string& file_name, std::string_view text);
};

}  // namespace QM
