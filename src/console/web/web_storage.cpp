// The browser's storage under the program's files. Two calls of the C
// library do what a disk and its kernel do on a PC:
//   fsync  the game folder goes to IndexedDB; it returns once stored, or
//          fails with EIO when the storage refused it;
//   flock  an exclusive lock on the folder is the page's lock of the game
//          folder (Web Locks API), held by one tab at a time. Taking it
//          first brings in the files other tabs stored since, so that a
//          save under it reads them again. Closing the folder, or LOCK_UN,
//          lets the next tab in.
// The page's side is web/storage.js.
#include "console/web/web_storage.h"

#include <emscripten.h>
#include <sys/file.h>

#include <cerrno>

#include "console/files.h"
#include "console/web/page_thread.h"

// Each runs on the page's main thread, which keeps the file system; the
// program waits for its answer.
#ifdef __EMSCRIPTEN_PTHREADS__

namespace {

using brixfall::console::PageAnswer;

int pageStoreFolder() {
    PageAnswer answer;
    MAIN_THREAD_ASYNC_EM_ASM(
        { brixfallStorage.store().then(function(code) { brixfallPage.answer($0, code); }); }, answer.slot());
    return answer.wait();
}

int pageLockFolder(int fd) {
    PageAnswer answer;
    MAIN_THREAD_ASYNC_EM_ASM(
        { brixfallStorage.lock($1).then(function(code) { brixfallPage.answer($0, code); }); }, answer.slot(),
        fd);
    return answer.wait();
}

void pageUnlockFolder(int fd) {
    MAIN_THREAD_EM_ASM({ brixfallStorage.unlock($0); }, fd);
}

}  // namespace

#else

// 0 when stored (or when the page keeps no storage), else a failure.
EM_ASYNC_JS(int, pageStoreFolder, (), { return await brixfallStorage.store(); });

// 0 when the lock is held and the other tabs' files are in; 1 when another
// tab kept it past the page's patience (its files are brought in all the same).
EM_ASYNC_JS(int, pageLockFolder, (int fd), { return await brixfallStorage.lock(fd); });

EM_JS(void, pageUnlockFolder, (int fd), { brixfallStorage.unlock(fd); });

#endif

namespace brixfall::console {

namespace {

int storeToBrowser(int) {
    if (pageStoreFolder() == 0) return 0;
    errno = EIO;
    return -1;
}

}  // namespace

void useBrowserStorage() { syncToDisk = storeToBrowser; }

}  // namespace brixfall::console

// The C library's own flock pretends to lock; this one locks across tabs.
extern "C" int flock(int fd, int operation) {
    if ((operation & LOCK_UN) != 0) {
        pageUnlockFolder(fd);
        return 0;
    }
    if ((operation & LOCK_EX) == 0) return 0;  // a shared lock: reading needs none here
    if (pageLockFolder(fd) == 0) return 0;
    errno = EWOULDBLOCK;
    return -1;
}
