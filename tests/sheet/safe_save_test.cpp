// Saving under failure: a full disk, a file-size limit, a folder that
// cannot take the workbook. Whatever goes wrong, an earlier file of the name
// keeps its bytes, no temporary file stays behind, success is reported only
// for a workbook that reads back whole, the failure names the path and the
// reason in Chinese, and no library prints a line.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/text_encoding.h"
#include "sheet/workbook_makers.h"
#include "sheet/xlsx_row_workbook.h"
#include "tests/sheet/row_workbook_fixtures.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_directory.h"
#include "tests/support/workbook_reader.h"

namespace quillmere::sheet {
namespace {

using fixtures::FileBytes;
using fixtures::FolderListing;
using fixtures::Layout;
using fixtures::Texts;

// Written as the previous file before a save; any change to these bytes after a failure means the
// failed save touched it.
const std::string kEarlier = "the bytes of an earlier workbook, which must survive";

// A row of fourteen cells that compresses poorly, so that a few hundred
// rows fill a small disk even when zipped.
std::vector<Text> NoisyRow(int number) {
    std::vector<std::string> cells;
    // The generator is seeded from the row number, so NoisyRow(n) always returns the same cells,
    // and read-back checks can simply call it again.
    unsigned state = static_cast<unsigned>(number) * 2654435761u + 1;
    for (int column = 0; column < 14; ++column) {
        std::string cell;
        for (int i = 0; i < 24; ++i) {
            // Each step advances a linear congruential generator, and its upper bits choose one of
            // 26 lowercase letters.
            state = state * 1103515245u + 12345u;
            cell += static_cast<char>('a' + (state >> 16) % 26);
        }
        // Each cell is the row number followed by 24 letters, so cells of different rows already
        // differ at their start.
        cells.push_back(std::to_string(number) + cell);
    }
    return Texts(cells);
}

// Fourteen titles, one for each cell that NoisyRow produces.
WorkbookLayout FourteenColumns() {
    std::vector<std::string> titles;
    for (int column = 1; column <= 14; ++column) titles.push_back("列" + std::to_string(column));
    return Layout(titles);
}

// Writes rows rows into path (an .xlsx or .csv) and saves. "ok", or
// "fail" <TAB> path <TAB> reason of the first failure.
std::string WriteAndSave(const std::string& path, int rows) {
    // Creation failures use the same tab format as append and commit failures, so Parse handles
    // every result the same way.
    CreatedWorkbook created = CreateRowWorkbook(path, FourteenColumns());
    if (!created.workbook) return "fail\t" + created.failure.path + "\t" + created.failure.reason.Filled();
    for (int number = 1; number <= rows; ++number) {
        const std::vector<Text> row = NoisyRow(number);
        // AppendRow returns a failure or nothing; the first failure ends the writing.
        if (auto failure = created.workbook->AppendRow(row))
            return "fail\t" + failure->path + "\t" + failure->reason.Filled();
    }
    if (auto failure = created.workbook->Commit()) return "fail\t" + failure->path + "\t" + failure->reason.Filled();
    return "ok";
}

struct Outcome {
    bool saved = false;
    std::string path;
    std::string reason;
};

// Turns a WriteAndSave string back into an Outcome: "ok" means saved, and
// "fail\t/d/out.xlsx\treason" gives path "/d/out.xlsx" and reason "reason".
Outcome Parse(const std::string& result) {
    Outcome outcome;
    if (result == "ok") {
        outcome.saved = true;
        return outcome;
    }
    const std::size_t first = result.find('\t');
    // If there is no tab, first is npos and npos + 1 wraps to 0; the starts-with check below then
    // catches the malformed string.
    const std::size_t second = result.find('\t', first + 1);
    // rfind anchored at position 0 tests whether the string starts with "fail\t".
    if (result.rfind("fail\t", 0) == 0 && second != std::string::npos) {
        outcome.path = result.substr(first + 1, second - first - 1);
        outcome.reason = result.substr(second + 1);
    } else {
        // Any other string, such as "cannot limit", leaves saved false and path empty, so the path
        // check in the caller fails and shows the raw text.
        outcome.reason = "unparsable child result: " + result;
    }
    return outcome;
}

// What must hold after any save attempt on folder/name with rows rows.
void ExpectSavedWholeOrNothingChanged(const Outcome& outcome, const std::string& folder, const std::string& name,
                                      int rows) {
    const std::string path = folder + "/" + name;
    // Whether the save succeeded or failed, the folder must hold exactly the one file name.
    EXPECT_EQ(FolderListing(folder), std::set<std::string>{name}) << "a temporary file was left behind";
    if (outcome.saved) {
        const testing::Workbook read = testing::ReadWorkbook(path);
        ASSERT_TRUE(read.readable) << "success was reported for a workbook that does not read back: " << read.error;
        ASSERT_EQ(read.sheets.size(), 1u);
        // The title row adds one, so 1200 rows read back as 1201.
        ASSERT_EQ(read.sheets[0].rows.size(), static_cast<std::size_t>(rows) + 1);
        // At is 1-based, so row rows+1, column 14 is the last cell of the last row, which is
        // NoisyRow(rows)[13].
        EXPECT_EQ(read.sheets[0].At(static_cast<std::size_t>(rows) + 1, 14), TextToUtf8(NoisyRow(rows)[13]));
    } else {
        EXPECT_EQ(FileBytes(path), kEarlier) << "a failed save touched the earlier file";
        EXPECT_EQ(outcome.path, path);
        EXPECT_FALSE(outcome.reason.empty());
        // A reason in Chinese is non-ASCII; an English library message passed through would fail
        // this check.
        EXPECT_FALSE(fixtures::IsAscii(outcome.reason)) << outcome.reason;
    }
}

// A small tmpfs in its own mount namespace, so that nothing outside the
// child sees it and it goes with the child. Needs root (CI runs as root).
bool MountSmallDisk(const std::string& folder, const char* options) {
    // A step runs only if every earlier one succeeded: a new mount namespace, / made recursively
    // private so later mounts do not spread back to the parent, then a tmpfs over folder.
    return ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options) == 0;
}

bool CanMount() {
    // The probe runs in a child, so any mount it makes disappears with that child.
    const testing::ChildOutcome probe = testing::RunInChild([] {
        testing::TempDirectory directory;
        return MountSmallDisk(directory.path(), "size=64k") ? std::string("yes") : std::string("no");
    });
    // "yes" only if all three mount steps succeeded.
    return probe.result == "yes";
}

class SafeSaveTest : public ::testing::Test {
protected:
    std::string Folder() const { return directory_.path(); }

    testing::TempDirectory directory_;
};

TEST_F(SafeSaveTest, AFullDiskFailsTheSaveAndKeepsTheEarlierWorkbook) {
    if (!CanMount()) GTEST_SKIP() << "mounting a tmpfs needs root";
    // From rows that fit easily to rows that fill the disk while they are
    // written: each failure point in between is crossed by some count.
    int failures = 0;
    // The row counts run from a size that fits easily to one that fills the 256k disk, so the
    // full-disk failure is reached at different points.
    for (const int rows : {20, 150, 300, 450, 600, 900, 1500, 3000}) {
        for (const char* name : {"out.xlsx", "out.csv"}) {
            SCOPED_TRACE(std::string(name) + " with " + std::to_string(rows) + " rows");
            // One folder per pair of row count and file name; mkdir would fail on a reused name.
            const std::string folder = Folder() + "/disk-" + std::to_string(rows) + "-" + name;
            ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
            // Everything runs in the child, because the disk is unmounted when the child ends; its
            // listing and file bytes must therefore be sent back as text.
            const testing::ChildOutcome child = testing::RunInChild([&] {
                if (!MountSmallDisk(folder, "size=256k")) return std::string("cannot mount");
                fixtures::WriteFileBytes(folder + "/" + name, kEarlier);
                std::string result = WriteAndSave(folder + "/" + name, rows);
                // The disk goes with the child: report what it holds now.
                result += "\n";
                for (const std::string& entry : FolderListing(folder)) result += entry + "\n";
                result += "\n" + FileBytes(folder + "/" + name);
                return result;
            });
            ASSERT_TRUE(child.exited) << "signal " << child.signal;
            EXPECT_EQ(child.standardError, "") << "a library printed to the terminal";
            // Layout of the result: the outcome line, one line per entry, a blank line, then the
            // bytes. For "ok\nout.xlsx\n\nX", resultEnd is 2, listingEnd is 11, the listing is
            // "out.xlsx\n" and the bytes are "X".
            const std::size_t resultEnd = child.result.find('\n');
            const std::size_t listingEnd = child.result.find("\n\n", resultEnd);
            ASSERT_NE(listingEnd, std::string::npos) << child.result;
            const Outcome outcome = Parse(child.result.substr(0, resultEnd));
            EXPECT_EQ(child.result.substr(resultEnd + 1, listingEnd - resultEnd), std::string(name) + "\n")
                << "the disk held other files";
            const std::string bytes = child.result.substr(listingEnd + 2);
            if (outcome.saved) {
                // On success the earlier bytes must have been replaced by the new workbook.
                EXPECT_NE(bytes, kEarlier);
            } else {
                ++failures;
                EXPECT_EQ(bytes, kEarlier) << "a failed save touched the earlier file";
                EXPECT_EQ(outcome.path, folder + "/" + name);
                // A full disk must be reported with this exact reason, not any other failure.
                EXPECT_EQ(outcome.reason, "磁盘空间不足");
            }
        }
    }
    // At least one row count must overflow the disk, or the failure path was never tested.
    EXPECT_GT(failures, 0) << "the disk never filled";
}

TEST_F(SafeSaveTest, AFullDiskNeverYieldsAWorkbookThatDoesNotReadBack) {
    if (!CanMount()) GTEST_SKIP() << "mounting a tmpfs needs root";
    // The saved workbook is read back by an independent reader while the
    // small disk still exists, in the child.
    for (const int rows : {100, 300, 500, 700}) {
        SCOPED_TRACE(std::to_string(rows) + " rows");
        const std::string folder = Folder() + "/disk-" + std::to_string(rows);
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        const testing::ChildOutcome child = testing::RunInChild([&] {
            if (!MountSmallDisk(folder, "size=256k")) return std::string("cannot mount");
            fixtures::WriteFileBytes(folder + "/out.xlsx", kEarlier);
            const Outcome outcome = Parse(WriteAndSave(folder + "/out.xlsx", rows));
            std::string report = outcome.saved ? "saved" : "failed";
            if (outcome.saved) {
                const testing::Workbook read = testing::ReadWorkbook(folder + "/out.xlsx");
                // Counts as "readable" only when the file opens with one sheet and rows+1 rows,
                // the title row included.
                report += read.readable && read.sheets.size() == 1 &&
                                  read.sheets[0].rows.size() == static_cast<std::size_t>(rows) + 1
                              ? " readable"
                              : " unreadable";
            } else {
                report += FileBytes(folder + "/out.xlsx") == kEarlier ? " kept" : " damaged";
                report += FolderListing(folder) == std::set<std::string>{"out.xlsx"} ? " clean" : " leftovers";
            }
            return report;
        });
        ASSERT_TRUE(child.exited);
        // Exactly two outcomes are accepted: a saved file that reads back, or a failure with the
        // earlier file unchanged and nothing left beside it.
        EXPECT_TRUE(child.result == "saved readable" || child.result == "failed kept clean") << child.result;
    }
}

TEST_F(SafeSaveTest, ADiskThatFillsAtAnySizeFailsCleanlyOrSavesEveryRow) {
    if (!CanMount()) GTEST_SKIP() << "mounting a tmpfs needs root";
    // One run of rows on disks of several sizes, so that the disk fills in
    // the rows, in the closing parts, or not at all; for the extractor's
    // kind (an earlier file replaced) and the window's (a fresh name).
    const int rows = 900;
    int failures = 0;
    int saves = 0;
    for (const char* size : {"64k", "96k", "128k", "160k", "192k", "256k", "320k", "512k", "1m"}) {
        for (const bool fresh : {false, true}) {
            SCOPED_TRACE(std::string(size) + (fresh ? " fresh name" : " replacing"));
            const std::string folder = Folder() + "/disk-" + size + (fresh ? "-fresh" : "");
            ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
            const testing::ChildOutcome child = testing::RunInChild([&] {
                if (!MountSmallDisk(folder, (std::string("size=") + size).c_str())) return std::string("cannot mount");
                // In the fresh-name case the folder starts empty, so the plain name run.xlsx is
                // the one expected.
                const std::string name = fresh ? "run.xlsx" : "out.xlsx";
                if (!fresh) fixtures::WriteFileBytes(folder + "/" + name, kEarlier);
                CreatedWorkbook created = fresh ? CreateWorkbookUnderFreshName(folder + "/run", FourteenColumns())
                                                : CreateRowWorkbook(folder + "/" + name, FourteenColumns());
                std::optional<WorkbookFailure> failure;
                // A failed creation fills failure, so the !failure conditions skip the row loop
                // and Commit and never use the null workbook.
                if (!created.workbook) failure = created.failure;
                for (int number = 1; number <= rows && !failure; ++number) {
                    const std::vector<Text> row = NoisyRow(number);
                    failure = created.workbook->AppendRow(row);
                }
                // Commit runs only once all rows were appended.
                if (!failure) failure = created.workbook->Commit();
                const std::set<std::string> listing = FolderListing(folder);
                if (failure) {
                    std::string report = "failed " + failure->reason.Filled();
                    // The failure must name the intended path; in the fresh case that is the plain
                    // name that was asked for.
                    report += failure->path == folder + "/" + name ? " named" : " misnamed " + failure->path;
                    if (fresh) {
                        // A failed fresh-name save must leave the folder empty, since there was no
                        // earlier file and the staged files must go.
                        report += listing.empty() ? " kept clean" : " leftovers";
                    } else {
                        report += FileBytes(folder + "/" + name) == kEarlier ? " kept" : " damaged";
                        report += listing == std::set<std::string>{name} ? " clean" : " leftovers";
                    }
                    return report;
                }
                // On success the folder must hold only the target file, and Path must report it.
                if (listing != std::set<std::string>{name} || created.workbook->Path() != folder + "/" + name) {
                    return std::string("saved with leftovers or under another name");
                }
                const testing::Workbook read = testing::ReadWorkbook(folder + "/" + name);
                if (!read.readable || read.sheets.size() != 1 ||
                    read.sheets[0].rows.size() != static_cast<std::size_t>(rows) + 1) {
                    return std::string("saved unreadable or short");
                }
                // Every cell is compared with the regenerated NoisyRow value, which catches a
                // truncated or mixed-up row.
                for (int number = 1; number <= rows; ++number) {
                    for (std::size_t column = 1; column <= 14; ++column) {
                        if (read.sheets[0].At(static_cast<std::size_t>(number) + 1, column) !=
                            TextToUtf8(NoisyRow(number)[column - 1])) {
                            return "saved with row " + std::to_string(number) + " wrong";
                        }
                    }
                }
                return std::string("saved every row");
            });
            // A second guard: CanMount passed, but the mount may still fail inside this child.
            if (child.result == "cannot mount") GTEST_SKIP() << "no private mount namespace here";
            ASSERT_TRUE(child.exited) << "signal " << child.signal;
            EXPECT_EQ(child.standardError, "");
            if (child.result == "saved every row") {
                ++saves;
            } else {
                ++failures;
                // Both cases must build the same string: the replacing case adds " kept" and then
                // " clean", the fresh case adds " kept clean".
                EXPECT_EQ(child.result, "failed 磁盘空间不足 named kept clean");
            }
        }
    }
    EXPECT_GT(failures, 0) << "the disk never filled";
    // At least one disk must fill and at least one must hold all the rows, so the sizes cover both
    // sides.
    EXPECT_GT(saves, 0) << "no disk was large enough";
}

TEST_F(SafeSaveTest, AFileSizeLimitFailsTheSaveWithoutRootAndPrintsNothing) {
    // RLIMIT_FSIZE makes every write past the limit fail with EFBIG (with
    // SIGXFSZ ignored): the row files, libxlsxwriter's part files and the
    // zip alike, at whichever point the limit is crossed.
    int failures = 0;
    int saves = 0;
    // Limits run from 2048 bytes to 4 << 20, which is 4194304 bytes.
    for (const rlim_t limit : {rlim_t{2048}, rlim_t{16384}, rlim_t{65536}, rlim_t{131072}, rlim_t{262144},
                               rlim_t{393216}, rlim_t{524288}, rlim_t{4 << 20}}) {
        for (const char* name : {"out.xlsx", "out.csv"}) {
            SCOPED_TRACE(std::string(name) + " limited to " + std::to_string(limit) + " bytes");
            const std::string folder = Folder() + "/limit-" + std::to_string(limit) + "-" + name;
            ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
            // The earlier file is written in the parent, outside the limit, and it is smaller than
            // the smallest limit anyway.
            fixtures::WriteFileBytes(folder + "/" + name, kEarlier);
            const int rows = 1200;
            const testing::ChildOutcome child = testing::RunInChild([&] {
                std::signal(SIGXFSZ, SIG_IGN);
                // Soft and hard limits are set equal, and only in the child.
                const rlimit size{limit, limit};
                // If setting the limit fails, Parse turns "cannot limit" into an ASCII reason,
                // which makes the IsAscii check below fail.
                if (::setrlimit(RLIMIT_FSIZE, &size) != 0) return std::string("cannot limit");
                return WriteAndSave(folder + "/" + name, rows);
            });
            ASSERT_TRUE(child.exited) << "signal " << child.signal;
            EXPECT_EQ(child.standardError, "") << "a library printed to the terminal";
            const Outcome outcome = Parse(child.result);
            // Only .xlsx is read back cell by cell; for .csv the checks are the listing and, after
            // a failure, the earlier bytes.
            if (std::string(name) == "out.xlsx") {
                ExpectSavedWholeOrNothingChanged(outcome, folder, name, rows);
            } else {
                EXPECT_EQ(FolderListing(folder), std::set<std::string>{name});
                if (!outcome.saved) {
                    EXPECT_EQ(FileBytes(folder + "/" + name), kEarlier);
                }
            }
            if (outcome.saved) {
                ++saves;
            } else {
                ++failures;
                EXPECT_FALSE(fixtures::IsAscii(outcome.reason)) << outcome.reason;
            }
        }
    }
    // The limits must include both ones that stop the save and ones that let it through.
    EXPECT_GT(failures, 0) << "the limit never struck";
    EXPECT_GT(saves, 0) << "no limit was generous enough";
}

TEST_F(SafeSaveTest, AFolderGoneBeforeTheSaveFailsItQuietly) {
    // libxlsxwriter prints "[ERROR] workbook_close(): Error creating ..."
    // when it cannot open the file it saves into; that line must not reach
    // the terminal, the reason must reach the caller.
    const std::string folder = Folder() + "/gone";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const testing::ChildOutcome child = testing::RunInChild([&] {
        CreatedWorkbook created = CreateRowWorkbook(folder + "/out.xlsx", FourteenColumns());
        if (!created.workbook) return std::string("not created");
        for (int number = 1; number <= 100; ++number) {
            const std::vector<Text> row = NoisyRow(number);
            if (created.workbook->AppendRow(row)) return std::string("append failed");
        }
        // The folder is moved after the rows are written but before Commit, so it disappears just
        // before the save.
        if (::rename(folder.c_str(), (Folder() + "/moved").c_str()) != 0) return std::string("cannot move");
        const auto failure = created.workbook->Commit();
        return failure ? failure->path + "\t" + failure->reason.Filled() : std::string("saved");
    });
    ASSERT_TRUE(child.exited);
    // The failure reports the original path under the folder's old name.
    EXPECT_EQ(child.result, folder + "/out.xlsx\t文件夹不存在");
    EXPECT_EQ(child.standardError, "");
}

TEST_F(SafeSaveTest, AMissingFolderFailsAtCreateNamingThePath) {
    // Both formats must fail at creation, before any row is written.
    for (const char* name : {"out.xlsx", "out.csv"}) {
        const std::string path = Folder() + "/missing/" + name;
        const CreatedWorkbook created = CreateRowWorkbook(path, FourteenColumns());
        EXPECT_EQ(created.workbook, nullptr);
        EXPECT_EQ(created.failure.path, path);
        EXPECT_EQ(created.failure.reason.Filled(), "文件夹不存在");
    }
}

TEST_F(SafeSaveTest, AFolderInPlaceOfTheFileFailsAtCreate) {
    const std::string path = Folder() + "/out.xlsx";
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
    // A folder already stands where the file should go.
    const CreatedWorkbook created = CreateRowWorkbook(path, FourteenColumns());
    EXPECT_EQ(created.workbook, nullptr);
    EXPECT_EQ(created.failure.path, path);
    EXPECT_EQ(created.failure.reason.Filled(), "同名的不是普通文件");
    // The folder is left as it was, and nothing else is created.
    EXPECT_EQ(FolderListing(Folder()), std::set<std::string>{"out.xlsx"});
}

TEST_F(SafeSaveTest, AFolderWithoutWritePermissionFailsAtCreate) {
    const std::string folder = Folder() + "/readonly";
    ASSERT_EQ(::mkdir(folder.c_str(), 0555), 0);
    // Root writes anywhere; the check runs as an ordinary user then.
    ASSERT_EQ(::chmod(Folder().c_str(), 0755), 0);
    for (const char* name : {"out.xlsx", "out.csv"}) {
        const std::string path = folder + "/" + name;
        const testing::ChildOutcome child = testing::RunInChild([&] {
            // The group is changed before the user, because once setuid has dropped root the
            // process can no longer change its group.
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return std::string("cannot drop root");
            const CreatedWorkbook created = CreateRowWorkbook(path, FourteenColumns());
            if (created.workbook) return std::string("created");
            return created.failure.path + "\t" + created.failure.reason.Filled();
        });
        EXPECT_EQ(child.result, path + "\t没有写入权限");
        // A refused creation must leave no file in the folder.
        EXPECT_TRUE(FolderListing(folder).empty());
    }
}

TEST_F(SafeSaveTest, AnEarlierFileMadeReadOnlyIsNotReplaced) {
    const std::string path = Folder() + "/out.xlsx";
    fixtures::WriteFileBytes(path, kEarlier);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    // The folder is open to everyone, so a new file could be made there and renamed over the old
    // one; the refusal must come from the earlier file being read-only.
    ASSERT_EQ(::chmod(Folder().c_str(), 0777), 0);
    const testing::ChildOutcome child = testing::RunInChild([&] {
        // As an ordinary user: root may write any file.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return std::string("cannot drop root");
        const CreatedWorkbook created = CreateRowWorkbook(path, FourteenColumns());
        return created.workbook ? std::string("created")
                                : created.failure.path + "\t" + created.failure.reason.Filled();
    });
    EXPECT_EQ(child.result, path + "\t没有写入权限");
    // The read-only earlier file keeps its bytes.
    EXPECT_EQ(FileBytes(path), kEarlier);
    EXPECT_EQ(FolderListing(Folder()), std::set<std::string>{"out.xlsx"});
}

TEST_F(SafeSaveTest, AReadOnlyFileSystemFailsAtCreate) {
    if (!CanMount()) GTEST_SKIP() << "mounting a tmpfs needs root";
    const std::string folder = Folder() + "/ro";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const testing::ChildOutcome child = testing::RunInChild([&] {
        // The small tmpfs is remounted read-only, so any attempt to create a file on it fails.
        if (!MountSmallDisk(folder, "size=64k") || ::mount("none", folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            return std::string("cannot mount");
        }
        const CreatedWorkbook created = CreateRowWorkbook(folder + "/out.xlsx", FourteenColumns());
        return created.workbook ? std::string("created") : created.failure.reason.Filled();
    });
    // A read-only file system must be reported with its own reason.
    EXPECT_EQ(child.result, "文件系统只读");
}

TEST_F(SafeSaveTest, ANameWithAnotherExtensionIsRefused) {
    const std::string path = Folder() + "/out.txt";
    const CreatedWorkbook created = CreateRowWorkbook(path, FourteenColumns());
    EXPECT_EQ(created.workbook, nullptr);
    EXPECT_EQ(created.failure.path, path);
    EXPECT_FALSE(fixtures::IsAscii(created.failure.reason.Filled()));
    // A refused extension leaves nothing in the folder.
    EXPECT_TRUE(FolderListing(Folder()).empty());
}

TEST_F(SafeSaveTest, ARunWithoutSystemTemporaryFolderStillSaves) {
    if (!CanMount()) GTEST_SKIP() << "a read-only /tmp needs root";
    // /tmp made read-only in the child's own mount namespace: any attempt
    // to keep data there fails the save. The destination is a fresh tmpfs
    // mounted on top, so it stays writable.
    const std::string folder = Folder() + "/destination";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const testing::ChildOutcome child = testing::RunInChild([&] {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("/tmp", "/tmp", nullptr, MS_BIND, nullptr) != 0 ||
            ::mount("none", "/tmp", nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0 ||
            ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=8m") != 0) {
            return std::string("cannot mount");
        }
        // Creating a new file in /tmp must fail with EROFS, which proves /tmp really is read-only
        // before the save is attempted.
        const int probe = ::open("/tmp/quillmere-probe", O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (probe >= 0 || errno != EROFS) return std::string("/tmp is still writable");
        std::string result;
        // Both formats save 2000 rows into an 8m tmpfs, so disk space cannot be what makes them
        // fail.
        for (const char* name : {"out.xlsx", "out.csv"}) result += WriteAndSave(folder + "/" + name, 2000) + ";";
        return result;
    });
    if (child.result == "cannot mount") GTEST_SKIP() << "no private mount namespace here";
    // Both saves must succeed even though /tmp cannot be written.
    EXPECT_EQ(child.result, "ok;ok;");
    EXPECT_EQ(child.standardError, "");
}

}  // namespace
}  // namespace quillmere::sheet
