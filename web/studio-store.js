// The studio kept in this browser: one record in IndexedDB and a flag in localStorage.
//
// The flag tells lagoon.js, before it loads anything of the studio, that a
// reload has a studio to bring back.

export const KEEP_LIMIT = 64 * 1024 * 1024; // the largest photo kept, in bytes
const KEPT_FLAG = "lagoon-studio"; // in localStorage while a studio is kept
const DB_NAME = "lagoon";
const DB_STORE = "studio";

function openDb() {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open(DB_NAME, 1);
    request.onupgradeneeded = () => request.result.createObjectStore(DB_STORE);
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

async function dbDo(mode, act) {
  const db = await openDb();
  try {
    return await new Promise((resolve, reject) => {
      const tx = db.transaction(DB_STORE, mode);
      const request = act(tx.objectStore(DB_STORE));
      tx.oncomplete = () => resolve(request.result);
      tx.onerror = () => reject(tx.error);
      tx.onabort = () => reject(tx.error);
    });
  } finally {
    db.close();
  }
}

export const setFlag = (on) => {
  try {
    if (on) localStorage.setItem(KEPT_FLAG, "kept");
    else localStorage.removeItem(KEPT_FLAG);
  } catch (e) {
    // Storage off: nothing is kept, and nothing needs to be.
  }
};

// Keeps the record (rejects when the browser keeps nothing) and sets the flag.
export async function keepRecord(record) {
  await dbDo("readwrite", (store) => store.put(record, "kept"));
  setFlag(true);
}

// The record kept, or null when there is none or it cannot be read.
export async function readKept() {
  try {
    return await dbDo("readonly", (store) => store.get("kept"));
  } catch (e) {
    return null;
  }
}

export async function forget() {
  setFlag(false);
  try {
    await dbDo("readwrite", (store) => store.delete("kept"));
  } catch (e) {
    // Nothing kept.
  }
}
