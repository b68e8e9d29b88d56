/*
 * Fills level objects from script tables and writes them back as tables. OnImportData reads the
 * base keys into a BaseData and lets the kind check its own keys through the same TableReader;
 * only if no read failed does it set name, transform and trigger shape and call ImportOwn. The
 * reader remembers failure, so reads can run on with default values and be judged once at the end.
 * Kinds without overrides import just the base keys. OnExportData takes the pose and shape from
 * the live transform and collider, not from the imported values.
 */
#include "world/sandbox.h"

#include <cmath>
#include <limits>

#include "engine/core/game_object.h"
#include "engine/core/template.h"
#include "engine/log/log.h"
#include "engine/physics/physics.h"
#include "resources/resources_manager.h"

namespace QM {
namespace {

std::vector<float> List(engine::Vector3 v) {
    return {v.x, v.y, v.z};
}

// The base keys, read and checked before anything is applied.
struct BaseData {
    std::int32_t xid = 0;
    // Left unset when the table has no such key, so that the import keeps the object's present
    // prefix; isRotate below works the same way.
    std::optional<std::string> prefix;
    engine::Vector3 position;
    engine::Quaternion rotation;
    engine::Vector3 scale;
    bool hasTrigger = false;
    TriggerType type = TriggerType::Capsule;
    engine::Vector3 center, size;
    std::optional<bool> isRotate;
    float radius = 0, height = 0;
};

// Reads on after a failure, since each getter then returns a harmless default; the caller must
// test ok() before using the result. Shape keys are required only when hasTrigger is true, and
// only those of the chosen shape.
BaseData ReadBase(TableReader& r, const ScriptTable& t) {
    BaseData d;
    d.xid = r.Int("xid");
    if (r.Has("customPrefix")) d.prefix = r.Text("customPrefix");
    d.position = r.Vec3("position");
    d.rotation = r.Quat("rotation");
    d.scale = r.Vec3("scale");
    d.hasTrigger = r.OptionalBool("hasTrigger");
    if (!d.hasTrigger) return d;
    // Anything but the exact texts (another text, another kind, none) is a capsule.
    auto it = t.find("triggerType");
    d.type = it != t.end() && it->is_string() ? TriggerTypeFromText(it->get<std::string>()) : TriggerType::Capsule;
    d.center = r.Vec3("triggerCenter");
    switch (d.type) {
        case TriggerType::Box:
            d.size = r.Vec3("triggerSize");
            if (r.Has("isRotate")) d.isRotate = r.OptionalBool("isRotate");
            break;
        case TriggerType::Sphere:
            d.radius = r.Float("triggerRadius");
            break;
        case TriggerType::Capsule:
            d.radius = r.Float("triggerRadius");
            d.height = r.Float("triggerHeight");
            break;
    }
    return d;
}

}  // namespace

// ---- TableReader ----

const nlohmann::ordered_json* TableReader::Find(const char* key) const {
    // A null value counts as absent, and data that is not a table has no keys at all, so required
    // reads fail on it and optional ones fall back.
    if (!t_.is_object()) return nullptr;
    auto it = t_.find(key);
    if (it == t_.end() || it->is_null()) return nullptr;
    return &*it;
}

bool TableReader::Has(const char* key) const {
    return Find(key) != nullptr;
}

void TableReader::Fail(const char* key, const char* what) {
    // Only the first failure is logged; later ones leave ok_ false without a message.
    if (ok_) {
        if (!t_.is_object()) {
            engine::Log::Errorf("[SandboxBase] {} import: the level data is not a table", kind_);
        } else {
            engine::Log::Errorf("[SandboxBase] {} import: \"{}\" {}", kind_, key, what);
        }
    }
    ok_ = false;
}

std::int32_t TableReader::Int(const char* key) {
    const auto* v = Find(key);
    if (!v || !v->is_number()) {
        Fail(key, "is missing or not a number");
        return 0;
    }
    // Truncation comes before the range test, so 7.9 gives 7 and -7.9 gives -7. The test is
    // negated so that NaN is refused too, as converting a value outside the range would be
    // undefined.
    double d = std::trunc(v->get<double>());
    if (!(d >= std::numeric_limits<std::int32_t>::min() && d <= std::numeric_limits<std::int32_t>::max())) {
        Fail(key, "is out of the integer range");
        return 0;
    }
    return static_cast<std::int32_t>(d);
}

float TableReader::Float(const char* key) {
    const auto* v = Find(key);
    if (!v || !v->is_number()) {
        Fail(key, "is missing or not a number");
        return 0;
    }
    return static_cast<float>(v->get<double>());
}

std::string TableReader::Text(const char* key) {
    const auto* v = Find(key);
    if (!v || !v->is_string()) {
        Fail(key, "is missing or not a text");
        return {};
    }
    return v->get<std::string>();
}

std::string TableReader::OptionalText(const char* key, std::string fallback) {
    if (!Has(key)) return fallback;
    // A present value that is not text goes through Text, which records the error and returns an
    // empty string, not the fallback.
    return Text(key);
}

bool TableReader::OptionalBool(const char* key, bool fallback) {
    const auto* v = Find(key);
    if (!v) return fallback;
    if (!v->is_boolean()) {
        Fail(key, "is not a boolean");
        return fallback;
    }
    return v->get<bool>();
}

engine::Vector3 TableReader::Vec3(const char* key) {
    const auto* v = Find(key);
    // The size is tested before the elements, because indexing a constant array past its end is
    // undefined. Elements after the third are ignored.
    if (!v || !v->is_array() || v->size() < 3 || !(*v)[0].is_number() || !(*v)[1].is_number() ||
        !(*v)[2].is_number()) {
        Fail(key, "is missing or not a list of 3 numbers");
        return {};
    }
    return {static_cast<float>((*v)[0].get<double>()), static_cast<float>((*v)[1].get<double>()),
            static_cast<float>((*v)[2].get<double>())};
}

engine::Quaternion TableReader::Quat(const char* key) {
    const auto* v = Find(key);
    bool ok = v && v->is_array() && v->size() >= 4;
    // The loop is skipped for a missing or short list and stops at the first element that is not a
    // number.
    for (std::size_t i = 0; ok && i < 4; ++i) ok = (*v)[i].is_number();
    if (!ok) {
        Fail(key, "is missing or not a list of 4 numbers");
        return engine::Quaternion::identity();
    }
    return {static_cast<float>((*v)[0].get<double>()), static_cast<float>((*v)[1].get<double>()),
            static_cast<float>((*v)[2].get<double>()), static_cast<float>((*v)[3].get<double>())};
}

// ---- SandboxBase ----

std::string SandboxBase::GetGameObjectName() const {
    // With Xid 100000 an NPC is named "NPC100000", or "boss-100000" with the prefix "boss".
    if (!CustomPrefix.empty()) return CustomPrefix + "-" + std::to_string(Xid);
    return GetSandboxType() + std::to_string(Xid);
}

bool SandboxBase::OnImportData(const ScriptTable& t) {
    TableReader r(t, GetSandboxType());
    BaseData d = ReadBase(r, t);
    // This is the last point at which the import can refuse. A kind must therefore check here
    // every key that its ImportOwn reads: a failure found there would come after the object has
    // changed, and the import would still answer true.
    if (r.ok()) CheckOwn(r);
    if (!r.ok()) return false;

    // Id and prefix are set before the name, which is built from both.
    Xid = d.xid;
    if (d.prefix) CustomPrefix = *d.prefix;
    gameObject()->SetName(GetGameObjectName());
    transform()->SetPosition(d.position);
    transform()->SetRotation(d.rotation);
    transform()->SetLocalScale(d.scale);
    HasTrigger = d.hasTrigger;
    if (HasTrigger) {
        // An existing receiver is reused, so importing again does not add a second one.
        auto* receiver = gameObject()->GetComponent<TriggerReceiver>();
        if (!receiver) receiver = gameObject()->AddComponent<TriggerReceiver>();
        if (receiver) {
            receiver->Type = d.type;
            if (d.isRotate) receiver->IsRotate = *d.isRotate;
        }
        SetUpShapeCollider(gameObject(), d.type, d.center, d.size, d.radius, d.height);
    }
    ImportOwn(r);
    return true;
}

ScriptTable SandboxBase::OnExportData() const {
    // Ordered JSON keeps keys in the order they are inserted, so moving an assignment changes the
    // exported format.
    ScriptTable out = ScriptTable::object();
    out["xid"] = Xid;
    out["type"] = GetSandboxType();
    if (!CustomPrefix.empty()) out["customPrefix"] = CustomPrefix;
    out["position"] = List(transform()->position());
    engine::Quaternion q = transform()->rotation();
    out["rotation"] = std::vector<float>{q.x, q.y, q.z, q.w};
    out["scale"] = List(transform()->localScale());
    out["hasTrigger"] = HasTrigger;
    if (!HasTrigger) return out;
    auto* receiver = GetComponent<TriggerReceiver>();
    if (!receiver) {
        engine::Log::Errorf("[SandboxBase] {} export: the object has no TriggerReceiver; its shape is left out",
                            gameObject()->name());
        return out;
    }
    out["triggerType"] = static_cast<std::int32_t>(receiver->Type);
    switch (receiver->Type) {
        case TriggerType::Box:
            if (auto* box = GetComponent<engine::BoxCollider>()) {
                out["triggerSize"] = List(box->size());
                out["triggerCenter"] = List(box->center());
                // Written only when true; a box without the key is one that does not rotate.
                if (receiver->IsRotate) out["isRotate"] = true;
                return out;
            }
            break;
        case TriggerType::Sphere:
            if (auto* sphere = GetComponent<engine::SphereCollider>()) {
                out["triggerCenter"] = List(sphere->center());
                out["triggerRadius"] = sphere->radius();
                return out;
            }
            break;
        case TriggerType::Capsule:
            if (auto* capsule = GetComponent<engine::CapsuleCollider>()) {
                out["triggerCenter"] = List(capsule->center());
                out["triggerRadius"] = capsule->radius();
                out["triggerHeight"] = capsule->height();
                return out;
            }
            break;
    }
    engine::Log::Errorf("[SandboxBase] {} export: the collider of its shape is missing; the shape is left out",
                        gameObject()->name());
    return out;
}

engine::GameObject* SandboxBase::InstantiateRes(const std::string& path, engine::Vector3 position,
                                                engine::Quaternion rotation, engine::Transform* parent) {
    if (path.empty()) return nullptr;
    auto tmpl = ABTools::ResourcesManager::Load<engine::TemplateAsset>(path);
    if (!tmpl) return nullptr;
    engine::GameObject* go = engine::Instantiate(tmpl->tree(), parent);
    if (!go) return nullptr;
    // The pose is set after parenting and in world space, so the parent's own pose does not shift
    // the instance.
    go->transform()->SetPosition(position);
    go->transform()->SetRotation(rotation);
    return go;
}

// ---- kinds ----

void NPC::CheckOwn(TableReader& r) const {
    // The values are dropped; the reads run only to record errors. Both texts may be absent, but
    // the radius is required.
    r.OptionalText("modelFile");
    r.OptionalText("animator");
    r.Float("radius");
}

void NPC::ImportOwn(TableReader& r) {
    // An absent text empties its field, so a table without modelFile also removes the present
    // model in BindModel. That call comes last because it needs the new ModelFile, and it relies
    // on the transform OnImportData has already set.
    ModelFile = r.OptionalText("modelFile");
    AnimatorFile = r.OptionalText("animator");
    TriggerRadius = r.Float("radius");
    BindModel();
}

void NPC::BindModel() {
    // The first child is taken to be the model, whatever it is.
    if (transform()->childCount() > 0) engine::Object::DestroyImmediate(transform()->GetChild(0)->gameObject());
    // An empty ModelFile or a template that cannot be loaded places nothing, and the old model is
    // already gone by then.
    InstantiateRes(ModelFile, transform()->position(), transform()->rotation(), transform());
}

// Makes radius a required key, so that the read in ImportOwn cannot fail once the object has been
// changed.
void SceneEventTrigger::CheckOwn(TableReader& r) const {
    r.Float("radius");
}

void SceneEventTrigger::ImportOwn(TableReader& r) {
    Radius = r.Float("radius");
}

}  // namespace QM
