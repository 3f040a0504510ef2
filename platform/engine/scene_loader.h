#pragma once
// Reads the build list, scene files and prefabs into dormant objects. Engine-internal: game code
// reaches scenes through SceneManager and instantiate().

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.h"

namespace engine::detail {

struct BuildEntry {
    int index;
    std::string name;
    std::filesystem::path file;  ///< Relative to the data root, e.g. "scenes/main_menu.json".
};

/// Reads <dataRoot>/scenes/build.json. Indexes run 0..N-1 without gaps or repeats, names are
/// unique and every file lies inside the data root and exists. `out` comes back sorted by index
/// and is left alone on failure.
bool readBuildList(const std::filesystem::path& dataRoot, std::vector<BuildEntry>& out, std::string& error);

/// Fills `scene` with the DORMANT objects of a scene file (Scene::createObject; hooks do not run;
/// the caller then calls Engine::awaken on each root). `file` is opened as given; messages name
/// it relative to `dataRoot`. On failure returns false, error = "<file>: <object path>: <reason>"
/// (object path like /Canvas/Panel, or "-" when the file itself is bad). The caller discards the
/// scene.
bool loadSceneFile(const std::filesystem::path& file, const std::filesystem::path& dataRoot, Scene& scene,
                   std::string& error);

/// Builds a dormant instance of scenes/prefabs/<name>.json under `parent` (or as a root).
/// nullptr with error; nothing of a failed build stays in the scene.
GameObject* buildPrefab(std::string_view name, const std::filesystem::path& dataRoot, Scene& scene,
                        Transform* parent, std::string& error);

}  // namespace engine::detail
