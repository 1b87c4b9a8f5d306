// The preparer hands files over in entry order whatever its pool, and its
// pool grows only while the files come slowly.
#include "workflow/file_preparer.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/memory_file_system.h"
#include "runtime/real_file_system.h"
#include "runtime/text_encoding.h"
#include "tests/support/counting_file_system.h"
#include "tests/support/jpeg_fixture.h"
#include "tests/support/temp_tree.h"

namespace quillmere::workflow {
namespace {

// A share where every status lookup waits, as behind a slow network.
class SlowFileSystem final : public FileSystem {
public:
    explicit SlowFileSystem(const FileSystem& inner) : inner_(inner) {}

    DirectoryListing ListDirectory(const std::string& path) const override { return inner_.ListDirectory(path); }
    std::optional<DirectoryIdentity> IdentifyDirectory(const std::string& path) const override {
        return inner_.IdentifyDirectory(path);
    }
    FileStatus Status(const std::string& path) const override {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return inner_.Status(path);
    }
    std::unique_ptr<ByteStream> OpenRegularFile(const std::string& path, std::string& error) const override {
        return inner_.OpenRegularFile(path, error);
    }

private:
    const FileSystem& inner_;
};

class FilePreparerTest : public ::testing::Test {
protected:
    // count files, file i holding i + 1 bytes.
    void MakeFiles(int count) {
        for (int i = 0; i < count; ++i) {
            const std::string name = "f" + std::to_string(i) + ".txt";
            tree.File(name, std::string(static_cast<std::size_t>(i + 1), 'x'));
            paths.push_back(Text(tree.Path(name)));
        }
        for (const Text& path : paths) files.push_back(&path);
    }

    // Takes every file and checks that each arrived in its place.
    void TakeAllInOrder(FilePreparer& preparer) {
        for (std::size_t i = 0; i < files.size(); ++i) {
            const PreparedFile prepared = preparer.TakeNext();
            ASSERT_TRUE(prepared.facts.exists) << i;
            ASSERT_EQ(prepared.facts.size, static_cast<std::int64_t>(i + 1)) << "file " << i << " out of order";
            ASSERT_TRUE(prepared.probe.pathAccepted) << i;
            ASSERT_FALSE(prepared.probe.decoded) << i;
        }
    }

    testing::TempTree tree;
    std::vector<Text> paths;
    std::vector<const Text*> files;
    RealFileSystem disk;
};

TEST_F(FilePreparerTest, EveryPoolHandsFilesOverInEntryOrder) {
    MakeFiles(300);
    for (const PreparePool pool : {PreparePool{0, 0}, PreparePool{1, 1}, PreparePool{3, 3}, PreparePool{2, 16}}) {
        FilePreparer preparer(disk, files, pool);
        TakeAllInOrder(preparer);
    }
}

TEST_F(FilePreparerTest, PoolGrowsToItsMostWhileFilesComeSlowly) {
    MakeFiles(200);
    const SlowFileSystem share(disk);
    FilePreparer preparer(share, files, PreparePool{1, 8});
    EXPECT_EQ(preparer.WorkerCount(), 1u);
    TakeAllInOrder(preparer);
    EXPECT_EQ(preparer.WorkerCount(), 8u);
}

TEST_F(FilePreparerTest, FixedPoolKeepsItsSizeOnASlowShare) {
    MakeFiles(60);
    const SlowFileSystem share(disk);
    FilePreparer preparer(share, files, FixedPreparePool(2));
    TakeAllInOrder(preparer);
    EXPECT_EQ(preparer.WorkerCount(), 2u);
}

TEST_F(FilePreparerTest, PoolNeverOutnumbersTheFiles) {
    MakeFiles(3);
    const FilePreparer fixed(disk, files, FixedPreparePool(8));
    EXPECT_EQ(fixed.WorkerCount(), 3u);
    const PreparePool automatic = DefaultPreparePool();
    EXPECT_GE(automatic.first, 2);
    EXPECT_LE(automatic.first, automatic.most);
}

}  // namespace
}  // namespace quillmere::workflow

namespace quillmere::workflow {
namespace {

TEST(PrepareFile, CarriesWhyAFileWasNotRead) {
    MemoryFileSystem fs;
    const std::string text = "not an image";
    fs.AddFileWithBytes("/scan/notes.txt", std::vector<unsigned char>(text.begin(), text.end()));
    fs.AddSpecialFile("/scan/pipe");
    fs.AddFileWithBytes("/scan/tiny.gif", {'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0,    0, 0, ',', 0,
                                           0,   0,   0,   2,   0,   1,   0, 0, 2, 2, 0x44, 1, 0, ';'});
    const std::pair<const char*, std::string> cases[] = {
        {"/scan/notes.txt", "未知或错误的图像格式"},
        {"/scan/pipe", "not a regular file"},
        {"/scan/gone.jpg", "No such file or directory"},
        {"/scan/tiny.gif", ""},
    };
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        const PreparedFile prepared = PrepareFile(fs, Text(path));
        EXPECT_EQ(prepared.probe.decoded, reason.empty());
        EXPECT_EQ(prepared.probe.notReadReason.Filled(), reason);
    }
}

// Files are looked up by name in their directory, which is opened once for
// each run of files in it, and read exactly as they do by their paths.
TEST(PrepareFile, OpensEachDirectoryOnceForTheFilesInIt) {
    testing::TempTree tree;
    const std::string jpeg = testing::MakeJpeg({.width = 37, .height = 23, .components = 3});
    std::vector<Text> paths;
    for (const char* name : {"a/1.jpg", "a/2.txt", "a/3.jpg", "b/1.jpg", "b/2.jpg", "a/4.jpg"}) {
        tree.File(name, std::string(name).ends_with(".jpg") ? jpeg : std::string("notes"));
        paths.push_back(Text(tree.Path(name)));
    }
    paths.push_back(Text(tree.Path("b/missing.jpg")));
    const RealFileSystem disk;
    const testing::CountingFileSystem counting(disk);
    DirectoryHandle directory;
    for (const Text& path : paths) {
        SCOPED_TRACE(path.bytes());
        const PreparedFile byName = PrepareFile(counting, path, directory);
        const FileFacts byPath = GetFileFacts(disk, path);
        EXPECT_EQ(byName.facts.exists, byPath.exists);
        EXPECT_EQ(byName.facts.size, byPath.size);
        EXPECT_EQ(byName.facts.time, byPath.time);
        const bool isJpeg = path.bytes().ends_with(".jpg") && !path.bytes().ends_with("missing.jpg");
        EXPECT_EQ(byName.probe.decoded, isJpeg);
        EXPECT_EQ(byName.probe.width, isJpeg ? 37 : 0);
    }
    EXPECT_EQ(PrepareFile(disk, paths.back()).probe.notReadReason.Filled(), "No such file or directory");
    // a, b, a again, b again: four runs.
    EXPECT_EQ(counting.directoryOpens(), 4);
    EXPECT_EQ(counting.statuses(), 7);
    EXPECT_EQ(counting.opens(), 6);
}

}  // namespace
}  // namespace quillmere::workflow

namespace quillmere::workflow {
namespace {

// With page measures asked for, one read of each file serves its probe, its
// digests and its pixels; a page whose data is cut short says so, and
// nothing is decoded when no measure is asked for.
TEST(PrepareFile, PageMeasuresComeFromTheSameReadAsTheDigests) {
    // An A4 page at 300 dpi, grey paper with a band 3.4 mm deep along its left edge.
    const std::string page = testing::MakeJpeg(
        {.width = 2480, .height = 3508, .components = 1, .density = 300, .value = 235, .darkLeftColumns = 40});
    const std::vector<unsigned char> bytes(page.begin(), page.end());
    MemoryFileSystem fs;
    fs.AddFileWithBytes("/scan/0001.jpg", bytes);
    fs.AddFileWithBytes("/scan/0002.jpg", std::vector<unsigned char>(bytes.begin(), bytes.begin() + bytes.size() / 2));
    DirectoryHandle directory;
    PrepareWork work;
    work.digests = true;
    work.pages.borders = true;
    work.pages.blank = true;
    const PreparedFile whole = PrepareFile(fs, Text("/scan/0001.jpg"), directory, work, nullptr);
    ASSERT_TRUE(whole.probe.decoded);
    ASSERT_TRUE(whole.page.has_value());
    ASSERT_EQ(whole.page->status, image::PagePixelsStatus::Decoded) << whole.page->reason;
    ASSERT_EQ(whole.page->measures.borders.size(), 1u);
    EXPECT_EQ(whole.page->measures.borders[0].edge, image::PageEdge::Left);
    EXPECT_NEAR(whole.page->measures.borders[0].depthMm, 40 * 25.4 / 300, 0.2);
    EXPECT_TRUE(whole.page->measures.blank);  // the band touches the edge: no mark lies on the paper
    MemoryStream again(bytes);
    const DigestResult expected = DigestStream(again);
    ASSERT_TRUE(whole.digest && whole.digest->digests && expected.digests);
    EXPECT_EQ(whole.digest->digests->sha256, expected.digests->sha256);
    EXPECT_EQ(whole.digest->digests->sm3, expected.digests->sm3);

    const PreparedFile cut = PrepareFile(fs, Text("/scan/0002.jpg"), directory, work, nullptr);
    ASSERT_TRUE(cut.page.has_value());
    EXPECT_EQ(cut.page->status, image::PagePixelsStatus::Damaged);
    EXPECT_FALSE(cut.page->reason.empty());

    const PreparedFile headersOnly = PrepareFile(fs, Text("/scan/0001.jpg"), directory, PrepareWork{}, nullptr);
    EXPECT_TRUE(headersOnly.probe.decoded);
    EXPECT_FALSE(headersOnly.page.has_value());
    EXPECT_FALSE(headersOnly.digest.has_value());
}

// The workers measure pages too, each with its own orientation reader, and
// hand them over in entry order.
TEST(FilePreparer, WorkersMeasurePagesInEntryOrder) {
    MemoryFileSystem fs;
    std::vector<Text> paths;
    for (int i = 0; i < 6; ++i) {
        const std::string page = testing::MakeJpeg(
            {.width = 1200, .height = 1700, .components = 1, .density = 150, .value = 235, .darkLeftColumns = 10 * i});
        const std::string path = "/scan/" + std::to_string(i) + ".jpg";
        fs.AddFileWithBytes(path, std::vector<unsigned char>(page.begin(), page.end()));
        paths.push_back(Text(path));
    }
    std::vector<const Text*> files;
    for (const Text& path : paths) files.push_back(&path);
    PrepareWork work;
    work.pages.borders = true;
    FilePreparer preparer(fs, files, FixedPreparePool(2), work);
    for (int i = 0; i < 6; ++i) {
        const PreparedFile prepared = preparer.TakeNext();
        ASSERT_TRUE(prepared.page.has_value()) << i;
        // 10 columns at 150 dpi are 1.7 mm: every page but the first has its band.
        ASSERT_EQ(prepared.page->measures.borders.size(), i == 0 ? 0u : 1u) << i;
        if (i > 0) { EXPECT_NEAR(prepared.page->measures.borders[0].depthMm, 10 * i * 25.4 / 150, 0.2) << i; }
    }
}

}  // namespace
}  // namespace quillmere::workflow
