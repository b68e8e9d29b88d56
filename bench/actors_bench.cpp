// Characters on the fixture level: a path query through the move controller against Detour's
// findPath + findStraightPath on the same mesh, a ray cast through the physics queries against
// Bullet's rayTest on the same world, and the planning of server-driven moves for 1,000
// characters (plans per ms, allocations per plan; bench/alloc_counter.h counts every allocation).

#include <benchmark/benchmark.h>

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <btBulletCollisionCommon.h>

#include <vector>

#include "actors/move_controller.h"
#include "bench/alloc_counter.h"
#include "engine/core/game_object.h"
#include "engine/loop/loop.h"
#include "engine/nav/nav.h"
#include "engine/physics/physics.h"
#include "testing/fixture_level.h"

namespace {

using engine::Vector3;

// The level, a character at the start of the route and the route's end (round the wall).
struct Level {
    QM::MoveController* character = nullptr;
    Vector3 from{3, 0, 0}, to{7, 0, 0};
    Level() {
        engine::Loop::Reset();
        qmtest::FixtureLevel::Load();
        engine::Loop::Step(1.0 / 30);
        auto* go = engine::GameObject::Create("character");
        go->transform()->SetPosition(from);
        character = go->AddComponent<QM::MoveController>();
    }
};

void BM_PathThroughMoveController(benchmark::State& state) {
    Level level;
    engine::NavMeshPath path;
    for (auto _ : state) {
        bool ok = level.character->CalculatePath(level.to, path);
        benchmark::DoNotOptimize(ok);
    }
    state.counters["corners"] = static_cast<double>(path.corners().size());
}
BENCHMARK(BM_PathThroughMoveController);

void BM_PathThroughDetour(benchmark::State& state) {
    Level level;
    const dtNavMeshQuery* query = engine::NavMesh::detourQuery();
    // The same filter the controller's areas give: areas 0 and 3, stored one up with flags 1 << area.
    dtQueryFilter filter;
    filter.setIncludeFlags(9);
    const float ext[3] = {1, 2, 1};
    const float s[3] = {level.from.x, level.from.y, level.from.z}, e[3] = {level.to.x, level.to.y, level.to.z};
    dtPolyRef polys[512], refs[256];
    float straight[256 * 3];
    unsigned char flags[256];
    int corners = 0;
    for (auto _ : state) {
        dtPolyRef sr = 0, er = 0;
        float sp[3], ep[3];
        query->findNearestPoly(s, ext, &filter, &sr, sp);
        query->findNearestPoly(e, ext, &filter, &er, ep);
        int n = 0;
        query->findPath(sr, er, sp, ep, &filter, polys, &n, 512);
        query->findStraightPath(sp, ep, polys, n, straight, flags, refs, &corners, 256);
        benchmark::DoNotOptimize(corners);
    }
    state.counters["corners"] = corners;
}
BENCHMARK(BM_PathThroughDetour);

// The fixture level plus a 100 x 100 grid of 20,000 triangles floating at y = 5.
struct RayWorld : Level {
    RayWorld() {
        std::vector<Vector3> v;
        std::vector<int> t;
        for (int z = 0; z <= 100; ++z)
            for (int x = 0; x <= 100; ++x) v.push_back({-20 + 0.4f * x, 5, -20 + 0.4f * z});
        for (int z = 0; z < 100; ++z)
            for (int x = 0; x < 100; ++x) {
                int a = z * 101 + x;
                t.insert(t.end(), {a, a + 101, a + 1, a + 1, a + 101, a + 102});
            }
        auto* go = engine::GameObject::Create("grid");
        go->SetLayer(11);
        go->AddComponent<engine::MeshCollider>()->SetMesh(v, t);
        engine::Physics::SyncTransforms();
    }
};

const Vector3 kRayOrigins[4] = {{-7.3f, 12, 3.1f}, {2.2f, 12, -9.9f}, {11.7f, 12, 6.4f}, {-15.1f, 12, -2.6f}};

void BM_RayThroughPhysics(benchmark::State& state) {
    RayWorld world;
    engine::RaycastHit hit;
    int i = 0;
    for (auto _ : state) {
        bool ok = engine::Physics::Raycast(kRayOrigins[i++ & 3], Vector3::down(), hit, 10.0f, -1,
                                           engine::QueryTriggerInteraction::Ignore);
        benchmark::DoNotOptimize(ok);
    }
    state.counters["colliders"] = engine::Physics::colliderCount();
}
BENCHMARK(BM_RayThroughPhysics);

void BM_RayThroughBullet(benchmark::State& state) {
    RayWorld world;
    btCollisionWorld* w = engine::Physics::bulletWorld();
    int i = 0;
    for (auto _ : state) {
        const Vector3& o = kRayOrigins[i++ & 3];
        btVector3 from(o.x, o.y, o.z), to(o.x, o.y - 10, o.z);
        btCollisionWorld::ClosestRayResultCallback cb(from, to);
        w->rayTest(from, to, cb);
        benchmark::DoNotOptimize(cb.m_hitPointWorld);
    }
}
BENCHMARK(BM_RayThroughBullet);

// 1,000 characters in open space, each planning an arc move toward a point ahead and to the side.
struct Crowd {
    std::vector<QM::MoveController*> characters;
    explicit Crowd(bool arcs) {
        engine::Loop::Reset();
        engine::Loop::Step(1.0 / 30);
        for (int i = 0; i < 1000; ++i) {
            auto* go = engine::GameObject::Create("npc");
            go->transform()->SetPosition({static_cast<float>(i % 40) * 3, 0, static_cast<float>(i / 40) * 3});
            go->transform()->SetRotation(engine::Quaternion::Euler(0, static_cast<float>(i % 7) * 10, 0));
            auto* c = go->AddComponent<QM::MoveController>();
            c->SetMoveWithLine(!arcs);
            characters.push_back(c);
        }
    }
};

void BM_PlanMoveToPoint(benchmark::State& state) {
    Crowd crowd(true);
    long plans = 0;
    long before = qmbench::Allocations();
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            QM::MoveController* c = crowd.characters[i];
            Vector3 p = c->transform()->position();
            float xz, ya;
            c->PlanMoveToPoint(p + Vector3(2.0f + (i % 3), 0, 5.0f), -20.0f + (i % 5) * 15, 0.5f, xz, ya);
            benchmark::DoNotOptimize(xz);
        }
        plans += 1000;
    }
    long allocs = qmbench::Allocations() - before;
    state.counters["allocs_per_plan"] = static_cast<double>(allocs) / static_cast<double>(plans);
    state.counters["plans_per_ms"] = benchmark::Counter(static_cast<double>(plans) / 1000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlanMoveToPoint)->Unit(benchmark::kMicrosecond);

// The whole call a server update makes: stop the running move, plan, start the routine.
void BM_StartMoveToPoint(benchmark::State& state) {
    Crowd crowd(true);
    long plans = 0;
    long before = qmbench::Allocations();
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            QM::MoveController* c = crowd.characters[i];
            Vector3 p = c->transform()->position();
            c->MoveToPoint(p + Vector3(2.0f + (i % 3), 0, 5.0f), -20.0f + (i % 5) * 15, 0.5f, 0, 0);
        }
        plans += 1000;
    }
    long allocs = qmbench::Allocations() - before;
    state.counters["allocs_per_plan"] = static_cast<double>(allocs) / static_cast<double>(plans);
    state.counters["plans_per_ms"] = benchmark::Counter(static_cast<double>(plans) / 1000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StartMoveToPoint)->Unit(benchmark::kMicrosecond);

}  // namespace
namespace {
// What the ray cast above spends bringing the 13 colliders in line with their transforms.
void BM_PhysicsSyncOnly(benchmark::State& state) {
    RayWorld world;
    for (auto _ : state) engine::Physics::SyncTransforms();
}
BENCHMARK(BM_PhysicsSyncOnly);
}  // namespace
