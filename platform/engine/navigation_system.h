#pragma once
// Engine-internal navigation: baking Recast tiles (navigation_bake.cpp), the bake cache
// (navigation_cache.cpp), and the system that holds the mesh and answers its queries
// (navigation_mesh.cpp) and runs the DetourCrowd agents on it (navigation_agents.cpp).
// Only platform/engine/ includes this.

#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace engine::detail {

/// The polygon flag of walkable ground; every query filters on it.
inline constexpr unsigned short kNavWalkFlag = 1;
/// Polygons in an agent's corridor; the crowd keeps at most 256, and longer paths are continued
/// on the way.
inline constexpr int kCorridorPolys = 128;
/// Polygons a whole-path search may visit.
inline constexpr int kSearchPolys = 4096;
/// How far (half extents, m) a destination may lie from the mesh and still be reached.
inline const Vector3 kDestinationExtents{3, 4, 3};

inline void toDt(Vector3 v, float* out) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}
inline Vector3 fromDt(const float* v) { return {v[0], v[1], v[2]}; }
inline bool finite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

/// World-space triangles gathered from a scene's NavMeshSource components.
struct NavGeometry {
    std::vector<float> vertices;           ///< x, y, z per vertex.
    std::vector<int> triangles;            ///< Three vertex indices per triangle.
    std::vector<unsigned char> walkable;   ///< Per triangle: 1 may be walked on, 0 only blocks.
    int triangleCount() const { return static_cast<int>(walkable.size()); }
};

/// A baked mesh as Detour tiles, the form the cache stores.
struct NavMeshData {
    dtNavMeshParams params{};
    std::vector<std::vector<unsigned char>> tiles;
};

/// Checks bake settings against their limits; false with `error` naming the bad one.
bool checkBakeSettings(const NavMeshBakeSettings& settings, std::string& error);
/// Names the bake: a change to any triangle or setting gives another hash.
std::uint64_t navGeometryHash(const NavGeometry& geometry, const NavMeshBakeSettings& settings);
bool bakeNavMeshData(const NavGeometry& geometry, const NavMeshBakeSettings& settings, NavMeshData& out,
                     std::string& error);

/// The cache file of a bake: only the hash makes up its name.
std::filesystem::path navMeshCacheFile(const std::filesystem::path& folder, std::uint64_t hash);
enum class NavCacheRead { Loaded, Missing, Damaged };
/// Loads a cached bake, checked through before Detour sees any of it; a damaged file (or one
/// holding another bake) says why in `why`. `out` is left empty unless loaded.
NavCacheRead readNavMeshCache(const std::filesystem::path& folder, std::uint64_t hash, NavMeshData& out,
                              std::string& why);
/// Writes through a temporary file renamed into place, so a reader never sees half a file.
bool writeNavMeshCache(const std::filesystem::path& folder, std::uint64_t hash, const NavMeshData& data);

struct NavMeshDeleter {
    void operator()(dtNavMesh* m) const { dtFreeNavMesh(m); }
    void operator()(dtNavMeshQuery* q) const { dtFreeNavMeshQuery(q); }
    void operator()(dtCrowd* c) const { dtFreeCrowd(c); }
};

class NavigationSystem final : public System {
public:
    NavigationSystem();
    ~NavigationSystem() override;

    void lateStep(double dt) override;
    void sceneLoaded(Scene& scene) override;
    void sceneUnloading(Scene& scene) override;

    bool bake(Scene& scene, const NavMeshBakeSettings& settings);
    /// Drops the mesh; enabled agents stay registered, off the mesh.
    void clear();
    bool baked() const { return mesh_ != nullptr; }
    const NavMeshBakeInfo& info() const { return info_; }

    // Mesh queries (navigation_mesh.cpp).
    bool samplePosition(Vector3 point, float maxDistance, Vector3& out) const;
    bool calculatePath(Vector3 from, Vector3 to, std::vector<Vector3>& corners) const;
    void triangulate(std::vector<Vector3>& vertices, std::vector<int>& indices) const;

    // Agents (navigation_agents.cpp).
    void addAgent(NavMeshAgent& agent);
    void removeAgent(NavMeshAgent& agent);
    bool setDestination(NavMeshAgent& agent, Vector3 target);
    void setStopped(NavMeshAgent& agent, bool on);
    bool warp(NavMeshAgent& agent, Vector3 position);
    void resetPath(NavMeshAgent& agent);
    float remainingDistance(const NavMeshAgent& agent) const;
    Vector3 velocity(const NavMeshAgent& agent) const;

private:
    /// What a frame reads of an agent, by crowd index. A far agent waits most frames for its
    /// next step: then this is all of it the frame looks at, not the crowd's large agent record.
    struct CrowdSlot {
        NavMeshAgent* agent = nullptr;  ///< This frame's, while the crowd steps.
        Transform* transform = nullptr;
        double since = 0;               ///< Game time since the crowd last stepped the agent, s.
        float heldUp = 0;               ///< How long the agent has been held up among others, s.
        char thinBoundary = 0;          ///< 1 while its wall boundary is a stand-in, no wider than its own polygon.
        /// The crowd agent as its last step left it (false: read it again, something changed it).
        bool known = false;
        int corners = 0;
        float endDistance = -1;  ///< cornerDistance of that.
        float speed = 0;         ///< Flat speed, m/s.
        float from[3]{};
        float cornerVerts[DT_CROWDAGENT_MAX_CORNERS * 3]{};
        /// Between its steps: how far the object has glided on from `from` (m), and how many of
        /// the corners it has left behind, before setting off (the last step went past them) and
        /// on the way.
        float glided = 0;
        int skipped = 0, passed = 0;
        Vector3 glideVelocity{0, 0, 0};  ///< m/s, along the leg it glides on.
        /// Where the last crowd step set off, which is where its corners were found from.
        bool stepped = false;
        float stepFrom[3]{};
        bool far = false;  ///< Beyond its farStepDistance when last stepped.
        /// While the crowd steps a far agent on the first stretch of its corridor: where the rest
        /// of it waits in `cutTails_`, and what the cut took away.
        int cutFrom = 0, cutCount = 0;
        dtPolyRef cutLast = 0;
        float cutReplan = 0;
        float cutTarget[3]{};
    };
    struct PathEnds {
        dtPolyRef startRef = 0, endRef = 0;
        float start[3]{}, end[3]{};
    };

    bool buildMesh(NavMeshData data);
    void dropCrowd();
    /// Puts every enabled agent on a new mesh where it stands, heading on to its destination.
    void placeAll();
    /// Puts an enabled agent on the mesh near `at`; false leaves it off the mesh.
    bool place(NavMeshAgent& agent, Vector3 at);
    void unplace(NavMeshAgent& agent);
    void ensureCrowdFits(int agentCount, float agentRadius);
    /// The crowd's addAgent for agents that rest inactive.
    int addToCrowd(const float* at, const dtCrowdAgentParams& params);
    /// Plans from where the agent stands to its destination and hands the path to its corridor.
    bool headFor(NavMeshAgent& agent);
    /// Searches from where the agent stands; the polygons land in `path_`.
    int findCorridor(const dtCrowdAgent& crowdAgent, const float* target, dtPolyRef targetRef);
    void applyCorridor(NavMeshAgent& agent, const float* target, dtPolyRef targetRef, int count);
    /// Continues a path cut short by the corridor's length; false when it can get no closer.
    bool extendPath(NavMeshAgent& agent);
    void arrive(NavMeshAgent& agent, float remaining);
    /// Teleports an agent whose object was moved by something else.
    void followMovedObject(NavMeshAgent& agent, Vector3 position);
    /// Top speed, braking to halt at the stopping distance.
    float desiredSpeed(const NavMeshAgent& agent, float toEnd) const;
    static float crowdSpeedFor(const NavMeshAgent& agent, const dtCrowdAgent& crowdAgent, float desired);
    /// How finely an agent samples its velocity among others: by its distance to the player.
    enum class Avoidance { Full, Low, None };
    dtCrowdAgentParams paramsOf(const NavMeshAgent& agent, float maxSpeed, Avoidance avoidance = Avoidance::Full) const;
    /// Where the object tagged "Player" stands, if there is one.
    bool viewerPosition(Vector3& out);
    /// Moves a far agent between its crowd steps on towards its next corner, at its speed.
    void glide(Transform& t, NavMeshAgent& agent, CrowdSlot& slot, double dt);
    /// Finds the corners of a corridor planned since the agent's last step, so it glides on it.
    void findGlideCorners(int crowdIndex, CrowdSlot& slot);
    /// Brings the crowd agent of one that has glided to where its object stands, before the
    /// crowd steps it or anything plans from where it is.
    void catchUp(NavMeshAgent& agent);
    /// Takes back what of a far agent's crowd step turns it round, takes it beyond its speed or
    /// farther aside than on.
    void keepPace(dtCrowdAgent& crowdAgent, const CrowdSlot& slot, float speed, double dt);
    /// The slot of an agent on the crowd, its copy of the crowd agent brought up to date.
    CrowdSlot& knownSlot(int crowdIndex);
    /// Steps the crowd for the agents in `due_` only, the others still.
    void stepDue(float dt);
    /// Leaves a far agent's corridor only its first few metres for its next step, so that the
    /// crowd's search for the corners ahead does not walk the whole way every time.
    void cutCorridor(dtCrowdAgent& crowdAgent, CrowdSlot& slot);
    /// Puts the rest of the corridor back after the step.
    void restoreCorridor(dtCrowdAgent& crowdAgent, CrowdSlot& slot);
    /// Keeps the crowd from gathering walls nobody reads: only velocity sampling uses them.
    void keepBoundary(dtCrowdAgent& crowdAgent, CrowdSlot& slot, const dtCrowdAgentParams& params);
    /// Along the agent's corners to the end of its path, or -1 when the end lies beyond them.
    static float cornerDistance(const dtCrowdAgent& crowdAgent);
    float pathLength(const float* from, dtPolyRef fromRef, const float* to, dtPolyRef toRef) const;
    bool nearestPoly(Vector3 point, Vector3 halfExtents, dtPolyRef& ref, float* nearest) const;
    void writeBack(Transform& t, NavMeshAgent& agent, const dtCrowdAgent& crowdAgent, double dt);

    NavMeshData data_;  ///< Backs the mesh's tiles, so it lives as long as the mesh.
    std::unique_ptr<dtNavMesh, NavMeshDeleter> mesh_;
    std::unique_ptr<dtNavMeshQuery, NavMeshDeleter> query_;
    std::unique_ptr<dtCrowd, NavMeshDeleter> crowd_;
    int crowdCapacity_ = 0;
    float crowdMaxRadius_ = 0;
    int placedCount_ = 0;
    dtQueryFilter filter_;
    NavMeshBakeInfo info_;
    std::vector<Ref<NavMeshAgent>> agents_;  ///< Enabled agents, by their slot.
    /// By slot: each agent's transform, which lives as long as the agent, so a frame need not
    /// go through the agent's object to find it.
    std::vector<Transform*> agentTransforms_;
    std::vector<dtPolyRef> path_;
    std::vector<CrowdSlot> slots_;
    /// Reused from frame to frame, so that a frame allocates nothing.
    struct FrameAgent {
        Ref<NavMeshAgent> ref;
        NavMeshAgent* agent;  ///< As found at the start of the frame.
        Transform* transform;
        Vector3 at;           ///< Where its object stands.
    };
    std::vector<FrameAgent> frameAgents_;
    std::vector<int> due_;
    /// By crowd index: 1 where an agent is. Agents rest inactive in the crowd between its steps,
    /// so that holding the others out of a step costs nothing.
    std::vector<char> occupied_;
    std::vector<dtPolyRef> cutTails_, cutPath_;
    std::uint64_t frame_ = 0;
    Ref<GameObject> viewer_;
    int viewerSearchWait_ = 0;  ///< Frames before looking for a player again after none was found.
};

NavigationSystem* navigationSystem();

}  // namespace engine::detail
