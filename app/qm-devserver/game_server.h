#pragma once
// A small loopback game server for the demo: frames are a 2-byte big-endian payload length and
// the payload, both ways. Greets each connection with "welcome", answers each frame with
// "echo:" + payload, and closes after a frame "bye" (after answering it).
//
// Thread safety: Start and Stop from one thread; one thread accepts, one thread serves each
// connection. Stop unblocks and joins them all.

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

class GameServer {
  public:
    GameServer() = default;
    ~GameServer();
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    // Listens on 127.0.0.1 on a free port; returns the port, or -1.
    int Start();
    void Stop();

  private:
    void AcceptLoop();
    void Serve(int fd);

    int listenFd_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::mutex mutex_;  // guards clients_ and workers_
    std::vector<int> clients_;
    std::vector<std::thread> workers_;
};
