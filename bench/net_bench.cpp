// The game server connection's receive path: payloads per second from a loopback peer through the
// frame decoder and the receive queue to the main thread's dispatch, against a plain asio read loop
// that only copies the same bytes; and the decoder alone against memcpy of the same stream.
// Allocation counters: allocs per payload on the main thread (dispatch) and in the whole process
// (queue nodes, payload lists and payload arrays are all recycled, so only a new peak of payloads
// in flight allocates once warm).

#include <benchmark/benchmark.h>

#include <asio.hpp>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/alloc_counter.h"
#include "net/client_socket.h"
#include "net/client_socket_manager.h"
#include "net/wire_protocol_decoder.h"
#include "testing/tcp_test_server.h"

namespace {

using QM::Net::Bytes;
using QM::Net::ClientSocket;
using QM::Net::WireProtocolDecoder;

// Each batch is about 512 KiB of frames, half the receive ring, written by the peer in one go.
constexpr std::size_t kBatchBytes = 512 * 1024;
int FramesPerBatch(std::size_t payload) {
    return static_cast<int>(kBatchBytes / (payload + 2));
}

std::vector<std::uint8_t> Batch(std::size_t payload, int frames) {
    std::vector<std::uint8_t> out;
    for (int i = 0; i < frames; ++i) {
        out.push_back(static_cast<std::uint8_t>(payload >> 8));
        out.push_back(static_cast<std::uint8_t>(payload & 0xff));
        for (std::size_t j = 0; j < payload; ++j) out.push_back(static_cast<std::uint8_t>(i + j));
    }
    return out;
}

// A loopback peer that writes one batch each time it is asked.
class BatchWriter {
  public:
    explicit BatchWriter(std::vector<std::uint8_t> batch) : batch_(std::move(batch)) {}
    ~BatchWriter() { Stop(); }

    void Start(std::unique_ptr<qmtest::TcpTestPeer> peer) {
        peer_ = std::move(peer);
        thread_ = std::thread([this] {
            for (;;) {
                std::unique_lock lock(m_);
                cv_.wait(lock, [this] { return pending_ > 0 || stop_; });
                if (stop_) return;
                --pending_;
                lock.unlock();
                peer_->Send(batch_);
            }
        });
    }
    void Request() {
        {
            std::lock_guard lock(m_);
            ++pending_;
        }
        cv_.notify_one();
    }
    void Stop() {
        {
            std::lock_guard lock(m_);
            stop_ = true;
        }
        cv_.notify_one();
        if (thread_.joinable()) thread_.join();
    }
    std::size_t bytes() const { return batch_.size(); }

  private:
    std::vector<std::uint8_t> batch_;
    std::unique_ptr<qmtest::TcpTestPeer> peer_;
    std::thread thread_;
    std::mutex m_;
    std::condition_variable cv_;
    int pending_ = 0;
    bool stop_ = false;
};

// The main thread's side: dispatch until `target` payloads have arrived, asking again at once
// when nothing was queued.
void Pump(ClientSocket& socket, const std::int64_t& received, std::int64_t target) {
    while (received < target) socket.DispatchMessage(15);
}

void BM_SocketToDispatch(benchmark::State& state) {
    const auto payload = static_cast<std::size_t>(state.range(0));
    const int frames = FramesPerBatch(payload);
    qmtest::TcpTestServer server;
    auto socket = ClientSocket::Create();
    if (socket->Connect("127.0.0.1", server.port())) {
        state.SkipWithError("connect failed");
        return;
    }
    BatchWriter writer(Batch(payload, frames));
    writer.Start(server.Accept());
    std::int64_t received = 0;
    std::int64_t bytes = 0;
    socket->setOnMessage([&](std::int32_t, std::string_view typ, const Bytes& data) {
        if (typ == "Recv") {
            ++received;
            bytes += static_cast<std::int64_t>(data.size());
        }
    });
    // Warm up: the payload arrays and queue nodes reach their steady state.
    for (int i = 0; i < 4; ++i) {
        writer.Request();
        std::int64_t target = received + frames;
        Pump(*socket, received, target);
    }
    std::int64_t start = received;
    std::int64_t mainAllocs = 0, allAllocs = 0;
    for (auto _ : state) {
        writer.Request();
        std::int64_t target = received + frames;
        std::int64_t t0 = qmbench::ThreadAllocations(), g0 = qmbench::Allocations();
        Pump(*socket, received, target);
        mainAllocs += qmbench::ThreadAllocations() - t0;
        allAllocs += qmbench::Allocations() - g0;
    }
    std::int64_t n = received - start;
    state.SetItemsProcessed(n);
    state.SetBytesProcessed(n * static_cast<std::int64_t>(payload));
    state.counters["dispatch_allocs_per_payload"] =
        n ? static_cast<double>(mainAllocs) / static_cast<double>(n) : 0;
    state.counters["process_allocs_per_payload"] =
        n ? static_cast<double>(allAllocs) / static_cast<double>(n) : 0;
    writer.Stop();
    socket->Close();
    QM::Net::ClientSocketManager::Reset();
}
BENCHMARK(BM_SocketToDispatch)->Arg(64)->Arg(4096)->UseRealTime();

// The floor: the same bytes read by a plain blocking asio loop that only copies them out.
void BM_AsioCopyLoop(benchmark::State& state) {
    const auto payload = static_cast<std::size_t>(state.range(0));
    const int frames = FramesPerBatch(payload);
    qmtest::TcpTestServer server;
    asio::io_context io;
    asio::ip::tcp::socket sock(io);
    sock.connect({asio::ip::make_address_v4("127.0.0.1"), server.port()});
    sock.set_option(asio::ip::tcp::no_delay(true));
    BatchWriter writer(Batch(payload, frames));
    writer.Start(server.Accept());
    std::vector<std::uint8_t> buf(65536), sink(65536);
    auto readBatch = [&] {
        std::size_t got = 0;
        while (got < writer.bytes()) {
            std::size_t n = sock.read_some(asio::buffer(buf));
            std::memcpy(sink.data(), buf.data(), n);
            benchmark::DoNotOptimize(sink.data());
            got += n;
        }
    };
    for (int i = 0; i < 4; ++i) {
        writer.Request();
        readBatch();
    }
    std::int64_t n = 0;
    for (auto _ : state) {
        writer.Request();
        readBatch();
        n += frames;
    }
    state.SetItemsProcessed(n);
    state.SetBytesProcessed(n * static_cast<std::int64_t>(payload));
    writer.Stop();
}
BENCHMARK(BM_AsioCopyLoop)->Arg(64)->Arg(4096)->UseRealTime();

// The decoder alone: the stream written into its ring in 64 KiB receives, every payload taken
// out and dropped (so its array goes back to the pool).
void BM_DecoderAlone(benchmark::State& state) {
    const auto payload = static_cast<std::size_t>(state.range(0));
    const int frames = FramesPerBatch(payload);
    auto stream = Batch(payload, frames);
    WireProtocolDecoder d(ClientSocket::PTO_DECODER_BUFF_SIZE);
    std::int64_t decoded = 0;
    std::int64_t allocs = 0;
    auto feed = [&] {
        std::size_t at = 0;
        while (at < stream.size()) {
            std::array<WireProtocolDecoder::Segment, 2> segs;
            int k = d.GetFreeSpace(segs);
            std::size_t chunk = std::min<std::size_t>(65536, stream.size() - at);
            std::size_t wrote = 0;
            for (int i = 0; i < k && wrote < chunk; ++i) {
                std::size_t w = std::min<std::size_t>(static_cast<std::size_t>(segs[i].count), chunk - wrote);
                std::memcpy(segs[i].begin(), stream.data() + at + wrote, w);
                wrote += w;
            }
            at += wrote;
            for (Bytes p = d.Decode(static_cast<std::int32_t>(wrote)); p; p = d.Decode(0)) {
                benchmark::DoNotOptimize(p.data());
                ++decoded;
            }
        }
    };
    feed();  // warm the payload pool
    decoded = 0;
    for (auto _ : state) {
        std::int64_t a0 = qmbench::ThreadAllocations();
        feed();
        allocs += qmbench::ThreadAllocations() - a0;
    }
    state.SetItemsProcessed(decoded);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(stream.size()));
    state.counters["allocs_per_payload"] =
        decoded ? static_cast<double>(allocs) / static_cast<double>(decoded) : 0;
}
BENCHMARK(BM_DecoderAlone)->Arg(64)->Arg(4096);

// The floor for the decoder: memcpy of the same stream, in 64 KiB pieces (as received) and in
// frame-sized pieces (as handed out).
void BM_MemcpyStream(benchmark::State& state) {
    const auto payload = static_cast<std::size_t>(state.range(0));
    const int frames = FramesPerBatch(payload);
    auto stream = Batch(payload, frames);
    const std::size_t piece = state.range(1) ? payload + 2 : 65536;
    std::vector<std::uint8_t> sink(65536);
    for (auto _ : state) {
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            std::size_t n = std::min<std::size_t>(piece, stream.size() - at);
            std::memcpy(sink.data(), stream.data() + at, n);
            benchmark::DoNotOptimize(sink.data());
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * frames);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(stream.size()));
}
BENCHMARK(BM_MemcpyStream)->Args({64, 0})->Args({64, 1})->Args({4096, 0})->Args({4096, 1});

}  // namespace
