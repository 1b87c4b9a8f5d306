#pragma once
// The workbook and the files saved beside it made visible as one group:
// either every name holds the new file, or every name holds what it held
// before.
//
// The files are staged and synced already (StagedFile). The commit then
//   1. settles each staged file (syncs and closes it, checks its folder);
//   2. takes an flock on the workbook's folder, so two runs saving to the
//      same name commit one after the other (the lock goes with the
//      folder's descriptor; no lock file is left beside the workbook);
//   3. keeps every earlier file of a name the group takes or removes as a
//      hidden hard link (on a file system without hard links it is renamed
//      aside instead, at step 4);
//   4. renames the workbook onto its name, then, with SIGINT, SIGTERM and
//      SIGHUP held back on this thread, each other staged file onto its
//      name, removes the stale names, and syncs the folders;
//   5. removes the kept links on success; on any failure renames them back
//      onto their names (a name that held nothing is emptied again) and
//      removes the staged files.
// A signal arriving before the workbook's rename ends the run as before
// (the kept links are registered temporary files, and a handler that looks
// at the workbook's name finds it unchanged); one arriving after it waits
// for the group, and the handler then finds the workbook saved, or put
// back after a failure.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sheet/row_workbook.h"
#include "sheet/staged_file.h"

namespace quillmere::sheet {

struct GroupMember {
    StagedFile* file;
    std::string path;  // named in a failure
};

// Commits members (the workbook first: its folder is the one locked) and
// removes stalePaths (earlier files that this run does not write; only
// regular files are removed, anything else is left alone) as one group.
// Every member is committed or discarded when this returns.
std::optional<WorkbookFailure> CommitGroup(std::span<const GroupMember> members,
                                           std::span<const std::string> stalePaths);

}  // namespace quillmere::sheet
