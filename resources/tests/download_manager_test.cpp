/*
 * Tests file downloading, from the single request up to the manager that runs several at once,
 * against a local HTTP server and two temporary folders: remote for what is served and local for
 * what is installed. Time comes from the fixture's now, so time-outs and report intervals are
 * reached by adding seconds instead of waiting. A typical case serves files, fills a DownloadData,
 * hands it to a manager, calls OnStartDownload and then pumps HTTP and calls Update until IsDone.
 * Progress and error events come through static hooks and are collected in the fixture. Further
 * cases cut, damage or stall the answers and check what is left in the local folder.
 */
#include "resources/download_manager.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "host/lzma_tools.h"
#include "resources/steady_time.h"
#include "testing/http_server.h"
#include "testing/log_capture.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using QM::ABTools::DownloadData;
using QM::ABTools::DownloadManager;
using QM::ABTools::DownloadReports;
using QM::ABTools::DownloadRequest;
using QM::ABTools::emErrorCode;
using ReqCode = DownloadRequest::emErrorCode;

// Derives each byte from its index and the seed, so a test can rebuild the expected content
// instead of keeping it. The i / 97 term keeps the sequence from simply repeating every 256 bytes,
// which would hide blocks written at the wrong offset.
std::string Pattern(std::size_t n, int seed) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed * 7 + i / 97) & 0xff);
    return s;
}

// A bundle record as a manifest gives it.
struct Record {
    std::int64_t Size = 0;
    std::int64_t CompressSize = 0;
    bool IsCompress = false;
    // Has no value when Serve is called with hash = false; such a file is downloaded without a
    // checksum to compare.
    std::optional<std::string> Hash;
};

class Download : public ::testing::Test {
  protected:
    void SetUp() override {
        QM::ABTools::SetSteadyTimeSource([this] { return now; });
        // This value is static and would otherwise carry over from one test to the next. A
        // negative speed stands for not measured, as in the fragment table below.
        DownloadManager::averageDownloadSpeed = -1;
        server.ServeFolder(remote.path());
        DownloadReports::OnGameResLoading() = [this](const std::string& name, const std::string& version,
                                                     std::int64_t total, std::int64_t current, float) {
            reports.push_back(name + "," + version + "," + std::to_string(total) + "," +
                              std::to_string(current));
        };
        DownloadReports::OnGameResLoadError() = [this](const std::string& e) { errors.push_back(e); };
    }
    void TearDown() override {
        server.ClearFaults();
        // The time source and both hooks are static and capture this, so they have to be cleared
        // before the fixture is destroyed.
        QM::ABTools::SetSteadyTimeSource(nullptr);
        DownloadReports::OnGameResLoading() = nullptr;
        DownloadReports::OnGameResLoadError() = nullptr;
    }
    // Puts a file on the server; returns its record (compressed under name + ".7z" when asked).
    Record Serve(const std::string& name, const std::string& content, bool compress = false,
                 bool hash = true) {
        Record r;
        r.Size = static_cast<std::int64_t>(content.size());
        // The hash is taken from the uncompressed content even when the file travels as .7z, so it
        // describes the installed file. The helper file is deleted again so that it does not stay
        // among the served ones.
        auto plain = remote.Write(name + ".plain", content);
        if (hash) r.Hash = QM::ABTools::FileMd5Hex(plain.string());
        fs::remove(plain);
        if (compress) {
            std::vector<std::uint8_t> bytes(content.begin(), content.end());
            auto packed = QM::LZMAtools::CompressByteArrayToLZMAByteArray(bytes);
            remote.Write(name + ".7z", std::string(packed.begin(), packed.end()));
            r.IsCompress = true;
            r.CompressSize = static_cast<std::int64_t>(packed.size());
        } else {
            remote.Write(name, content);
        }
        return r;
    }
    // The manager moves on when it is polled, so Update is called in each round of the pump before
    // IsDone is asked.
    bool Run(DownloadManager& m) {
        return qmtest::PumpHttpUntil([&] {
            m.Update();
            return m.IsDone();
        });
    }
    // Directory order is unspecified, so the names are sorted for comparison with a fixed list.
    // Temporary .download files would be listed too, which is how the tests notice leftovers.
    std::vector<std::string> LocalFiles() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(local.path()))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    // The test clock in seconds; it moves when a test adds to it and stands still otherwise.
    double now = 1000;
    qmtest::TempDir remote, local;
    qmtest::HttpServer server;
    std::vector<std::string> reports, errors;
};

struct FragmentCase {
    std::int64_t size;
    double speed;
    DownloadRequest::FRAGMENT_SIZE expected;
};
void PrintTo(const FragmentCase& c, std::ostream* os) {
    *os << "size " << c.size << " at speed " << c.speed;
}
class FragmentRule : public ::testing::TestWithParam<FragmentCase> {};

TEST_P(FragmentRule, FollowsSizeAndSpeed) {
    DownloadRequest r;
    r.SetFileSize(GetParam().size, GetParam().speed);
    EXPECT_EQ(r.fragmentSize, GetParam().expected);
}

using FS = DownloadRequest::FRAGMENT_SIZE;
// While the speed is unmeasured, the size decides: 300000 bytes use 64 KB fragments, 600000 use
// 128 KB and 1500000 use 512 KB. A measured speed can change the choice: 3000000 bytes use 64 KB
// at speed 200000 but 1 MB at 2000000, while 100000 bytes go from 16 KB unmeasured down to 8 KB at
// 2000000.
INSTANTIATE_TEST_SUITE_P(
    Table, FragmentRule,
    ::testing::Values(FragmentCase{100000, -1, FS::SIZE_16KB}, FragmentCase{3000000, 200000, FS::SIZE_64KB},
                      FragmentCase{3000000, 2000000, FS::SIZE_1MB},
                      FragmentCase{100000, 2000000, FS::SIZE_8KB}, FragmentCase{300000, -1, FS::SIZE_64KB},
                      FragmentCase{600000, -1, FS::SIZE_128KB}, FragmentCase{1500000, -1, FS::SIZE_512KB},
                      FragmentCase{1500000, 600000, FS::SIZE_512KB}),
    [](const auto& info) {
        // GoogleTest allows letters, digits and underscores in these names, so a speed of -1 is
        // written as Unmeasured instead of with a minus sign.
        const double speed = info.param.speed;
        return "Size" + std::to_string(info.param.size) +
               (speed > 0 ? "Speed" + std::to_string(static_cast<long long>(speed)) : std::string("Unmeasured"));
    });

TEST(DownloadFragments, BytesPerSize) {
    EXPECT_EQ(DownloadRequest::FragmentBytes(FS::SIZE_8KB), 8192u);
    EXPECT_EQ(DownloadRequest::FragmentBytes(FS::SIZE_2MB), 2097152u);
    // A value outside the enumeration falls back to 128 KB, which is 131072 bytes.
    EXPECT_EQ(DownloadRequest::FragmentBytes(static_cast<FS>(42)), 131072u);
}

TEST(DownloadNames, UnsafeNamesAndUrlEncoding) {
    // Two dots in a row are refused even inside a name such as x..y, which points to no parent
    // folder.
    for (const char* bad : {"", "..", "../x", "/abs", "a\\b", "x..y"})
        EXPECT_FALSE(QM::ABTools::IsSafeFileName(bad));
    EXPECT_TRUE(QM::ABTools::IsSafeFileName("ui_main.ab"));
    EXPECT_TRUE(QM::ABTools::IsSafeFileName("ui/main.ab"));
    EXPECT_EQ(QM::ABTools::EncodeUrlSegment("ui_main-1.ab~"), "ui_main-1.ab~");
    // The slash is kept so that sub-folders remain path parts, while the space, plus and percent
    // signs become %20, %2B and %25.
    EXPECT_EQ(QM::ABTools::EncodeUrlSegment("a b+c/%"), "a%20b%2Bc/%25");
}

TEST_F(Download, EmptyListIsDoneAtConstruction) {
    // With no file in the list, no later event could complete the manager, so it is done before
    // OnStartDownload or Update is called.
    DownloadManager m(server.BaseUrl(), "HD", local.str(), DownloadData{});
    EXPECT_TRUE(m.IsDone());
    EXPECT_EQ(m.TotalSize(), 0);
    EXPECT_EQ(m.ErrorCode(), emErrorCode::None);
}

TEST_F(Download, PlainCompressedAndSavedUnderItsNameWithChecks) {
    const std::string a = Pattern(100000, 1), b = Pattern(300000, 2), c = Pattern(5000, 3);
    DownloadData data;
    data.Add("a.ab", Serve("a.ab", a));
    auto rb = Serve("b.ab", b, /*compress=*/true);
    // The record's digest is turned into upper case, and the download must still succeed, so the
    // comparison may not depend on letter case.
    for (auto& ch : *rb.Hash) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    data.Add("b.ab", rb);
    remote.Write("MainRes.cfg-Android-t1-HD-12", c);
    // A string as the second argument gives the name to save under, so the long server name is
    // installed as MainRes.cfg. The entry states no size.
    data.Add("MainRes.cfg-Android-t1-HD-12", "MainRes.cfg");
    local.Write("a.ab", "old version");
    DownloadManager m(server.BaseUrl(), "HD", local.str(), std::move(data));
    // For b.ab the compressed size counts, since those are the bytes that travel. The manifest
    // adds nothing here because its size is not known beforehand; its 5000 bytes appear in
    // CompletedSize once they have arrived.
    EXPECT_EQ(m.TotalSize(), 100000 + rb.CompressSize);
    m.OnStartDownload();
    ASSERT_TRUE(Run(m));
    EXPECT_EQ(m.ErrorCode(), emErrorCode::None);
    EXPECT_EQ(local.Read("a.ab"), a);
    EXPECT_EQ(local.Read("b.ab"), b);
    EXPECT_EQ(local.Read("MainRes.cfg"), c);
    EXPECT_EQ(LocalFiles(), (std::vector<std::string>{"MainRes.cfg", "a.ab", "b.ab"}));
    EXPECT_EQ(server.Requests("b.ab.7z"), 1);
    EXPECT_EQ(m.CompleteDownloads().size(), 3u);
    EXPECT_EQ(m.CompletedSize(), 100000 + rb.CompressSize + 5000);
}

TEST_F(Download, NotFoundEndsTheFileWithTheStatusMessage) {
    qmtest::LogCapture log;
    Record r;
    r.Size = 3;  // shorter than the error page: the page is still read for the message
    DownloadData data;
    data.Add("gone.ab", r);
    DownloadManager m(server.BaseUrl(), "HD", local.str(), std::move(data));
    m.OnStartDownload();
    ASSERT_TRUE(Run(m));
    EXPECT_EQ(m.ErrorCode(), emErrorCode::DownloadFailed);
    EXPECT_EQ(m.ErrorCodeNum(), 1003);
    EXPECT_EQ(m.FailedDownloads(), std::vector<std::string>{"gone.ab"});
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(
        errors[0],
        "Download error: file = gone.ab, message = Download error with status(404) and message(Not Found)");
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning,
                             "Status Code: 404-Not Found Message: not found, File:gone.ab"));
    EXPECT_TRUE(LocalFiles().empty());
}

TEST_F(Download, NoDataForThirtySecondsTimesOut) {
    Record r = Serve("slow.ab", Pattern(100000, 4));
    qmtest::HttpFault stall;
    stall.stallAfter = 20000;
    server.SetFault("slow.ab", stall);
    DownloadData data;
    data.Add("slow.ab", r);
    DownloadManager m(server.BaseUrl(), "HD", local.str(), std::move(data));
    m.OnStartDownload();
    // Wait until the first bytes are written, then let the clock run on without data.
    ASSERT_TRUE(qmtest::PumpHttpUntil([&] {
        m.Update();
        return fs::exists(local.path() / "slow.ab.download");
    }));
    // The limit counts from the last data received. After 29.5 s the transfer is still alive; the
    // further 0.5 s makes exactly 30, which already counts as timed out.
    now += 29.5;
    for (int i = 0; i < 5; ++i) {
        engine::HttpClient::Instance().Pump(std::chrono::milliseconds(2));
        m.Update();
    }
    EXPECT_FALSE(m.IsDone());
    now += 0.5;
    m.Update();
    EXPECT_TRUE(m.IsDone());
    EXPECT_EQ(m.ErrorCode(), emErrorCode::DownloadFailed);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Download error: file = slow.ab, message = download time out");
    EXPECT_TRUE(LocalFiles().empty());
}

TEST_F(Download, FirstFailureLetsTravellingFilesFinishAndStartsNoMore) {
    DownloadData data;
    qmtest::HttpFault stall;
    stall.stallAfter = 0;
    for (int i = 0; i < 13; ++i) {
        std::string name = "f" + std::to_string(i) + ".ab";
        data.Add(name, Serve(name, Pattern(20000, i)));
        // f0 to f2 send no bytes until they are released, so they are still travelling when bad.ab
        // fails.
        if (i < 3) server.SetFault(name, stall);
    }
    Record bad;
    bad.Size = 5;
    data.Add("bad.ab", bad);  // not on the server: 404
    // Unshuffled, the order is f0..f12 then bad: put bad among the first four.
    DownloadData ordered;
    // The first list now serves as a source of records; the manager is given the ordered one.
    for (int i = 0; i < 3; ++i)
        ordered.Add("f" + std::to_string(i) + ".ab", *data.Find("f" + std::to_string(i) + ".ab"));
    ordered.Add("bad.ab", bad);
    for (int i = 3; i < 13; ++i)
        ordered.Add("f" + std::to_string(i) + ".ab", *data.Find("f" + std::to_string(i) + ".ab"));
    DownloadManager m(server.BaseUrl(), "HD", local.str(), std::move(ordered), /*isShuffle=*/false);
    // The four places go to f0, f1, f2 and bad.ab, so f3 to f12 are still waiting when the 404
    // arrives.
    m.CONNECT_LIMIT = 4;
    m.OnStartDownload();
    ASSERT_TRUE(qmtest::PumpHttpUntil([&] {
        m.Update();
        return m.IsFailed();
    }));
    EXPECT_FALSE(m.IsDone());
    // This counts the three files still travelling, not the ten that were never started.
    EXPECT_EQ(m.ImcompleteDownloads().size(), 3u);
    // All three requests have to reach the server before the stalls are released, so that the
    // release covers each of them.
    ASSERT_TRUE(qmtest::PumpHttpUntil(
        [&] { return server.Requests("f0.ab") + server.Requests("f1.ab") + server.Requests("f2.ab") == 3; }));
    server.ReleaseStalls();
    ASSERT_TRUE(Run(m));
    EXPECT_EQ(m.CompleteDownloads().size(), 3u);
    EXPECT_EQ(m.ErrorCodeNum(), 1003);
    for (int i = 3; i < 13; ++i) EXPECT_EQ(server.Requests("f" + std::to_string(i) + ".ab"), 0);
    EXPECT_EQ(LocalFiles(), (std::vector<std::string>{"f0.ab", "f1.ab", "f2.ab"}));
}

TEST_F(Download, TenFilesWithinOneSecondMakeOneReport) {
    DownloadData data;
    for (int i = 0; i < 10; ++i)
        data.Add("r" + std::to_string(i), Serve("r" + std::to_string(i), Pattern(1000, i)));
    DownloadManager m(server.BaseUrl(), "HD", local.str(), std::move(data));
    m.OnStartDownload();
    // One step of 1.5 s passes the report interval once. The clock then stands still, so the ten
    // files share a single report.
    now += 1.5;
    ASSERT_TRUE(Run(m));
    ASSERT_EQ(reports.size(), 1u);
    // The recorded fields are name, version, total and current, so this looks for version 0 and a
    // total of 10 times 1000 bytes.
    EXPECT_NE(reports[0].find(",0,10000,"), std::string::npos) << reports[0];
}

TEST_F(Download, ConnectionLimitHolds) {
    DownloadData data;
    qmtest::HttpFault slow;
    // The delay keeps transfers open long enough for a third one to overlap if the limit let it
    // start.
    slow.delay = std::chrono::milliseconds(30);
    server.SetFault("*", slow);
    for (int i = 0; i < 8; ++i)
        data.Add("c" + std::to_string(i), Serve("c" + std::to_string(i), Pattern(3000, i)));
    DownloadManager m(server.BaseUrl(), "HD", local.str(), std::move(data));
    m.CONNECT_LIMIT = 2;
    m.OnStartDownload();
    // The client's own transfers, counted where they change: the server's count lags behind
    // them (a request stays open there until its handler returns), more so on a busy machine.
    std::size_t mostTransfers = engine::HttpClient::Instance().ActiveCount();
    ASSERT_TRUE(qmtest::PumpHttpUntil([&] {
        // Sampled before and after Update, since the number can change both in the pump and in
        // Update.
        mostTransfers = std::max(mostTransfers, engine::HttpClient::Instance().ActiveCount());
        m.Update();
        mostTransfers = std::max(mostTransfers, engine::HttpClient::Instance().ActiveCount());
        return m.IsDone();
    }));
    EXPECT_EQ(m.ErrorCode(), emErrorCode::None);
    EXPECT_EQ(mostTransfers, 2u) << "two transfers at once, never more";
    // Files being checked hold no connection, so more requests than connections may exist, up to
    // one per unpacking place; how many depends on how fast the checks end.
    EXPECT_LE(m.RequestCount(), static_cast<std::size_t>(m.CONNECT_LIMIT + DownloadManager::UnpackingPlaces()));
}

// Unpacking or checking a file needs no connection: with one connection place the next file
// starts as soon as the first file's transfer ends, while transfers still never overlap.
class DownloadAfterTransfer : public Download, public ::testing::WithParamInterface<bool> {};

TEST_P(DownloadAfterTransfer, FileBeingUnpackedOrCheckedLeavesItsConnectionToTheNext) {
    const bool packed = GetParam();
    DownloadData data;
    data.Add("p.ab", Serve("p.ab", Pattern(300000, 1), packed));
    // q.ab and r.ab are plain and carry no hash, so p.ab is the one file with work left after its
    // transfer.
    data.Add("q.ab", Serve("q.ab", Pattern(3000, 2), false, /*hash=*/false));
    data.Add("r.ab", Serve("r.ab", Pattern(3000, 3), false, /*hash=*/false));
    DownloadManager m(server.BaseUrl(), "HD", local.str(), std::move(data), /*isShuffle=*/false);
    m.CONNECT_LIMIT = 1;
    m.OnStartDownload();
    std::size_t mostTransfers = 0;
    ASSERT_TRUE(qmtest::PumpHttpUntil([&] {
        mostTransfers = std::max(mostTransfers, engine::HttpClient::Instance().ActiveCount());
        m.Update();
        return m.IsDone();
    }));
    EXPECT_EQ(m.ErrorCode(), emErrorCode::None);
    EXPECT_EQ(mostTransfers, 1u);
    // The first request is still busy with p.ab when its transfer ends, so a second one is made
    // for q.ab. The third file then reuses one of the two instead of adding another.
    EXPECT_EQ(m.RequestCount(), 2u) << "a second request took the connection of the first";
    EXPECT_EQ(local.Read("p.ab"), Pattern(300000, 1));
    EXPECT_EQ(LocalFiles(), (std::vector<std::string>{"p.ab", "q.ab", "r.ab"}));
}

INSTANTIATE_TEST_SUITE_P(Steps, DownloadAfterTransfer, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Unpacking" : "Checking"; });

TEST_F(Download, EmptyEntryFailsInsteadOfHanging) {
    qmtest::LogCapture log;
    DownloadData data;
    // An entry given by name alone has no record to download from. It fails within
    // OnStartDownload, so the manager is done without a single Update.
    data.Add("hole");
    DownloadManager m(server.BaseUrl(), "HD", local.str(), std::move(data), false);
    m.OnStartDownload();
    EXPECT_TRUE(m.IsDone());
    EXPECT_EQ(m.ErrorCodeNum(), 1003);
    EXPECT_TRUE(log.Contains("download failed:hole"));
    EXPECT_FALSE(data.Add("x") && data.Add("x"));
}

TEST_F(Download, NameAddedAgainAfterItCompletedDownloadsAgain) {
    DownloadData data;
    auto slowRecord = Serve("slow.ab", Pattern(1000, 9));
    qmtest::HttpFault stall;
    stall.stallAfter = 0;
    // Holding slow.ab back keeps the manager from finishing before again.ab is added a second
    // time. A finished manager takes no more files, as the refusal of late.ab at the end shows.
    server.SetFault("slow.ab", stall);
    data.Add("slow.ab", slowRecord);
    auto r = Serve("again.ab", Pattern(1000, 1));
    data.Add("again.ab", r);
    DownloadManager m(server.BaseUrl(), "HD", local.str(), std::move(data), false);
    m.CONNECT_LIMIT = 2;
    m.OnStartDownload();
    ASSERT_TRUE(qmtest::PumpHttpUntil([&] {
        m.Update();
        return m.CompleteDownloads().size() == 1;
    }));
    // Serve replaces the file on the server and gives a new record. Since the earlier download of
    // this name has completed, the name is accepted again, the completed count goes from 1 to 2,
    // and the content of seed 2 replaces that of seed 1.
    ASSERT_TRUE(m.AddDownload("again.ab", Serve("again.ab", Pattern(1000, 2))));
    ASSERT_TRUE(qmtest::PumpHttpUntil([&] {
        m.Update();
        return m.CompleteDownloads().size() == 2;
    }));
    EXPECT_EQ(local.Read("again.ab"), Pattern(1000, 2));
    ASSERT_TRUE(qmtest::PumpHttpUntil([&] { return server.Requests("slow.ab") == 1; }));
    server.ReleaseStalls();
    ASSERT_TRUE(Run(m));
    EXPECT_FALSE(m.AddDownload("late.ab", r));
}

TEST_F(Download, NamesAreEncodedInTheAddressAndUnsafeOnesRefused) {
    DownloadData data;
    data.Add("a b+c.ab", Serve("a b+c.ab", "spaced"));
    DownloadManager m(server.BaseUrl(), "HD", local.str(), std::move(data));
    m.OnStartDownload();
    ASSERT_TRUE(Run(m));
    EXPECT_EQ(local.Read("a b+c.ab"), "spaced");

    DownloadData evil;
    Record r;
    r.Size = 6;
    evil.Add("../escape.ab", r);
    DownloadManager bad(server.BaseUrl(), "HD", local.str(), std::move(evil));
    bad.OnStartDownload();
    EXPECT_TRUE(bad.IsDone());
    EXPECT_EQ(bad.ErrorCodeNum(), 1003);
    // The one request is the one for "a b+c.ab"; the refused name failed before anything was sent.
    EXPECT_EQ(server.TotalRequests(), 1);
}

// The temporary file never holds more than the declared size, whatever the server sends: the
// transfer is cut while streaming, not only checked at the end.
TEST_F(Download, StreamingStopsAtTheDeclaredSize) {
    const std::int64_t declared = 40000;
    // The server holds 50 times the declared size, 2000000 bytes against 40000, so the excess
    // shows up long before the transfer could end.
    remote.Write("huge.ab", Pattern(static_cast<std::size_t>(declared) * 50, 8));
    DownloadRequest r;
    r.SetFileSize(declared, -1);
    r.SetExpectedSizes(declared, declared);
    std::int64_t mostOnDisk = 0;
    int failures = 0;
    r.Start(server.BaseUrl(), "HD", local.str(), "huge.ab", "", "", false,
            [&](DownloadRequest& req, std::int64_t) {
                std::error_code ec;
                auto onDisk = static_cast<std::int64_t>(fs::file_size(req.TempFileName(), ec));
                // Takes the larger of the size on disk and the request's own count, because
                // buffered bytes may not have reached the file yet. A failed size query counts as
                // 0.
                mostOnDisk = std::max({mostOnDisk, ec ? 0 : onDisk, req.CompletedLength()});
            },
            [&](DownloadRequest&) { ++failures; });
    ASSERT_TRUE(qmtest::PumpHttpUntil([&] {
        r.Update();
        return r.IsDone();
    }));
    EXPECT_LE(mostOnDisk, declared);
    EXPECT_EQ(r.ErrorCode(), ReqCode::DownloadError);
    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(LocalFiles().empty());
}

TEST_F(Download, AbortedRequestFinishesWithAbort) {
    Record rec = Serve("slow.ab", Pattern(100000, 6));
    qmtest::HttpFault stall;
    stall.stallAfter = 20000;
    server.SetFault("slow.ab", stall);
    DownloadRequest r;
    r.SetFileSize(rec.Size, -1);
    std::vector<ReqCode> reported;
    r.Start(server.BaseUrl(), "HD", local.str(), "slow.ab", "", *rec.Hash, false, nullptr,
            [&](DownloadRequest& req) { reported.push_back(req.ErrorCode()); });
    // The request's Update is not called here: pumping the client is enough for the temporary file
    // to appear.
    ASSERT_TRUE(qmtest::PumpHttpUntil([&] { return fs::exists(local.path() / "slow.ab.download"); }));
    r.Abort();
    // Abort ends the request within the call, without a further Update, and reports through the
    // same finish callback as other failures.
    EXPECT_TRUE(r.IsDone());
    EXPECT_EQ(r.ErrorCode(), ReqCode::Abort);
    EXPECT_EQ(reported, std::vector<ReqCode>{ReqCode::Abort});
    r.Abort();
    EXPECT_EQ(reported.size(), 1u) << "reported once";
    EXPECT_TRUE(LocalFiles().empty());
    server.ReleaseStalls();
}

// Polls until no abandoned checksum worker is left. After 5000 tries, at least 5 seconds of real
// time, it gives false, so a worker that never ends fails the test instead of hanging it.
bool WaitForReap() {
    for (int i = 0; i < 5000; ++i) {
        if (QM::ABTools::AsyncHash::ReapAbandoned() == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // a real thread ending
    }
    return false;
}

// A checksum worker whose read hangs (here: a pipe nobody writes) is left to end on its own once
// it times out; the frame that notices the time-out does not wait for it.
TEST_F(Download, TimedOutChecksumWorkerStuckInItsReadIsNotWaitedFor) {
    Record rec = Serve("stuck.ab", Pattern(5000, 9));
    const auto fifo = remote.path() / "stuck.fifo";
    // Opening a pipe for reading blocks until a writer opens it, which holds the checksum worker
    // for as long as the test needs.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    DownloadRequest r;
    r.SetFileSize(rec.Size, -1);
    bool swapped = false;
    r.Start(server.BaseUrl(), "HD", local.str(), "stuck.ab", "", *rec.Hash, false,
            [&](DownloadRequest& req, std::int64_t n) {
                // Once the last byte is counted, the temporary file is replaced by a link to the
                // pipe, so the checksum worker opens the pipe instead. The old file has to be
                // removed first, because create_symlink fails on an existing name. The flag
                // prevents a second swap if the callback comes again at full length.
                if (n > 0 && req.CompletedLength() == rec.Size && !swapped) {
                    fs::remove(req.TempFileName());
                    fs::create_symlink(fifo, req.TempFileName());
                    swapped = true;
                }
            },
            nullptr);
    ASSERT_TRUE(qmtest::PumpHttpUntil([&] {
        r.Update();
        return r.Step() == DownloadRequest::DownloadStep::Hash || r.IsDone();
    }));
    ASSERT_TRUE(swapped);
    ASSERT_FALSE(r.IsDone());
    // Without a writer the worker stays blocked; a watchdog releases it if the poll below waits.
    std::mutex mu;
    std::condition_variable cv;
    bool polled = false, released = false;
    auto release = [&] {
        // With O_NONBLOCK this open fails at once when no reader is there, instead of blocking the
        // caller. When the worker is waiting, the open lets it through, and the close then gives
        // it the end of the file.
        int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    };
    std::thread watchdog([&] {
        std::unique_lock lock(mu);
        // The wait ends early once polled is set. If 5 real seconds pass first, the Update below
        // is taken to be stuck, and freeing the worker lets the test fail instead of hang.
        if (!cv.wait_for(lock, std::chrono::seconds(5), [&] { return polled; })) {
            released = true;
            release();
        }
    });
    // 31 s on the test clock takes the checksum step past its limit, so this one Update has to
    // notice the time-out.
    now += 31;
    r.Update();
    {
        // Changed under the mutex so that the watchdog cannot miss it between testing the
        // condition and going to sleep.
        std::lock_guard lock(mu);
        polled = true;
    }
    cv.notify_all();
    // Once the thread is joined, released can be read without the lock.
    watchdog.join();
    EXPECT_FALSE(released) << "the poll waited for the stuck worker";
    EXPECT_TRUE(r.IsDone());
    EXPECT_EQ(r.ErrorCode(), ReqCode::HashTimeout);
    release();  // the abandoned worker reads an empty pipe and ends
    EXPECT_TRUE(WaitForReap());
}

// A failure page goes to the log as one capped line with its control characters escaped.
TEST_F(Download, FailureWarningCapsAndEscapesTheBody) {
    std::string page = "bad\n[Updater][00:00:00 ] forged line\r\x1b[31m";
    // This brings the body above 20000 bytes, while the logged line has to stay below 600. The
    // full size must still be given in brackets, so the reader can tell that text was cut.
    page += std::string(20000, 'x');
    server.SetBody("page.ab", page, 500);
    qmtest::LogCapture log;
    Record r;
    r.Size = 10;
    DownloadData data;
    data.Add("page.ab", r);
    DownloadManager m(server.BaseUrl(), "HD", local.str(), std::move(data));
    m.OnStartDownload();
    ASSERT_TRUE(Run(m));
    std::string line;
    for (const auto& msg : log.Messages())
        if (msg.find("Status Code: 500") != std::string::npos) line = msg;
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(line.find('\r'), std::string::npos);
    EXPECT_EQ(line.find('\x1b'), std::string::npos);
    EXPECT_NE(line.find("bad\\n[Updater][00:00:00 ] forged line\\r\\x1b[31m"), std::string::npos);
    EXPECT_LT(line.size(), 600u);
    EXPECT_NE(line.find("(" + std::to_string(page.size()) + " bytes)"), std::string::npos);
    EXPECT_NE(line.find("File:page.ab"), std::string::npos);
}

TEST(DownloadLogText, EscapesAndCutsOnACharacterBoundary) {
    EXPECT_EQ(QM::ABTools::TextForLog("plain"), "plain");
    EXPECT_EQ(QM::ABTools::TextForLog("a\tb\x7f"), "a\\tb\\x7f");
    // The character takes three bytes after "ab", so a cap of 3 would split it. The cut moves back
    // to 2 bytes, and the brackets give the full length, 2 + 3 = 5.
    EXPECT_EQ(QM::ABTools::TextForLog("ab\xe4\xbd\xa0", 3), "ab...(5 bytes)");
}

struct BadAnswer {
    const char* name;
    qmtest::HttpFault fault;
    bool compress;
    bool hash;
    std::int64_t extraServed;  // bytes the server holds beyond the record's size
    ReqCode expected;
};

void PrintTo(const BadAnswer& a, std::ostream* os) {
    *os << a.name;
}

class DownloadBadAnswers : public Download, public ::testing::WithParamInterface<BadAnswer> {};

TEST_P(DownloadBadAnswers, FailWithNothingHalfInstalled) {
    const auto& p = GetParam();
    const std::string good = Pattern(200000, 5);
    Record r = Serve("x.ab", good, p.compress, p.hash);
    // The record keeps the size of the good content while the second call replaces the served file
    // with a longer one, so the server sends extraServed bytes more than declared.
    if (p.extraServed > 0) {
        Serve("x.ab", good + std::string(static_cast<std::size_t>(p.extraServed), 'z'), p.compress, false);
    }
    server.SetFault(p.compress ? "x.ab.7z" : "x.ab", p.fault);
    // An older version is already installed. Each failure has to leave it unchanged, with no
    // temporary file beside it.
    local.Write("x.ab", "previous");
    std::vector<ReqCode> codes;
    DownloadData data;
    data.Add("x.ab", r);
    DownloadManager m(server.BaseUrl(), "HD", local.str(), std::move(data));
    m.OnStartDownload();
    // A negative stallAfter means no stall. In the stalled case the transfer must have begun
    // before the clock jumps 31 s, past the 30 s without data that end it.
    if (p.fault.stallAfter >= 0) {
        ASSERT_TRUE(qmtest::PumpHttpUntil([&] {
            m.Update();
            return fs::exists(local.path() / "x.ab.download");
        }));
        now += 31;
    }
    ASSERT_TRUE(Run(m));
    EXPECT_EQ(m.ErrorCodeNum(), 1003);
    EXPECT_EQ(local.Read("x.ab"), "previous");
    EXPECT_EQ(LocalFiles(), std::vector<std::string>{"x.ab"});
    ASSERT_EQ(errors.size(), 1u);
}

// Builds a fault from plain values: -1 turns off the stall or the early close, and status 0 keeps
// the normal status.
qmtest::HttpFault F(int status, std::int64_t stall, std::int64_t close, bool corrupt) {
    qmtest::HttpFault f;
    f.status = status;
    f.stallAfter = stall;
    f.closeAfter = close;
    f.corrupt = corrupt;
    return f;
}

// Truncated closes after 50000 of 200000 bytes, and Stalled stops halfway at 100000. Oversized
// carries no hash, so its 10 extra bytes have to be noticed by size alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadBadAnswers,
    ::testing::Values(BadAnswer{"Truncated", F(0, -1, 50000, false), false, true, 0, ReqCode::DownloadError},
                      BadAnswer{"WrongMd5", F(0, -1, -1, true), false, true, 0, ReqCode::HashFailed},
                      BadAnswer{"WrongMd5Packed", F(0, -1, -1, true), true, true, 0,
                                ReqCode::DecompressFailed},
                      BadAnswer{"Oversized", F(0, -1, -1, false), false, false, 10, ReqCode::DownloadError},
                      BadAnswer{"Status500", F(500, -1, -1, false), false, true, 0, ReqCode::DownloadError},
                      BadAnswer{"Stalled", F(0, 100000, -1, false), false, true, 0, ReqCode::TimeOut}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
