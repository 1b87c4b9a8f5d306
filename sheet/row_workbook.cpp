#include "sheet/row_workbook.h"

namespace quillmere::sheet {

std::optional<WorkbookFailure> ClosedOrFailed(const std::string& path, const std::optional<WorkbookFailure>& failure,
                                              bool finished) {
    if (failure) return failure;
    if (finished) return WorkbookFailure{path, Message(MessagePattern("工作簿已经关闭"))};
    return std::nullopt;
}

}  // namespace quillmere::sheet
