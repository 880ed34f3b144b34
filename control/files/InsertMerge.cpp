#include "files/InsertMerge.h"

#include "files/FileReplacement.h"

namespace kora486 {

bool MergeInsert(const std::string& path, const PendingInsert& insert) {
    if (insert.bytes <= 0) {
        return true;
    }
    if (insert.at < 0 || insert.at > insert.end) {
        return false;
    }
    const CopiedRange merged[] = {
        {path, 0, insert.at},
        {insert.path, insert.from, insert.bytes},
        {path, insert.at, insert.end - insert.at},
    };
    return ReplaceFileByCopy(path, merged);
}

}  // namespace kora486
