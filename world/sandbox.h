#pragma once
// Level objects: the scene objects the level data places (characters, event areas, points,
// obstacles, ambient sounds, items, custom objects, streaming triggers). Each kind derives from
// SandboxBase, is filled from a script table (OnImportData) with its id, name, transform and
// optionally an area-trigger shape, and writes the same data back as a key-value map
// (OnExportData).
//
// Contract (main thread only):
//  1. Script tables arrive as ScriptTable values: numbers as script numbers (integer fields
//     truncated toward zero, float fields rounded to single precision), vectors as lists of 3
//     numbers, rotations as lists of 4 (x, y, z, w).
//  2. An import checks the whole table before it changes anything: a missing required key or a
//     value of the wrong kind logs an error naming the key and the import answers false with the
//     object untouched. Script data never raises.
//  3. The export writes its keys in the fixed order of the level-data format, vectors as lists of
//     32-bit floats, the shape kind as its number.
//  4. Templates (NPC models) load through the resource facade; a template that cannot be loaded
//     gives no model and no message.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/component.h"
#include "engine/math/math.h"
#include "world/trigger.h"

namespace QM {

// A script table as the level data hands it over, and the maps the export hands back.
using ScriptTable = nlohmann::ordered_json;

// Reads typed values from a script table; the first failure is logged and remembered.
class TableReader {
  public:
    TableReader(const ScriptTable& t, std::string kind) : t_(t), kind_(std::move(kind)) {}
    bool ok() const { return ok_; }
    bool Has(const char* key) const;
    std::int32_t Int(const char* key);
    float Float(const char* key);
    std::string Text(const char* key);
    // Optional: absent (or null) gives the fallback; a value of another kind is an error.
    std::string OptionalText(const char* key, std::string fallback = {});
    bool OptionalBool(const char* key, bool fallback = false);
    engine::Vector3 Vec3(const char* key);
    engine::Quaternion Quat(const char* key);

  private:
    const nlohmann::ordered_json* Find(const char* key) const;
    void Fail(const char* key, const char* what);
    const ScriptTable& t_;
    std::string kind_;
    bool ok_ = true;
};

class SandboxBase : public engine::Component {
  public:
    static constexpr const char* SANDBOXTYPE = "SandboxBase";
    static constexpr const char* kTemplateFolder = "Assets/Res/Sandbox/";

    std::int32_t Xid = 100000;
    bool HasTrigger = false;
    std::string CustomPrefix;

    virtual ScriptTable OnExportData() const;
    virtual std::string GetSandboxType() const { return SANDBOXTYPE; }
    virtual bool GetIsStatic() const { return true; }
    // False (with an error logged, the object untouched) when the table is not valid.
    bool OnImportData(const ScriptTable& t);

    // CustomPrefix + "-" + Xid with a prefix, else the type name directly followed by Xid.
    std::string GetGameObjectName() const;
    // An instance of the template at the world pose, under parent when given; null when the
    // template cannot be loaded.
    static engine::GameObject* InstantiateRes(const std::string& path, engine::Vector3 position,
                                              engine::Quaternion rotation, engine::Transform* parent);

  protected:
    // A kind's own keys: checked with the base keys before anything changes, read after.
    virtual void CheckOwn(TableReader&) const {}
    virtual void ImportOwn(TableReader&) {}
};

class NPC : public SandboxBase {
  public:
    static constexpr const char* SANDBOXTYPE = "NPC";
    std::string ModelFile;
    float TriggerRadius = 0;
    std::string AnimatorFile;  // kept for the scripts; not loaded here

    std::string GetSandboxType() const override { return SANDBOXTYPE; }
    bool GetIsStatic() const override { return false; }
    // Destroys the first child (the old model) at once, then places the model template at the
    // object's world pose as its child.
    void BindModel();

  protected:
    void CheckOwn(TableReader& r) const override;
    void ImportOwn(TableReader& r) override;
};

class SceneEventTrigger : public SandboxBase {
  public:
    static constexpr const char* SANDBOXTYPE = "SceneEventTrigger";
    float Radius = 0;
    std::string GetSandboxType() const override { return SANDBOXTYPE; }
    bool GetIsStatic() const override { return false; }

  protected:
    void CheckOwn(TableReader& r) const override;
    void ImportOwn(TableReader& r) override;
};

class Custom : public SandboxBase {
  public:
    static constexpr const char* SANDBOXTYPE = "Custom";
    std::string CustomTag;
    std::vector<std::string> Params;
    std::string GetSandboxType() const override { return SANDBOXTYPE; }
    bool GetIsStatic() const override { return false; }
};

class DynamicObstacle : public SandboxBase {
  public:
    static constexpr const char* SANDBOXTYPE = "DynamicObstacle";
    std::string GetSandboxType() const override { return SANDBOXTYPE; }
    bool GetIsStatic() const override { return false; }
};

class AmbientSound : public SandboxBase {
  public:
    static constexpr const char* SANDBOXTYPE = "AmbientSound";
    std::string soundName = "ambient_";
    std::string GetSandboxType() const override { return SANDBOXTYPE; }
    bool GetIsStatic() const override { return false; }
};

class Item : public SandboxBase {
  public:
    static constexpr const char* SANDBOXTYPE = "Item";
    float TriggerRadius = 0;
    std::string GetSandboxType() const override { return SANDBOXTYPE; }
    bool GetIsStatic() const override { return false; }
};

class StartPoint : public SandboxBase {
  public:
    static constexpr const char* SANDBOXTYPE = "StartPoint";
    std::string GetSandboxType() const override { return SANDBOXTYPE; }
    bool GetIsStatic() const override { return false; }
};

class TransferPoint : public SandboxBase {
  public:
    static constexpr const char* SANDBOXTYPE = "TransferPoint";
    float Radius = 0;
    std::string GetSandboxType() const override { return SANDBOXTYPE; }
    bool GetIsStatic() const override { return false; }
};

}  // namespace QM
