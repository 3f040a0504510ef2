#pragma once
// Navigation: baked meshes and agents.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/engine/api/core.h"
#include "platform/engine/api/object.h"

namespace engine {

/// How a navigation mesh is baked from the scene's marked geometry. Lengths in metres.
struct NavMeshBakeSettings {
    float cellSize = 0.3f;        ///< Horizontal voxel size. [Limit: 0.01..10]
    float cellHeight = 0.2f;      ///< Vertical voxel size. [Limit: 0.01..10]
    float agentRadius = 0.5f;     ///< Clearance kept from walls and drops. [Limit: >= 0]
    float agentHeight = 2.0f;     ///< Headroom an agent needs. [Limit: > 0]
    float agentMaxClimb = 0.4f;   ///< Tallest step walked up. [Limit: >= 0]
    float agentMaxSlope = 45.0f;  ///< Steepest walkable slope, degrees. [Limit: 0..90]
    int tileSize = 128;           ///< Tile edge in cells. [Limit: 16..1024]
    float minRegionArea = 2.0f;   ///< Walkable islands smaller than this (m²) are dropped. [Limit: >= 0]
    bool operator==(const NavMeshBakeSettings&) const = default;
};

/// Static geometry the navigation mesh is baked from, in its object's space (scale included):
/// a triangle mesh when `vertices` is set, otherwise a box. Every source in the scene counts,
/// active or not, since the mesh is part of the scene rather than of its current state.
/// A mesh triangle can be walked on from the side where its corners run clockwise (seen from
/// above for a floor); a box's faces all point outwards.
class NavMeshSource : public Component {
public:
    Vector3 size{1, 1, 1};         ///< Box edge lengths. [Limit: >= 0]
    Vector3 center{0, 0, 0};       ///< Box centre.
    std::vector<Vector3> vertices;  ///< Mesh vertices; empty makes a box.
    std::vector<int> indices;       ///< Three per triangle, into `vertices`.
    /// Off: the geometry blocks agents but nothing on it is walkable (roofs, props).
    bool walkable = true;
};

/// Optional, one per scene: the bake settings of the scene's navigation mesh.
class NavMeshSettings : public Component, public NavMeshBakeSettings {};

/// What the last bake made.
struct NavMeshBakeInfo {
    std::uint64_t hash = 0;  ///< Of the geometry and settings; names the cache file.
    bool fromCache = false;
    int tiles = 0;
    int polygons = 0;
};

/// The active scene's navigation mesh. A scene from the build list bakes (or loads its cached
/// bake) when it loads; scenes built in code call `bake` once their geometry is in place.
class NavMesh {
public:
    /// Bakes the active scene with its NavMeshSettings (or the defaults), or loads the cached
    /// bake of the same geometry and settings. Agents are placed on the new mesh where they
    /// stand. False when nothing walkable results; bad geometry or settings are named on the
    /// error log (a bad source is left out, the rest still bakes).
    static bool bake();
    static bool bake(const NavMeshBakeSettings& settings);
    static void clear();
    static bool isBaked();
    static NavMeshBakeInfo lastBake();
    /// The nearest point of the mesh within `maxDistance` of `point`.
    static bool samplePosition(Vector3 point, float maxDistance, Vector3& out);
    /// Corners of the shortest path, both ends on the mesh. True for a complete path; false
    /// when `to` cannot be reached (the corners then lead as close as the mesh allows) or an
    /// end is off the mesh (no corners).
    static bool calculatePath(Vector3 from, Vector3 to, std::vector<Vector3>& corners);
    /// The mesh surface as a triangle list, for drawing and checks.
    static void triangulate(std::vector<Vector3>& vertices, std::vector<int>& indices);

    /// Bakes are cached under $XDG_CACHE_HOME/gatebreak/navmesh (or ~/.cache/...); setting the
    /// environment variable GATEBREAK_NAVMESH_CACHE to 0 switches the cache off by default.
    static void setCacheEnabled(bool on);
    static bool cacheEnabled();
    /// Empty restores the default folder.
    static void setCacheFolder(std::filesystem::path folder);
    static std::filesystem::path cacheFolder();
};

namespace detail {
class NavigationSystem;
}

/// Walks its object over the navigation mesh towards a destination, avoiding other agents,
/// and turns it towards where it is going. Agents advance after lateUpdate, in game time.
class NavMeshAgent : public Behaviour {
public:
    float speed = 3.5f;             ///< Top speed, m/s. [Limit: >= 0]
    float acceleration = 8.0f;      ///< m/s². [Limit: >= 0]
    float angularSpeed = 120.0f;    ///< Turn rate towards the direction of travel, degrees/s.
    float stoppingDistance = 0.0f;  ///< Brakes to arrive this close to the destination (2 cm at least), m. [Limit: >= 0]
    float radius = 0.5f;            ///< Kept clear of other agents, m. [Limit: > 0]
    float height = 2.0f;            ///< m. [Limit: > 0]
    float baseOffset = 0.0f;        ///< Height of the object's pivot above the mesh, m.
    bool updateRotation = true;     ///< Off: the agent moves its object but leaves it unturned.
    // Detail by distance to the player (the object tagged "Player"; with none, all is full):
    // fine avoidance near, coarse farther, none beyond its range (there agents may pass through
    // each other); far agents step every few frames, gliding along their path in between, never
    // faster than `speed`, and pass through each other.
    float avoidanceFullRange = 15.0f;  ///< m. [Limit: >= 0]
    float avoidanceRange = 40.0f;      ///< m. [Limit: >= avoidanceFullRange]
    float farStepDistance = 25.0f;     ///< m. [Limit: >= 0]
    int farStepInterval = 8;           ///< Frames per crowd step beyond farStepDistance. [Limit: 1..16]

    /// Placed on the mesh and taking part: false while disabled, or when enabled, baked or
    /// moved more than about 1 m across or 2 m up or down from the mesh.
    bool isOnNavMesh() const;
    /// Plans a path to the mesh point nearest `target` at once (a stopped agent keeps it for
    /// when it resumes); false, changing nothing, when the agent is not on the mesh or `target`
    /// is more than about 3 m from it. An unreachable target leads as close as the mesh allows.
    bool setDestination(Vector3 target);
    Vector3 destination() const { return destination_; }
    /// A stopped agent brakes and stands, keeping its path; resuming walks on.
    bool isStopped() const { return stopped_; }
    void setStopped(bool on);
    void stop() { setStopped(true); }
    void resume() { setStopped(false); }
    /// Holds a path to a destination it has not yet reached.
    bool hasPath() const { return hasPath_; }
    /// Paths are planned inside setDestination, so none is ever waiting.
    bool pathPending() const { return false; }
    /// Along the path to the destination, m; 0 without a path, what was left on arrival after it.
    float remainingDistance() const;
    Vector3 velocity() const;
    /// Moves to the mesh point nearest `position` and drops the path; false when none is near.
    bool warp(Vector3 position);
    void resetPath();

    void onEnable() override;
    void onDisable() override;

private:
    friend class detail::NavigationSystem;
    int slot_ = -1;         ///< In the system's list of enabled agents.
    int crowdIndex_ = -1;   ///< -1: off the mesh.
    bool hasPath_ = false;
    bool stopped_ = false;
    Vector3 destination_{0, 0, 0};
    float arrivedRemaining_ = 0;
    Vector3 placedAt_{0, 0, 0};  ///< Where the agent last put its object; a move elsewhere is a warp.
};

}  // namespace engine
