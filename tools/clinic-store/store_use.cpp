#include "tools/clinic-store/store_use.h"

#include "platform/store/file_probe.h"
#include "tools/clinic-store/store_files.h"

namespace storefiles {

bool storeInUse(const std::string& storeFile) {
    if (!exists(storeFile) || !hasJournalFiles(storeFile)) return false;
    if (store::lockedByAnother(storeFile, true)) return true;
    // An exclusive connection keeps its index in memory and leaves the
    // shared-memory file; an ordinary one, the last to close, removes it.
    if (hasJournalFiles(storeFile) && store::lockedByAnother(storeFile, false)) return true;
    // Files there again mean a program started in between.
    return hasJournalFiles(storeFile);
}

}  // namespace storefiles
