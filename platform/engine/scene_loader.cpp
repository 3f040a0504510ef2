/*
 * Builds objects in a Scene from JSON scene and prefab files, and reads the numbered list of
 * scenes. Building takes two passes: the first creates objects and components and queues their
 * field values, the second decodes those values once each path they may name can be resolved. An
 * instance is built from its prefab file first and then changed by its own entry, so the outer
 * file wins. Faults found in the content are thrown as LoadError from any depth, and the three
 * entry functions at the end turn them into an error text and a false or null result.
 */
#include "platform/engine/scene_loader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <utility>

#include "platform/engine/data_files.h"
#include "platform/engine/runtime.h"

namespace engine::detail {
namespace {

namespace fs = std::filesystem;
using Json = DataJson;

// Scene roots are level 1, so level 64 is accepted and level 65 refused. This bounds the recursion
// of buildObject through "children".
constexpr std::size_t kMaxTreeDepth = 64;
constexpr std::size_t kMaxObjects = 100000;  ///< Per scene.
// A chain of eight prefabs, each inside the one before, builds; a ninth is refused.
constexpr std::size_t kMaxPrefabNesting = 8;

// Not derived from std::exception, and the entry functions catch only this type, so other
// exceptions pass through them to their caller.
struct LoadError {
    std::string message;
};

// Gives messages one shape, as in "scenes/build.json: scenes[2]: index 1 is already used by
// scenes[0]". Callers pass "-" as the path when the fault concerns a whole file.
[[noreturn]] void fail(std::string_view where, std::string_view path, std::string_view reason) {
    throw LoadError{std::string(where) + ": " + std::string(path) + ": " + std::string(reason)};
}

std::string inQuotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

/// A value as written, cut short so a message stays one readable line.
std::string shortDump(const Json& j) {
    std::string text = j.dump();
    // A text of 40 characters stays whole; one of 41 keeps its first 37 and gains three dots,
    // which makes 40 again.
    return text.size() > 40 ? text.substr(0, 37) + "..." : text;
}

// Null means the key is absent; a key written with the value null still gives a pointer, so the
// callers' type checks refuse it. The pointer leads into `object` and lasts only as long as that
// document does.
const Json* member(const Json& object, std::string_view key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

bool readDocument(const fs::path& path, Json& out, std::string& reason) {
    return readJsonFile(path, kSceneFileRules, out, reason);
}

// Small value checks -------------------------------------------------------------------------------

bool isWholeNumberIn(const Json& j, std::int64_t lo, std::int64_t hi) {
    // Goes by how the number is written: 3 passes, 3.0 is a floating-point number and fails.
    if (!j.is_number_integer()) return false;
    // Compared as unsigned, so a value above the signed range cannot wrap round and pass. `lo` is
    // not looked at here, which is right only while it is 0 or less, as in both calls; `hi` must
    // not be negative.
    if (j.is_number_unsigned()) return j.get<std::uint64_t>() <= static_cast<std::uint64_t>(hi);
    const auto i = j.get<std::int64_t>();
    return i >= lo && i <= hi;
}

bool isNonEmptyText(const Json& j) { return j.is_string() && !j.get_ref<const std::string&>().empty(); }

// The name becomes part of a prefab's file path. With no slash, backslash or dot allowed, it stays
// a single file name inside the prefab folder.
bool isPlainName(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-' || c == ' ';
    });
}

// On failure `out` may already hold the first one or two numbers, so callers must not use it then.
bool toVector3(const Json& j, Vector3& out) {
    if (!j.is_array() || j.size() != 3) return false;
    for (std::size_t i = 0; i < 3; ++i) {
        if (!j[i].is_number()) return false;
        const auto f = static_cast<float>(j[i].get<double>());
        // Checked after narrowing to float, because a number such as 1e39 is finite as a double
        // but does not fit a float.
        if (!std::isfinite(f)) return false;
        out[static_cast<int>(i)] = f;
    }
    return true;
}

// Converts recursively; the first element that fails ends the whole conversion with its reason.
// `out` is meaningful only when the result is true.
bool toValue(const Json& j, Value& out, std::string& reason) {
    using T = Json::value_t;
    switch (j.type()) {
        case T::null: out = Value::none(); return true;
        case T::boolean: out = Value::ofBool(j.get<bool>()); return true;
        case T::number_integer: out = Value::ofInt(j.get<std::int64_t>()); return true;
        // Value holds signed 64-bit integers, so 9223372036854775807 is the largest accepted. One
        // more would turn negative in the cast below, hence the check before it.
        case T::number_unsigned: {
            const auto u = j.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                reason = "the number " + j.dump() + " is too large";
                return false;
            }
            out = Value::ofInt(static_cast<std::int64_t>(u));
            return true;
        }
        case T::number_float: out = Value::ofDouble(j.get<double>()); return true;
        case T::string: out = Value::ofText(j.get<std::string>()); return true;
        case T::array: {
            std::vector<Value> items(j.size());
            for (std::size_t i = 0; i < j.size(); ++i)
                if (!toValue(j[i], items[i], reason)) return false;
            out = Value::ofList(std::move(items));
            return true;
        }
        case T::object: {
            // Starting from none() clears what `out` held before, since the pairs below are
            // appended and not assigned.
            out = Value::none();
            out.kind = Value::Kind::Map;
            for (auto it = j.begin(); it != j.end(); ++it) {
                Value item;
                if (!toValue(it.value(), item, reason)) return false;
                out.map.emplace_back(it.key(), std::move(item));
            }
            return true;
        }
        default: reason = "unsupported value " + shortDump(j); return false;
    }
}

// "prefab" and "override" count only on an instance, so an "override" on an entry without "prefab"
// is reported as an unknown key instead of being ignored.
bool isObjectKey(std::string_view key, bool isInstance) {
    static constexpr std::string_view kKeys[] = {"name",     "tag",   "layer",      "active",  "position",
                                                 "rotation", "scale", "components", "children"};
    if (std::find(std::begin(kKeys), std::end(kKeys), key) != std::end(kKeys)) return true;
    return isInstance && (key == "prefab" || key == "override");
}

// For the chain a, b and the last name a, this gives "a -> b -> a".
std::string chainText(const std::vector<std::string>& chain, std::string_view last) {
    std::string out;
    for (const auto& name : chain) out += name + " -> ";
    return out + std::string(last);
}

// Building ------------------------------------------------------------------------------------------

/// Where messages about one file's content point: the file itself, after the instances that led
/// to it ("scenes/x.json: /Enemy 1: in scenes/prefabs/enemy.json").
struct FileContext {
    std::string where;
    std::vector<std::string> prefabs;  ///< Prefabs being built around this file, outermost first.
};

/// A field value waiting for the second pass, when every object of the file exists.
struct PendingField {
    // Borrowed from the scene. Objects hold their components through unique_ptr, so this address
    // stays good while more components are added.
    Component* component;
    const FieldInfo* field;
    Value value;
    // Prefix for messages from the second pass. An override brings its own, so an error points to
    // the override and not to the prefab's line it replaced.
    std::string where;
};

// Serves one load: the queue, the prefab cache and the first object all belong to it. Call
// buildScene or buildPrefabRoot first, then setFields; discard is for a prefab build that threw in
// either step.
class Loader {
public:
    Loader(const fs::path& dataRoot, Scene& scene) : dataRoot_(dataRoot), scene_(scene) {}

    // The shape of the whole document is checked before the first object is made, so a fault at
    // this level leaves the scene untouched. Faults inside an entry come later, when earlier
    // entries already exist.
    void buildScene(const Json& document, const FileContext& file) {
        if (!document.is_object()) fail(file.where, "-", "the file must hold a JSON object with \"objects\"");
        for (auto it = document.begin(); it != document.end(); ++it)
            if (it.key() != "objects") fail(file.where, "-", "unknown key " + inQuotes(it.key()));
        const Json* objects = member(document, "objects");
        if (!objects) fail(file.where, "-", "missing \"objects\"");
        if (!objects->is_array()) fail(file.where, "-", "\"objects\" must be a list");
        for (std::size_t i = 0; i < objects->size(); ++i) buildObject((*objects)[i], nullptr, file, "", i, 1);
    }

    GameObject* buildPrefabRoot(const std::string& name, Transform* parent) {
        // Counts the levels above as well, so the depth limit holds for the scene's tree and not
        // just for the prefab. Without a parent the depth is 1; under a root object it is 2.
        std::size_t depth = 1;
        for (Transform* t = parent; t; t = t->parent()) ++depth;
        return buildInstance(name, parent, nullptr, "-", depth);
    }

    // Must run after the whole tree is built, because a value may name an object that comes later
    // in the file. Stops at the first value that does not fit; fields set before it keep their new
    // values.
    void setFields() {
        for (PendingField& p : pending_) {
            GameObject* self = &p.component->gameObject();
            DecodeContext ctx;
            ctx.self = self;
            ctx.scene = &scene_;
            // Paths are resolved from the object that owns the component, so the same text can
            // lead to different objects for different owners.
            ctx.resolve = [this, self](std::string_view path, std::string& error) {
                return resolvePath(scene_, self, path, error);
            };
            std::string error;
            // A setter may refuse a value without giving a reason, so a general text stands in for
            // an empty one.
            if (!p.field->set(p.component, p.value, ctx, error))
                throw LoadError{p.where + ": field " + inQuotes(p.field->name) + ": " +
                                (error.empty() ? "the value does not fit" : error)};
        }
    }

    /// Removes what a failed build left in the scene; its components never ran a hook.
    void discard() {
        // Null when the build failed before creating an object, for example on a bad prefab name.
        if (!firstBuilt_) return;
        // In a prefab build the first object created is the root and the later ones hang below it,
        // so destroying this one takes the whole partial tree.
        if (Runtime* rt = runtime()) rt->destroyNow(*firstBuilt_);
        firstBuilt_ = nullptr;
    }

private:
    // Order matters here: the object or its prefab comes first, then the entry's settings,
    // components and children, and overrides last. That lets the entry replace what the prefab
    // set, and lets an override reach components and children the entry itself added.
    GameObject* buildObject(const Json& entry, Transform* parent, const FileContext& file,
                            const std::string& parentPath, std::size_t index, std::size_t depth) {
        // Until a name is known the entry is shown by its position, as in "/Wave/[2]". It becomes
        // "/Wave/Enemy" once the name is read, or after the build if the name comes from the
        // prefab.
        std::string path = parentPath + "/[" + std::to_string(index) + "]";
        if (!entry.is_object()) fail(file.where, path, "an object entry must be a JSON object");
        const Json* prefab = member(entry, "prefab");
        const Json* name = member(entry, "name");
        if (name) {
            if (!isNonEmptyText(*name)) fail(file.where, path, "\"name\" must be a non-empty text");
            const auto& text = name->get_ref<const std::string&>();
            // A slash separates the parts of an object path, so a name holding one could not be
            // told from two levels.
            if (text.find('/') != std::string::npos) fail(file.where, path, "name " + inQuotes(text) + " must not contain /");
            path = parentPath + "/" + text;
        } else if (!prefab) {
            fail(file.where, path, "object has no \"name\"");
        }
        for (auto it = entry.begin(); it != entry.end(); ++it)
            if (!isObjectKey(it.key(), prefab != nullptr)) fail(file.where, path, "unknown key " + inQuotes(it.key()));
        if (depth > kMaxTreeDepth)
            fail(file.where, path, "objects nested deeper than " + std::to_string(kMaxTreeDepth) + " levels");

        GameObject* go = nullptr;
        if (prefab) {
            if (!prefab->is_string()) fail(file.where, path, "\"prefab\" must be a text");
            // The prefab's root takes the place of this entry, so it gets the same parent and the
            // same depth; an instance adds no level of its own.
            go = buildInstance(prefab->get<std::string>(), parent, &file, path, depth);
            if (name) go->setName(name->get<std::string>());
            else path = parentPath + "/" + go->name();
        } else {
            // `name` cannot be null here: an entry with neither "name" nor "prefab" has already
            // failed above.
            go = createObject(name->get<std::string>(), parent, file, path);
        }
        applySettings(entry, *go, file, path);
        if (const Json* list = member(entry, "components")) addComponents(*list, *go, file, path);
        if (const Json* list = member(entry, "children")) {
            if (!list->is_array()) fail(file.where, path, "\"children\" must be a list");
            for (std::size_t i = 0; i < list->size(); ++i)
                buildObject((*list)[i], &go->transform(), file, path, i, depth + 1);
        }
        // With nested instances the inner entry queues its overrides before the outer one does, so
        // for the same field the outer value remains.
        if (const Json* overrides = member(entry, "override")) addOverrides(*overrides, *go, file, path);
        return go;
    }

    /// `outer` is the file holding the instance; null when the prefab is built on its own.
    GameObject* buildInstance(const std::string& name, Transform* parent, const FileContext* outer,
                              const std::string& path, std::size_t depth) {
        const std::string where = outer ? outer->where : "scenes/prefabs";
        // A copy, extended only for the content below this instance. Two instances of one prefab
        // side by side therefore do not look like a cycle.
        const std::vector<std::string> chain = outer ? outer->prefabs : std::vector<std::string>{};
        if (!isPlainName(name))
            fail(where, path, "prefab name " + inQuotes(name) + " is not a plain name (letters, digits, _, - and space)");
        // A prefab whose root is an instance of itself never gets deeper in the tree, so the depth
        // limit would not stop it; the chain has to. Checked before the nesting limit so that a
        // cycle is reported as one.
        if (std::find(chain.begin(), chain.end(), name) != chain.end())
            fail(where, path, "prefab cycle: " + chainText(chain, name));
        if (chain.size() >= kMaxPrefabNesting)
            fail(where, path, "prefabs nested deeper than " + std::to_string(kMaxPrefabNesting) +
                                  " levels: " + chainText(chain, name));
        const std::string file = "scenes/prefabs/" + name + ".json";
        FileContext inner{outer ? outer->where + ": " + path + ": in " + file : file, chain};
        inner.prefabs.push_back(name);
        // A missing prefab is blamed on the place that asked for it, while faults in its content
        // are blamed on the prefab file; that is why both locations are passed.
        const Json& document = prefabDocument(name, file, where, path, inner.where);
        return buildObject(document, parent, inner, "", 0, depth);
    }

    const Json& prefabDocument(const std::string& name, const std::string& file, const std::string& where,
                               const std::string& path, const std::string& innerWhere) {
        // A file is read once per Loader, however many instances use it. The reference returned
        // stays valid while nested prefabs are added, because std::map does not move its elements;
        // buildObject is still walking the outer document at that time.
        if (auto it = prefabs_.find(name); it != prefabs_.end()) return it->second;
        const fs::path full = dataRoot_ / file;
        std::error_code ec;
        // The error_code form reports a failed lookup as "not found" instead of throwing a
        // filesystem error that the entry functions do not catch.
        if (!fs::exists(full, ec)) fail(where, path, "prefab " + inQuotes(name) + " not found (" + file + ")");
        Json document;
        std::string reason;
        if (!readDocument(full, document, reason)) fail(innerWhere, "-", reason);
        if (!document.is_object()) fail(innerWhere, "-", "a prefab file must hold one object entry");
        return prefabs_.emplace(name, std::move(document)).first->second;
    }

    GameObject* createObject(const std::string& name, Transform* parent, const FileContext& file,
                             const std::string& path) {
        // Counts what the scene already holds, not just this load. The check comes before the
        // creation, so the scene can reach the limit but this code does not take it past.
        if (scene_.objectCount() >= kMaxObjects)
            fail(file.where, path, "the scene would hold more than " + std::to_string(kMaxObjects) + " objects");
        GameObject* go = scene_.createObject(name, parent);
        if (!firstBuilt_) firstBuilt_ = go;
        return go;
    }

    // An absent key changes nothing, so on an instance the value set by the prefab stays.
    void applySettings(const Json& entry, GameObject& go, const FileContext& file, const std::string& path) {
        if (const Json* tag = member(entry, "tag")) {
            if (!isNonEmptyText(*tag)) fail(file.where, path, "\"tag\" must be a non-empty text");
            go.setTag(tag->get<std::string>());
        }
        if (const Json* layer = member(entry, "layer")) {
            if (!isWholeNumberIn(*layer, 0, 31))
                fail(file.where, path, "\"layer\" must be a whole number 0..31, not " + shortDump(*layer));
            go.setLayer(layer->get<int>());
        }
        if (const Json* active = member(entry, "active")) {
            if (!active->is_boolean()) fail(file.where, path, "\"active\" must be true or false");
            go.setActive(active->get<bool>());
        }
        Transform& t = go.transform();
        Vector3 v;
        // Returns false for an absent key and throws for a malformed one, so `v` is read only
        // after it was filled completely.
        auto vector = [&](const char* key) {
            const Json* j = member(entry, key);
            if (!j) return false;
            if (!toVector3(*j, v)) fail(file.where, path, inQuotes(key) + " must be 3 finite numbers, not " + shortDump(*j));
            return true;
        };
        if (vector("position")) t.setLocalPosition(v);
        if (vector("rotation")) t.setLocalEulerAngles(v);
        if (vector("scale")) t.setLocalScale(v);
    }

    void addComponents(const Json& list, GameObject& go, const FileContext& file, const std::string& path) {
        if (!list.is_array()) fail(file.where, path, "\"components\" must be a list");
        for (std::size_t i = 0; i < list.size(); ++i) {
            const Json& entry = list[i];
            const std::string which = "component " + std::to_string(i);
            if (!entry.is_object()) fail(file.where, path, which + " must be a JSON object");
            const Json* typeName = member(entry, "type");
            if (!typeName || !isNonEmptyText(*typeName)) fail(file.where, path, which + " has no \"type\"");
            const std::string& name = typeName->get_ref<const std::string&>();
            const TypeInfo* type = Registry::instance().find(name);
            if (!type) fail(file.where, path, "unknown component type " + inQuotes(name));
            // Refused by its C++ type before the general check, to give a message that says where
            // the position, rotation and scale belong.
            if (type->cppType == typeid(Transform))
                fail(file.where, path,
                     "Transform is not allowed in \"components\" (every object has one; use position, rotation and scale)");
            if (!type->create) fail(file.where, path, inQuotes(name) + " is not a component type that can be added");
            Component* c = go.addComponent(*type);
            if (!c) fail(file.where, path, "component " + name + " could not be added");
            const std::string where = file.where + ": " + path + ": component " + name;
            // Keys other than "type" are taken as field names and only queued; the component does
            // not receive their values until setFields.
            for (auto it = entry.begin(); it != entry.end(); ++it)
                if (it.key() != "type") queueField(*c, it.key(), it.value(), where);
        }
    }

    // Queues values through the same path as a component's own fields, with a location that names
    // the override key.
    void addOverrides(const Json& overrides, GameObject& root, const FileContext& file, const std::string& path) {
        if (!overrides.is_object()) fail(file.where, path, "\"override\" must map targets to fields");
        for (auto it = overrides.begin(); it != overrides.end(); ++it) {
            const std::string where = file.where + ": " + path + ": override " + inQuotes(it.key());
            std::string reason;
            Component* target = overrideTarget(root, it.key(), reason);
            if (!target) throw LoadError{where + ": " + reason};
            if (!it.value().is_object()) throw LoadError{where + ": must map field names to values"};
            for (auto f = it.value().begin(); f != it.value().end(); ++f) queueField(*target, f.key(), f.value(), where);
        }
    }

    /// "[child/path:]Type[#K]" from the instance root; "Type" alone is the root's first one.
    static Component* overrideTarget(GameObject& root, std::string_view key, std::string& reason) {
        std::string_view childPath, typeSpec = key;
        // Splits at the last colon. "Body/Gun:Collider#1" gives the child path "Body/Gun" and the
        // type part "Collider#1"; without a colon the search stays on the instance root.
        if (auto colon = key.rfind(':'); colon != std::string_view::npos) {
            childPath = key.substr(0, colon);
            typeSpec = key.substr(colon + 1);
        }
        GameObject* go = &root;
        if (!childPath.empty()) {
            Transform* t = root.transform().find(childPath);
            if (!t) {
                reason = "the instance has no child " + inQuotes(childPath);
                return nullptr;
            }
            go = &t->gameObject();
        }
        std::string_view typeName = typeSpec;
        std::size_t k = 0;
        if (auto hash = typeSpec.find('#'); hash != std::string_view::npos) {
            typeName = typeSpec.substr(0, hash);
            std::string_view digits = typeSpec.substr(hash + 1);
            auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), k);
            // The whole rest must be digits: "#" alone, "#-1" and "#1x" are all refused. Without
            // the test of `end`, "#1x" would pass as 1.
            if (ec != std::errc() || end != digits.data() + digits.size()) {
                reason = "bad component index " + inQuotes(digits);
                return nullptr;
            }
        }
        const TypeInfo* type = Registry::instance().find(typeName);
        if (!type) {
            reason = "unknown type " + inQuotes(typeName);
            return nullptr;
        }
        for (auto& c : go->components())
            if (c->type().isA(*type) && k-- == 0) return c.get();
        reason = "object " + go->path() + " has no component " + std::string(typeSpec);
        return nullptr;
    }

    /// Checks the field now and keeps its value for the second pass. A later value for the same
    /// field (an instance's override) replaces the prefab's, so only the final value is decoded.
    void queueField(Component& c, const std::string& key, const Json& json, const std::string& where) {
        // Fields are looked up in the component's actual type, not in the type named by an
        // override key.
        const TypeInfo& type = c.type();
        const FieldInfo* field = type.field(key);
        if (!field) throw LoadError{where + ": field " + inQuotes(key) + " is not a field of " + type.name};
        if (field->isStatic) throw LoadError{where + ": field " + inQuotes(key) + " of " + type.name + " is static"};
        if (field->readOnly || !field->set)
            throw LoadError{where + ": field " + inQuotes(key) + " of " + type.name + " is read-only"};
        Value value;
        std::string reason;
        if (!toValue(json, value, reason)) throw LoadError{where + ": field " + inQuotes(key) + ": " + reason};
        // The slot is the queue's size before the push, which is the index the new element gets.
        // If a prefab queued a field at slot 3, a later override finds 3 and replaces value and
        // location there, so the field keeps its turn in the second pass.
        auto [slot, added] = pendingIndex_.try_emplace({&c, field}, pending_.size());
        if (added) pending_.push_back(PendingField{&c, field, std::move(value), where});
        else pending_[slot->second] = PendingField{&c, field, std::move(value), where};
    }

    // Held by reference, so the caller's path must outlive the Loader.
    const fs::path& dataRoot_;
    Scene& scene_;
    std::vector<PendingField> pending_;
    // Maps a component and field to their place in `pending_`. Entries there are replaced but not
    // removed, so the stored positions stay right.
    std::map<std::pair<const Component*, const FieldInfo*>, std::size_t> pendingIndex_;
    std::map<std::string, Json, std::less<>> prefabs_;
    GameObject* firstBuilt_ = nullptr;
};

// Build list ---------------------------------------------------------------------------------------

BuildEntry readBuildEntry(const Json& entry, const fs::path& dataRoot, const std::string& where,
                          const std::string& at) {
    // Checks one entry by itself; readBuildList compares entries with each other.
    if (!entry.is_object()) fail(where, at, "an entry must be a JSON object");
    for (auto it = entry.begin(); it != entry.end(); ++it)
        if (it.key() != "index" && it.key() != "name" && it.key() != "file")
            fail(where, at, "unknown key " + inQuotes(it.key()));
    const Json* index = member(entry, "index");
    const Json* name = member(entry, "name");
    const Json* file = member(entry, "file");
    if (!index || !isWholeNumberIn(*index, 0, std::numeric_limits<int>::max()))
        fail(where, at, "\"index\" must be a whole number from 0");
    if (!name || !isNonEmptyText(*name)) fail(where, at, "\"name\" must be a non-empty text");
    if (!file || !isNonEmptyText(*file)) fail(where, at, "\"file\" must be a non-empty text");
    // Normalising first folds inner steps back: "scenes/../../x.json" becomes "../x.json", so only
    // the first part needs a test for "..". A path with a root is refused because joining it to
    // the data root would drop the data root.
    const fs::path path = fs::path(file->get<std::string>()).lexically_normal();
    if (path.has_root_path() || (!path.empty() && *path.begin() == ".."))
        fail(where, at, "file " + inQuotes(file->get<std::string>()) + " must lie inside the data root");
    if (const std::string kind = nonRegularKind(dataRoot / path); !kind.empty())
        fail(where, at, "file " + path.generic_string() + " is " + kind + ", not a scene file");
    std::error_code ec;
    // Also catches a missing file, and with an error_code a failed query counts as not found
    // instead of throwing.
    if (!fs::is_regular_file(dataRoot / path, ec)) fail(where, at, "file " + path.generic_string() + " not found");
    return BuildEntry{index->get<int>(), name->get<std::string>(), path};
}

}  // namespace

// `out` is written only on success and is then sorted so that the entry at position i has index i.
// On failure it keeps its old content and `error` says why.
bool readBuildList(const fs::path& dataRoot, std::vector<BuildEntry>& out, std::string& error) {
    const std::string where = "scenes/build.json";
    try {
        Json document;
        std::string reason;
        if (!readDocument(dataRoot / where, document, reason)) fail(where, "-", reason);
        if (!document.is_object()) fail(where, "-", "the file must hold a JSON object with \"scenes\"");
        for (auto it = document.begin(); it != document.end(); ++it)
            if (it.key() != "scenes") fail(where, "-", "unknown key " + inQuotes(it.key()));
        const Json* scenes = member(document, "scenes");
        if (!scenes || !scenes->is_array() || scenes->empty()) fail(where, "-", "\"scenes\" must be a non-empty list");

        std::vector<BuildEntry> entries;
        std::map<int, std::size_t> byIndex;
        std::map<std::string, std::size_t> byName;
        for (std::size_t i = 0; i < scenes->size(); ++i) {
            const std::string at = "scenes[" + std::to_string(i) + "]";
            BuildEntry e = readBuildEntry((*scenes)[i], dataRoot, where, at);
            // emplace keeps the first entry on a duplicate, so `it->second` is the position in the
            // file of the one that already has the index.
            if (auto [it, added] = byIndex.emplace(e.index, i); !added)
                fail(where, at, "index " + std::to_string(e.index) + " is already used by scenes[" +
                                    std::to_string(it->second) + "]");
            if (auto [it, added] = byName.emplace(e.name, i); !added)
                fail(where, at, "name " + inQuotes(e.name) + " is already used by scenes[" + std::to_string(it->second) + "]");
            entries.push_back(std::move(e));
        }
        // Indexes are distinct, so the first gap is where the sorted list leaves 0, 1, 2, ...
        std::sort(entries.begin(), entries.end(), [](const BuildEntry& a, const BuildEntry& b) { return a.index < b.index; });
        // For the indexes 0, 1, 3 the check at i = 2 finds 3 and reports that index 2 is missing
        // from 0..2.
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].index != static_cast<int>(i))
                fail(where, "-", "index " + std::to_string(i) + " is missing (indexes run 0.." +
                                     std::to_string(entries.size() - 1) + " without gaps)");
        out = std::move(entries);
        return true;
    } catch (const LoadError& e) {
        error = e.message;
        return false;
    }
}

// Does not undo its work: when it returns false, the scene may still hold the objects built before
// the fault, some of them without their field values.
bool loadSceneFile(const fs::path& file, const fs::path& dataRoot, Scene& scene, std::string& error) {
    const FileContext context{displayName(file, dataRoot), {}};
    try {
        Json document;
        std::string reason;
        if (!readDocument(file, document, reason)) fail(context.where, "-", reason);
        Loader loader(dataRoot, scene);
        loader.buildScene(document, context);
        loader.setFields();
        return true;
    } catch (const LoadError& e) {
        error = e.message;
        return false;
    }
}

GameObject* buildPrefab(std::string_view name, const fs::path& dataRoot, Scene& scene, Transform* parent,
                        std::string& error) {
    // Declared outside the try block so that the handler can still call discard on it.
    Loader loader(dataRoot, scene);
    try {
        GameObject* root = loader.buildPrefabRoot(std::string(name), parent);
        loader.setFields();
        return root;
    } catch (const LoadError& e) {
        // Covers both steps above, so a field that fails in the second pass also removes the
        // finished tree, and the caller gets either a complete prefab or null.
        loader.discard();
        error = e.message;
        return nullptr;
    }
}

}  // namespace engine::detail
