// The workbook and the files saved beside it become visible as one group:
// a failure at any sync or rename of the save leaves every name as it was
// (byte for byte, no hidden file), a success leaves the whole new set, a
// companion this run does not write goes with the save and only with it,
// two runs on one -o leave one run's set, and a name the group would take
// that the file system cannot take is refused before the run.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../support/extractor_command.h"
#include "../support/temp_tree.h"

namespace quillmere::cli {
namespace {

using quillmere::testing::RunExtractor;
using quillmere::testing::ShellQuoted;
using quillmere::testing::TempTree;

std::string ReadBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Every entry of folder, hidden ones included, with its bytes.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        entries[entry.path().filename().string()] = ReadBytes(entry.path().string());
    }
    return entries;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string Sha256Of(const std::string& path) {
    const testing::CommandOutput digest = testing::RunCommand("sha256sum " + ShellQuoted(path));
    return digest.output.substr(0, 64);
}

// The names a run with --digests saves, by the workbook's extension.
std::vector<std::string> FullSet(const std::string& extension) {
    if (extension == ".xlsx") return {"out.sha256", "out.xlsx"};
    return {"out-文件摘要.csv", "out-检验汇总.csv", "out-检验结果.csv", "out.csv", "out.sha256"};
}

std::vector<std::string> Names(const std::map<std::string, std::string>& snapshot) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : snapshot) names.push_back(name);
    return names;
}

// Runs the extractor with the step shim; log, when not empty, gets its steps.
testing::CommandRun RunWithSteps(const std::vector<std::string>& arguments, const std::string& log, int failStep,
                                 bool noHardLinks) {
    std::string environment =
        std::string("LD_PRELOAD=") + QUILLMERE_SAVE_STEPS_SHIM + " ASAN_OPTIONS=verify_asan_link_order=0";
    if (noHardLinks) environment += " QUILLMERE_NO_HARD_LINKS=1";
    if (!log.empty()) environment += " QUILLMERE_STEP_LOG=" + ShellQuoted(log);
    if (failStep > 0) environment += " QUILLMERE_FAIL_STEP=" + std::to_string(failStep);
    return RunExtractor(arguments, environment);
}

// The steps a run with these arguments takes, run into a copy of the out folder.
std::vector<std::string> StepsOf(const TempTree& tree, const std::string& extension,
                                 const std::vector<std::string>& options, const std::string& scan, bool noHardLinks) {
    std::filesystem::remove_all(tree.Path("count"));
    std::filesystem::copy(tree.Path("out"), tree.Path("count"));
    std::vector<std::string> arguments = options;
    arguments.insert(arguments.end(), {"-o", tree.Path("count/out" + extension), tree.Path(scan)});
    const testing::CommandRun counted = RunWithSteps(arguments, tree.Path("steps.log"), 0, noHardLinks);
    EXPECT_EQ(counted.exitCode, 0) << counted.output;
    std::vector<std::string> steps = Lines(ReadBytes(tree.Path("steps.log")));
    std::filesystem::remove(tree.Path("steps.log"));
    return steps;
}

struct GroupCase {
    const char* name;
    const char* extension;
    std::vector<std::string> earlierOptions;  // of the run that left the earlier set
    std::vector<std::string> options;         // of the run that fails at each step, then saves
    bool noHardLinks = false;                 // the earlier files are renamed aside instead of linked
};

class GroupCommit : public ::testing::TestWithParam<GroupCase> {};

// The earlier set is left by a run over two files; the new run sees three.
TEST_P(GroupCommit, AFailureAtAnySyncOrRenameLeavesTheEarlierSetAndASuccessTheWholeNewOne) {
    const GroupCase& c = GetParam();
    TempTree tree;
    tree.File("scan/a.txt", "first page");
    tree.File("scan/b.txt", "second page");
    tree.Directory("out");
    const std::string output = tree.Path(std::string("out/out") + c.extension);
    std::vector<std::string> earlier = c.earlierOptions;
    earlier.insert(earlier.end(), {"-o", output, tree.Path("scan")});
    ASSERT_EQ(RunExtractor(earlier).exitCode, 0);
    const std::map<std::string, std::string> before = Snapshot(tree.Path("out"));
    ASSERT_EQ(Names(before), FullSet(c.extension));
    tree.File("scan/c.txt", "third page");

    const std::vector<std::string> steps = StepsOf(tree, c.extension, c.options, "scan", c.noHardLinks);
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"-o", output, tree.Path("scan")});
    // Every file the run saves is synced and renamed onto its name among the steps.
    const std::map<std::string, std::string> newSet = [&] {
        std::map<std::string, std::string> names;
        for (const std::string& step : steps) {
            if (step.rfind("rename ", 0) == 0 && step[7] != '.') names[step.substr(7)] = "";
        }
        return names;
    }();
    const bool digests = std::find(c.options.begin(), c.options.end(), "--digests") != c.options.end();
    EXPECT_EQ(Names(newSet),
              digests ? FullSet(c.extension) : std::vector<std::string>{std::string("out") + c.extension});
    EXPECT_GE(steps.size(), 2 * newSet.size() + 1);

    for (std::size_t step = 1; step <= steps.size(); ++step) {
        SCOPED_TRACE("step " + std::to_string(step) + ": " + steps[step - 1]);
        const testing::CommandRun failed = RunWithSteps(arguments, "", static_cast<int>(step), c.noHardLinks);
        EXPECT_EQ(failed.exitCode, 1) << failed.output;
        EXPECT_EQ(Snapshot(tree.Path("out")), before);
    }

    const testing::CommandRun saved = RunWithSteps(arguments, "", 0, c.noHardLinks);
    EXPECT_EQ(saved.exitCode, 0) << saved.output;
    const std::map<std::string, std::string> after = Snapshot(tree.Path("out"));
    EXPECT_EQ(Names(after), Names(newSet));
    if (std::string(c.extension) == ".csv") {
        EXPECT_EQ(Lines(after.at("out.csv")).size(), 4u);  // the header and three rows
    }
    if (digests) {
        const std::vector<std::string> manifest = Lines(after.at("out.sha256"));
        ASSERT_EQ(manifest.size(), 3u);
        EXPECT_EQ(manifest[2], Sha256Of(tree.Path("scan/c.txt")) + "  c.txt");
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, GroupCommit,
    ::testing::Values(GroupCase{"CsvWithReports", ".csv", {"--digests"}, {"--digests"}},
                      GroupCase{"XlsxWithManifest", ".xlsx", {"--digests"}, {"--digests"}},
                      // The run without digests also removes what the earlier one saved beside it.
                      GroupCase{"CsvReportsLeftByAnEarlierRun", ".csv", {"--digests"}, {}},
                      GroupCase{"XlsxManifestLeftByAnEarlierRun", ".xlsx", {"--digests"}, {}},
                      // FAT and exFAT: the earlier files are renamed aside, and back on failure.
                      GroupCase{"CsvWithReportsWithoutHardLinks", ".csv", {"--digests"}, {"--digests"}, true},
                      GroupCase{"XlsxManifestLeftWithoutHardLinks", ".xlsx", {"--digests"}, {}, true}),
    [](const ::testing::TestParamInfo<GroupCase>& info) { return std::string(info.param.name); });

// SIGTERM while the save stalls at one rename of its group, over an earlier
// full set: before the workbook's own rename it ends the run with nothing
// saved and the earlier set as it was; after it the signal waits for the
// group, and the run reports the whole new set saved.
TEST(GroupCommitSignals, ASignalAfterTheWorkbooksRenameWaitsForTheWholeGroup) {
    struct SignalCase {
        const char* stallAt;  // the rename onto this name stalls
        bool saved;
    };
    for (const SignalCase& c :
         {SignalCase{"out.csv", false}, SignalCase{"out.sha256", true}, SignalCase{"out-检验汇总.csv", true}}) {
        SCOPED_TRACE(c.stallAt);
        TempTree tree;
        tree.File("scan/a.txt", "first page");
        tree.Directory("out");
        const std::string output = tree.Path("out/out.csv");
        ASSERT_EQ(RunExtractor({"--digests", "-o", output, tree.Path("scan")}).exitCode, 0);
        const std::map<std::string, std::string> before = Snapshot(tree.Path("out"));
        tree.File("scan/b.txt", "second page");

        const std::string marker = tree.Path("stalled");
        const std::string command =
            // A stopped extractor exits with its workers not joined, by design: no thread-leak report.
            std::string("LD_PRELOAD=") + QUILLMERE_STALL_SHIM + " ASAN_OPTIONS=verify_asan_link_order=0" +
            " TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:report_thread_leaks=0" +
            " QUILLMERE_STALL_RENAME_TO=" + ShellQuoted(c.stallAt) +
            " QUILLMERE_STALL_MARKER=" + ShellQuoted(marker) +
            " " QUILLMERE_BINARY_DIR "/cli/quillmere-extract --digests -o " + ShellQuoted(output) + " " +
            ShellQuoted(tree.Path("scan")) + " 2>" + ShellQuoted(tree.Path("stderr")) +
            " & pid=$!; i=0; while [ ! -e " + ShellQuoted(marker) +
            " ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i+1)); done; kill -TERM $pid; wait $pid; echo $?";
        const testing::CommandOutput run = testing::RunCommand(command);
        const std::string errors = ReadBytes(tree.Path("stderr"));
        ASSERT_TRUE(std::filesystem::exists(marker)) << errors;
        const std::map<std::string, std::string> after = Snapshot(tree.Path("out"));
        if (c.saved) {
            EXPECT_EQ(run.output, "0\n") << errors;
            EXPECT_NE(errors.find("收到SIGTERM时工作簿已经保存，保存的工作簿完整有效。"), std::string::npos) << errors;
            EXPECT_EQ(Names(after), FullSet(".csv"));
            EXPECT_EQ(Lines(after.at("out.csv")).size(), 3u);
            EXPECT_EQ(Lines(after.at("out.sha256")).size(), 2u);
            EXPECT_EQ(Lines(after.at("out-文件摘要.csv")).size(), 3u);
        } else {
            EXPECT_EQ(run.output, std::to_string(128 + SIGTERM) + "\n") << errors;
            EXPECT_EQ(errors, "quillmere-extract: 已中断（SIGTERM）：已写入2行，工作簿未保存。\n");
            EXPECT_EQ(after, before);
        }
    }
}

// Of a CSV set in folder: the files the rows name, and whether the manifest
// and the digest sheet agree with each other and with those files.
struct CsvSet {
    std::vector<std::string> rowNames;
    bool hasReports = false;
    bool digestsAgree = false;
};

CsvSet ReadCsvSet(const std::string& folder) {
    CsvSet set;
    const std::map<std::string, std::string> files = Snapshot(folder);
    for (const std::string& line : Lines(files.count("out.csv") ? files.at("out.csv") : "")) {
        for (const char* name : {"x1.txt", "x2.txt", "y1.txt", "y2.txt", "y3.txt"}) {
            if (line.find(name) != std::string::npos) set.rowNames.push_back(name);
        }
    }
    set.hasReports = files.count("out.sha256") || files.count("out-文件摘要.csv") || files.count("out-检验结果.csv") ||
                     files.count("out-检验汇总.csv");
    if (files.count("out.sha256") && files.count("out-文件摘要.csv")) {
        std::map<std::string, std::string> sheet;  // relative path → SHA-256
        const std::vector<std::string> rows = Lines(files.at("out-文件摘要.csv"));
        for (std::size_t row = 1; row < rows.size(); ++row) {
            std::vector<std::string> cells;
            std::istringstream in(rows[row]);
            for (std::string cell; std::getline(in, cell, ',');) cells.push_back(cell);
            if (cells.size() == 6) sheet[cells[2]] = cells[5];
        }
        const std::vector<std::string> manifest = Lines(files.at("out.sha256"));
        set.digestsAgree = manifest.size() == set.rowNames.size() && sheet.size() == manifest.size();
        for (const std::string& line : manifest) {
            const std::string name = line.size() > 66 ? line.substr(66) : "";
            set.digestsAgree = set.digestsAgree && sheet.count(name) && sheet.at(name) == line.substr(0, 64) &&
                               std::find(set.rowNames.begin(), set.rowNames.end(), name) != set.rowNames.end();
        }
    }
    return set;
}

// Two runs at once on the same -o, over different folders, the one with
// digests, the other with or without: both save, one after the other, and
// the names hold the set of one of them.
TEST(GroupCommitConcurrency, TwoRunsOnOneOutputLeaveOneRunsSet) {
    TempTree tree;
    tree.File("x/x1.txt", "x one");
    tree.File("x/x2.txt", "x two");
    tree.File("y/y1.txt", "y one");
    tree.File("y/y2.txt", "y two");
    tree.File("y/y3.txt", "y three");
    tree.Directory("out");
    const std::string extractor = QUILLMERE_BINARY_DIR "/cli/quillmere-extract";
    const std::string output = ShellQuoted(tree.Path("out/out.csv"));
    for (int attempt = 0; attempt < 30; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        const bool bothDigests = attempt % 2 == 0;
        const std::string first = extractor + " --digests -o " + output + " " + ShellQuoted(tree.Path("x"));
        const std::string second =
            extractor + (bothDigests ? " --digests" : "") + " -o " + output + " " + ShellQuoted(tree.Path("y"));
        const testing::CommandOutput both =
            testing::RunCommand("(" + first + " >/dev/null 2>&1; echo $? >" + ShellQuoted(tree.Path("first")) + ") & " +
                                second + " >/dev/null 2>&1; echo $? >" + ShellQuoted(tree.Path("second")) + "; wait");
        ASSERT_TRUE(both.succeeded);
        EXPECT_EQ(ReadBytes(tree.Path("first")), "0\n");
        EXPECT_EQ(ReadBytes(tree.Path("second")), "0\n");

        const CsvSet set = ReadCsvSet(tree.Path("out"));
        const bool fromX = set.rowNames == std::vector<std::string>{"x1.txt", "x2.txt"};
        const bool fromY = set.rowNames == std::vector<std::string>{"y1.txt", "y2.txt", "y3.txt"};
        ASSERT_TRUE(fromX || fromY) << set.rowNames.size();
        if (fromX || bothDigests) {
            EXPECT_TRUE(set.digestsAgree);
        } else {
            EXPECT_FALSE(set.hasReports);
        }
        for (const std::string& name : Names(Snapshot(tree.Path("out")))) EXPECT_NE(name.front(), '.') << name;
    }
}

// A companion's name the file system cannot take fails the run before it
// reads a file, with the reason the save would have given at its end.
TEST(GroupCommitNames, ACompanionNameTooLongIsRefusedBeforeTheRun) {
    struct NameCase {
        std::string workbook;   // fits a file name
        std::string companion;  // does not
    };
    const std::string stem(249, 'a');
    const std::vector<NameCase> cases = {
        {stem + ".xlsx", stem + ".sha256"},
        {stem + ".csv", stem + "-检验结果.csv"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.workbook);
        TempTree tree;
        tree.File("scan/a.txt", "a page");
        tree.Directory("out");
        const testing::CommandRun run =
            RunExtractor({"--digests", "-o", tree.Path("out/" + c.workbook), tree.Path("scan")});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.output,
                  "quillmere-extract: 无法创建工作簿：" + tree.Path("out/" + c.companion) + "（文件名过长）\n");
        EXPECT_TRUE(Snapshot(tree.Path("out")).empty());
    }
}

}  // namespace
}  // namespace quillmere::cli
