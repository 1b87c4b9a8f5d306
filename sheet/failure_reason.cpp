#include "sheet/failure_reason.h"

#include <cerrno>
#include <cstring>

namespace quillmere::sheet {

Message FailureReason(int error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT: return Message(MessagePattern("磁盘空间不足"));
        case EFBIG:  // past the largest file this file system or process may write
            return Message(MessagePattern("文件过大"));
        case EACCES:
        case EPERM: return Message(MessagePattern("没有写入权限"));
        case EROFS: return Message(MessagePattern("文件系统只读"));
        case ENOENT:
        case ENOTDIR: return Message(MessagePattern("文件夹不存在"));
        case EISDIR: return Message(MessagePattern("同名的不是普通文件"));
        case ENAMETOOLONG: return Message(MessagePattern("文件名过长"));
        case EILSEQ:  // a name this file system cannot store (exFAT, for one)
            return Message(MessagePattern("文件系统不接受文件名中的字符"));
        case kDanglingLink: return Message(MessagePattern("链接指向的文件不存在"));
        default:
            break;
    }
    char buffer[256] = {};
    // The GNU strerror_r returns the text, which need not be in buffer. It
    // is in the locale's language already: the pattern is no text to translate.
    return Message("%s", {::strerror_r(error, buffer, sizeof buffer)});
}

}  // namespace quillmere::sheet
