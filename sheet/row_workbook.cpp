/*
 * Helpers the workbooks share: the answer a call gets once a workbook is closed or has failed, the
 * paths of files saved beside a workbook, which of those this run leaves unwritten, and a probe
 * that stages and discards a file under each path so a save that would fail is found early.
 */
#include "sheet/row_workbook.h"

#include <algorithm>

#include "sheet/companion_files.h"
#include "sheet/failure_reason.h"
#include "sheet/staged_file.h"

namespace quillmere::sheet {

std::optional<WorkbookFailure> ClosedOrFailed(const std::string& path, const std::optional<WorkbookFailure>& failure,
                                              bool finished) {
    // A stored failure takes precedence over finished, so a workbook that failed keeps answering
    // with that failure after it closes.
    if (failure) return failure;
    if (finished) return WorkbookFailure{path, Message(MessagePattern("工作簿已经关闭"))};
    return std::nullopt;
}

std::vector<std::string> BesidePaths(const std::string& workbookPath, const BesideFiles& files, bool sheetsAreFiles) {
    std::vector<std::string> paths;
    const auto add = [&paths](std::string path) {
        // The linear search keeps first-seen order and drops duplicates, so a path two entries
        // both yield appears once.
        if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(std::move(path));
    };
    if (sheetsAreFiles) {
        for (const std::string& sheet : files.sheets) add(CompanionPath(workbookPath, "-" + sheet + ".csv"));
    }
    for (const std::string& extension : files.extensions) add(CompanionPath(workbookPath, extension));
    return paths;
}

std::vector<std::string> StalePaths(const std::vector<std::string>& besidePaths,
                                    const std::vector<std::string>& written) {
    std::vector<std::string> stale;
    for (const std::string& path : besidePaths) {
        // Paths are compared as exact strings, so the same file spelled two ways counts as stale.
        if (std::find(written.begin(), written.end(), path) == written.end()) stale.push_back(path);
    }
    return stale;
}

std::optional<WorkbookFailure> CheckBesidePaths(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        // Staged and removed again: the very steps of the save, so the same answer.
        int error = 0;
        StagedFile probe = StagedFile::Create(path, error);
        if (!probe.IsOpen()) return WorkbookFailure{path, FailureReason(error)};
        // Only the first path that cannot be staged is reported; each probe that succeeds is
        // discarded at once, leaving no staged file behind.
        probe.Discard();
    }
    return std::nullopt;
}

}  // namespace quillmere::sheet
