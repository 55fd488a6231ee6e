// The game folder in the browser's storage: IndexedDB under the program's
// in-memory files, shared by every tab of the page. The program's fsync and
// flock come here (src/console/web/web_storage.cpp):
//   store()  writes what changed in the folder and resolves once it is
//            stored, with 0; with 1 when the storage refused it;
//   lock()   takes the folder's lock (Web Locks API), then brings in what
//            other tabs stored since this tab last looked, so that a save
//            under the lock reads their files again; unlock(), or closing
//            the locked folder, lets the next tab in.
// The layout is the one Emscripten's IDBFS keeps (a database named after the
// folder, one record per path), so storage from earlier visits reads as it is.
'use strict';

const brixfallStorage = (() => {
  const databaseVersion = 21;
  const storeName = 'FILE_DATA';
  const lockName = 'brixfall game folder';
  // How long a save waits for another tab's turn; then it goes on, as a
  // desktop save goes on after waiting for another copy.
  const patience = 2500;

  let folder = null;  // the stored folder; null: the game runs from memory
  let database = null;
  // Each stored path's time stamp (ms) at this tab's last look: a stamp that
  // differs now was stored by another tab since.
  let known = new Map();
  const holders = new Set();  // descriptors of the folder that hold the lock
  let release = null;
  let queue = Promise.resolve();
  let failureHeard = () => {};
  const storedHeard = [];

  // One storage job at a time, in the order asked.
  function inTurn(job) {
    const result = queue.then(job);
    queue = result.catch(() => {});
    return result;
  }

  function requestDone(request) {
    return new Promise((resolve, reject) => {
      request.onsuccess = () => resolve(request.result);
      request.onerror = (event) => {
        event.preventDefault();
        reject(request.error || new Error('the storage refused a request'));
      };
    });
  }

  function transactionDone(transaction) {
    return new Promise((resolve, reject) => {
      transaction.oncomplete = () => resolve();
      const fail = (event) => {
        event.preventDefault?.();
        reject(transaction.error || new Error('the storage refused the change'));
      };
      transaction.onerror = fail;
      transaction.onabort = fail;
    });
  }

  function openDatabase(name) {
    const request = indexedDB.open(name, databaseVersion);
    request.onupgradeneeded = () => {
      const store = request.result.objectStoreNames.contains(storeName)
        ? request.transaction.objectStore(storeName)
        : request.result.createObjectStore(storeName);
      if (!store.indexNames.contains('timestamp')) store.createIndex('timestamp', 'timestamp', { unique: false });
    };
    return requestDone(request);
  }

  // path -> time stamp of every stored entry.
  async function storedSet() {
    const transaction = database.transaction([storeName], 'readonly');
    const done = transactionDone(transaction);
    const cursorRequest = transaction.objectStore(storeName).index('timestamp').openKeyCursor();
    const stamps = new Map();
    cursorRequest.onsuccess = () => {
      const cursor = cursorRequest.result;
      if (!cursor) return;
      stamps.set(cursor.primaryKey, new Date(cursor.key).getTime());
      cursor.continue();
    };
    await done;
    return stamps;
  }

  // path -> { stamp, mode } of every entry in the folder.
  function localSet() {
    const entries = new Map();
    const look = [folder];
    while (look.length) {
      const at = look.pop();
      for (const name of FS.readdir(at)) {
        if (name === '.' || name === '..') continue;
        const path = at + '/' + name;
        const stat = FS.stat(path);
        if (FS.isDir(stat.mode)) look.push(path);
        if (FS.isDir(stat.mode) || FS.isFile(stat.mode)) {
          entries.set(path, { stamp: stat.mtime.getTime(), mode: stat.mode });
        }
      }
    }
    return entries;
  }

  function localEntry(path) {
    const stat = FS.stat(path);
    const entry = { timestamp: stat.mtime, mode: stat.mode };
    if (FS.isFile(stat.mode)) entry.contents = FS.readFile(path);
    return entry;
  }

  function placeLocally(path, entry) {
    if (FS.isDir(entry.mode)) FS.mkdirTree(path, entry.mode);
    else FS.writeFile(path, entry.contents, { canOwn: true });
    FS.chmod(path, entry.mode);
    FS.utime(path, entry.timestamp, entry.timestamp);
  }

  function removeLocally(path) {
    const stat = FS.stat(path);
    if (FS.isDir(stat.mode)) FS.rmdir(path);
    else FS.unlink(path);
  }

  // What other tabs stored since this tab's last look comes into the folder;
  // what they removed goes. This tab's own changes not yet stored stay.
  async function bringIn() {
    const stored = await storedSet();
    const local = localSet();
    const taken = [...stored].filter(([path, stamp]) =>
      stamp !== known.get(path) && local.get(path)?.stamp !== stamp).map(([path]) => path).sort();
    const removed = [...known].filter(([path, stamp]) =>
      !stored.has(path) && local.get(path)?.stamp === stamp).map(([path]) => path).sort().reverse();
    if (taken.length) {
      const transaction = database.transaction([storeName], 'readonly');
      const store = transaction.objectStore(storeName);
      const entries = await Promise.all(taken.map((path) => requestDone(store.get(path))));
      taken.forEach((path, i) => { if (entries[i]) placeLocally(path, entries[i]); });
    }
    for (const path of removed) {
      try { removeLocally(path); } catch (e) { /* a folder that is not empty here stays */ }
    }
    known = stored;
  }

  // What this tab changed in the folder since it last looked is stored, in
  // one transaction kept on the disk before it completes. A file this tab
  // left as it was is never written over another tab's newer one.
  async function writeOut() {
    const stored = await storedSet();
    const local = localSet();
    const written = [...local].filter(([path, entry]) =>
      entry.stamp !== known.get(path) && entry.stamp !== stored.get(path)).map(([path]) => path);
    // Only what this tab knew of and removed: another tab's new file is not ours.
    const deleted = [...stored].filter(([path, stamp]) => !local.has(path) && known.get(path) === stamp)
      .map(([path]) => path);
    if (written.length || deleted.length) {
      const transaction = database.transaction([storeName], 'readwrite', { durability: 'strict' });
      const done = transactionDone(transaction);
      const store = transaction.objectStore(storeName);
      try {
        for (const path of written) store.put(localEntry(path), path).onerror = (event) => event.preventDefault();
        for (const path of deleted) store.delete(path).onerror = (event) => event.preventDefault();
      } catch (error) {
        try { transaction.abort(); } catch (e) { /* already ended */ }
        await done.catch(() => {});
        throw error;
      }
      await done;
    }
    // What another tab changed stays unknown here until it is brought in.
    const now = new Map(known);
    for (const [path, stamp] of stored) if (local.get(path)?.stamp === stamp) now.set(path, stamp);
    for (const path of deleted) now.delete(path);
    for (const path of written) now.set(path, local.get(path).stamp);
    known = now;
  }

  function failed(error) {
    console.warn('The browser\'s storage failed:', error && error.message ? error.message : error);
    failureHeard(error);
    return 1;
  }

  function takeLock() {
    if (!navigator.locks) return Promise.resolve(true);  // no locks here: each save goes on by itself
    return new Promise((resolve) => {
      const giveUp = new AbortController();
      const timer = setTimeout(() => giveUp.abort(), patience);
      navigator.locks.request(lockName, { signal: giveUp.signal }, () => {
        clearTimeout(timer);
        resolve(true);
        return new Promise((done) => { release = done; });
      }).catch(() => resolve(false));
    });
  }

  function unlock(fd) {
    holders.delete(fd);
    if (holders.size === 0 && release) {
      release();
      release = null;
    }
  }

  // The folder kept in the database of its name, read into memory; false
  // when the browser's storage could not be opened (the folder then stays in memory only).
  async function open(path) {
    // The program's descriptors close through here: closing the locked folder releases the lock.
    const close = FS.close;
    FS.close = (stream) => {
      const fd = stream.fd;
      const result = close(stream);
      if (holders.has(fd)) unlock(fd);
      return result;
    };
    try {
      database = await openDatabase(path);
      folder = path;
      await bringIn();
      return true;
    } catch (error) {
      folder = null;
      console.warn('The browser\'s storage could not be read:', error && error.message);
      return false;
    }
  }

  return {
    open,
    store: () => (folder ? inTurn(writeOut).then(() => 0, failed) : Promise.resolve(0)).finally(() => {
      setTimeout(() => { for (const heard of storedHeard) heard(); }, 0);  // once the program has gone on
    }),
    async lock(fd) {
      if (!folder) return 0;
      const held = holders.size > 0 || await takeLock();
      if (held) holders.add(fd);
      await inTurn(bringIn).catch(failed);
      return held ? 0 : 1;
    },
    unlock,
    set onFailure(heard) { failureHeard = heard; },
    whenStored(heard) { storedHeard.push(heard); },  // after every flush, stored or not
    get stored() { return folder !== null; },
  };
})();
