// The game folder's files in the browser: IndexedDB, shared by every tab of
// the page, behind the program's in-memory file system.
#pragma once

namespace brixfall::console {

// From now on a flush (fsync) of a file or folder writes the game folder to
// the browser's storage and waits until it is stored; a write the storage
// refuses fails the flush as a disk error does.
void useBrowserStorage();

}  // namespace brixfall::console
