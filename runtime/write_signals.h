#pragma once
// SIGPIPE and SIGXFSZ ignored for the whole process: a write to a closed
// pipe (`--verbose ... | head -1`) or past the file-size limit (`ulimit -f`)
// then fails with EPIPE or EFBIG like any other failed write, and the run
// ends through its ordinary failure path, which removes its staged files
// and leaves the earlier workbook as it was. Left at their default, these
// signals would end the process mid-save with the staged file behind.

namespace quillmere {

// 0, or the errno of the sigaction that failed.
int IgnoreWriteSignals();

}  // namespace quillmere
