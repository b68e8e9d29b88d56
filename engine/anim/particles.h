#pragma once
// ParticleSystem stand-in: records what game code asks of it (plays, start rotation, simulation
// space) and holds the live particles that code reads and writes back. Nothing is simulated:
// particles exist only as game code or a test sets them. Main thread only.

#include <vector>

#include "engine/core/component.h"
#include "engine/math/math.h"

namespace engine {

enum class ParticleSystemSimulationSpace { Local = 0, World = 1, Custom = 2 };

// One live particle: position in the system's simulation space.
struct Particle {
    Vector3 position;
    Vector3 velocity;
    float remainingLifetime = 1;
    float startLifetime = 1;
};

class ParticleSystem final : public Component {
  public:
    void Play() {
        playing_ = true;
        emitting_ = true;
        ++playCount_;
    }
    void Stop() {
        playing_ = false;
        emitting_ = false;
    }
    bool isPlaying() const { return playing_; }
    // Emitting new particles: playing, not stopped, emission module on.
    bool isEmitting() const { return emitting_ && emission.enabled; }
    int playCount() const { return playCount_; }
    // Playback time in seconds (set by timeline players to scrub the effect).
    float time = 0.0f;

    // The main module's start settings.
    struct MainModule {
        bool startRotation3D = false;
        // Radians.
        float startRotationX = 0, startRotationY = 0, startRotationZ = 0;
        ParticleSystemSimulationSpace simulationSpace = ParticleSystemSimulationSpace::Local;
    };
    MainModule main;
    struct Module {
        bool enabled = true;
    };
    Module emission;  // switched off: the system emits no particles
    Module shape;

    // Particles alive now. Nothing is simulated: whatever drives the effect sets the count, alone
    // or through SetParticles with the particles' data.
    int particleCount = 0;
    // Copies the live particles' data into out (resized to fit); returns their number.
    int GetParticles(std::vector<Particle>& out) const {
        out.assign(particles_.begin(), particles_.end());
        return static_cast<int>(particles_.size());
    }
    // Replaces the live particles by the first count of ps.
    void SetParticles(const std::vector<Particle>& ps, int count) {
        const auto n = static_cast<std::size_t>(count < 0 ? 0 : count);
        particles_.assign(ps.begin(), ps.begin() + static_cast<std::ptrdiff_t>(n < ps.size() ? n : ps.size()));
        particleCount = static_cast<int>(particles_.size());
        ++writes_;
    }
    void SetParticles(const std::vector<Particle>& ps) { SetParticles(ps, static_cast<int>(ps.size())); }
    // How often SetParticles was called.
    int particleWrites() const { return writes_; }

  private:
    bool playing_ = false;
    bool emitting_ = false;
    int playCount_ = 0;
    int writes_ = 0;
    std::vector<Particle> particles_;
};

}  // namespace engine
