#include "sheet/group_commit.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "runtime/file_descriptor.h"
#include "runtime/path_parts.h"
#include "runtime/termination_signals.h"
#include "sheet/failure_reason.h"
#include "sheet/random_name.h"
#include "sheet/temporary_file_registry.h"

namespace quillmere::sheet {

namespace {

// File systems without hard links (FAT, exFAT) refuse link() this way.
bool MeansNoHardLinks(int error) { return error == EPERM || error == EOPNOTSUPP || error == EMLINK || error == ENOSYS; }

// A folder sync some file systems refuse outright, or a folder held by its
// path only (written but not listed): the names are in place.
bool MeansSyncUnsupported(int error) {
    return error == EINVAL || error == EOPNOTSUPP || error == EROFS || error == EBADF;
}

// One name the group changes: a staged file's (file set) or a stale one.
struct GroupName {
    StagedFile* file = nullptr;
    std::string path;
    int folder = -1;
    FileDescriptor ownFolder;  // a stale name's folder, opened here
    std::string name;
    std::string kept;         // the earlier file's hidden name, or empty
    bool keptAside = false;   // no hard links: the earlier file is to be renamed onto kept
    bool movedAside = false;  // and was
    bool done = false;        // renamed onto, or removed
    FileDescriptor keptLock;  // wards other runs' clean-up off the kept link
    TemporaryFileRegistration keptRegistration;
};

int RenameError() { return errno == EINVAL ? EILSEQ : errno; }

// Keeps what stands under entry's name; 0 or the errno.
int KeepEarlierFile(GroupName& entry) {
    struct stat existing {};
    if (::fstatat(entry.folder, entry.name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0) {
        // A name too long to exist holds nothing either.
        return errno == ENOENT || errno == ENAMETOOLONG ? 0 : errno;
    }
    // A stale name that is not a regular file was never this program's; a
    // folder (or the like) where a file is to go is not replaced.
    if (entry.file == nullptr && !S_ISREG(existing.st_mode)) return 0;
    if (!S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode)) return EISDIR;
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string kept = StagedFileName(entry.name, RandomNamePart());
        entry.keptRegistration = TemporaryFileRegistration(entry.folder, kept);
        if (::linkat(entry.folder, entry.name.c_str(), entry.folder, kept.c_str(), 0) == 0) {
            entry.kept = std::move(kept);
            entry.keptLock = FileDescriptor::OpenAt(entry.folder, entry.kept.c_str(),
                                                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (entry.keptLock.valid()) static_cast<void>(::flock(entry.keptLock.get(), LOCK_EX | LOCK_NB));
            return 0;
        }
        if (errno == EEXIST) continue;
        entry.keptRegistration.Release();
        if (!MeansNoHardLinks(errno)) return errno;
        // Renamed aside once signals wait; a signal must never remove the
        // only copy, so this name is not registered.
        entry.kept = std::move(kept);
        entry.keptAside = true;
        return 0;
    }
    entry.keptRegistration.Release();
    return EEXIST;
}

// Step 4 for one name; 0 or the errno.
int Apply(GroupName& entry) {
    const int folder = entry.folder;
    if (entry.keptAside) {
        if (::renameat(folder, entry.name.c_str(), folder, entry.kept.c_str()) != 0) return RenameError();
        entry.movedAside = true;
    }
    if (entry.file != nullptr) {
        if (::renameat(folder, entry.file->HiddenName().c_str(), folder, entry.name.c_str()) != 0) {
            return RenameError();
        }
    } else if (!entry.kept.empty() && !entry.keptAside) {
        if (::unlinkat(folder, entry.name.c_str(), 0) != 0) return errno;
    }
    entry.done = true;
    return 0;
}

// Puts entry's name back to what it held before the group.
void PutBack(GroupName& entry) {
    const int folder = entry.folder;
    const bool keptExists = !entry.kept.empty() && (!entry.keptAside || entry.movedAside);
    if (entry.done || entry.movedAside) {
        if (keptExists) {
            if (::renameat(folder, entry.kept.c_str(), folder, entry.name.c_str()) == 0) entry.kept.clear();
        } else if (entry.file != nullptr) {
            ::unlinkat(folder, entry.name.c_str(), 0);
        }
    }
}

// Syncs each folder the group touched once; 0 or the first errno that is
// not a refusal.
int SyncFolders(std::span<GroupName> entries) {
    std::vector<std::pair<dev_t, ino_t>> synced;
    int failure = 0;
    for (const GroupName& entry : entries) {
        struct stat folder {};
        if (::fstat(entry.folder, &folder) != 0) continue;
        const std::pair<dev_t, ino_t> identity{folder.st_dev, folder.st_ino};
        bool seen = false;
        for (const auto& earlier : synced) seen = seen || earlier == identity;
        if (seen) continue;
        synced.push_back(identity);
        if (::fsync(entry.folder) != 0 && !MeansSyncUnsupported(errno) && failure == 0) failure = errno;
    }
    return failure;
}

// Removes the kept files: all of them once the group is committed; after a
// failure only the links, never an earlier file renamed aside that could
// not be put back (then it is the only copy left).
void RemoveKeptFiles(std::span<GroupName> entries, bool committed) {
    for (GroupName& entry : entries) {
        const bool onlyCopy = entry.keptAside && entry.movedAside;
        if (!entry.kept.empty() && (committed || !onlyCopy) && (!entry.keptAside || entry.movedAside)) {
            ::unlinkat(entry.folder, entry.kept.c_str(), 0);
        }
        entry.kept.clear();
        entry.keptRegistration.Release();
        entry.keptLock.Close();
    }
}

}  // namespace

std::optional<WorkbookFailure> CommitGroup(std::span<const GroupMember> members,
                                           std::span<const std::string> stalePaths) {
    const auto discardAll = [&members] {
        for (const GroupMember& member : members) member.file->Discard();
    };
    if (members.empty()) return std::nullopt;
    for (const GroupMember& member : members) {
        if (const int error = member.file->Settle(); error != 0) {
            discardAll();
            return WorkbookFailure{member.path, FailureReason(error)};
        }
    }

    std::vector<GroupName> entries(members.size() + stalePaths.size());
    for (std::size_t index = 0; index < members.size(); ++index) {
        GroupName& entry = entries[index];
        entry.file = members[index].file;
        entry.path = members[index].path;
        entry.folder = entry.file->FolderDescriptor();
        entry.name = entry.file->TargetName();
    }
    for (std::size_t index = 0; index < stalePaths.size(); ++index) {
        GroupName& entry = entries[members.size() + index];
        entry.path = stalePaths[index];
        entry.name = std::string(FileNameOf(entry.path));
        entry.ownFolder =
            FileDescriptor::OpenAt(AT_FDCWD, FolderOf(entry.path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        entry.folder = entry.ownFolder.get();
    }

    // The lock is its own open of the workbook's folder: released when it
    // closes, whatever happens. A folder that cannot be opened so, or a
    // file system without locks, commits unlocked.
    const FileDescriptor lock =
        FileDescriptor::OpenAt(members.front().file->FolderDescriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock.valid()) {
        while (::flock(lock.get(), LOCK_EX) != 0 && errno == EINTR) {}
    }

    std::optional<WorkbookFailure> failure;
    for (GroupName& entry : entries) {
        if (entry.folder < 0) continue;  // a stale name in a folder that cannot be opened holds nothing to remove
        if (const int error = KeepEarlierFile(entry); error != 0) {
            failure = WorkbookFailure{entry.path, FailureReason(error)};
            break;
        }
    }
    if (failure) {
        RemoveKeptFiles(entries, false);
        discardAll();
        return failure;
    }

    {
        // Up to the workbook's rename a signal ends the run as it would have
        // anyway: nothing stands under any name yet, and the staged files
        // and kept links are registered for its handler to remove. From
        // there on the signals wait for the group. An earlier workbook
        // renamed aside (no hard links) must never be left so: then they
        // wait from before that rename.
        std::optional<TerminationSignalsBlocked> blocked;
        for (GroupName& entry : entries) {
            if (entry.folder < 0) continue;
            if (entry.keptAside && !blocked) blocked.emplace();
            const int error = Apply(entry);
            if (!blocked) blocked.emplace();
            if (error != 0) {
                failure = WorkbookFailure{entry.path, FailureReason(error)};
                break;
            }
        }
        if (!failure) {
            if (const int error = SyncFolders(entries); error != 0) {
                failure = WorkbookFailure{members.front().path, FailureReason(error)};
            }
        }
        if (failure) {
            for (std::size_t index = entries.size(); index-- > 0;) {
                if (entries[index].folder >= 0) PutBack(entries[index]);
            }
            RemoveKeptFiles(entries, false);
            discardAll();
            static_cast<void>(SyncFolders(entries));
            return failure;
        }
        RemoveKeptFiles(entries, true);
        for (const GroupMember& member : members) member.file->MarkCommitted();
    }
    return std::nullopt;
}

}  // namespace quillmere::sheet
