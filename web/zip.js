// A zip archive of a few small files, stored as they are (no compression:
// a scene is 66 KB), each with its CRC-32, readable by every unzip and by
// DOS's PKUNZIP. Loaded by the page; also importable from Node for tests.
"use strict";

(function (global) {
  const LOCAL_HEADER = 0x04034b50;
  const CENTRAL_HEADER = 0x02014b50;
  const END_OF_CENTRAL = 0x06054b50;
  const VERSION = 10; // 1.0: stored files, folders
  const UTF8_NAMES = 0x0800;

  let table = null;

  // CRC-32 as zip has it: polynomial 0xEDB88320 (reflected), all ones in and out.
  function crc32(bytes) {
    if (!table) {
      table = new Uint32Array(256);
      for (let n = 0; n < 256; n++) {
        let c = n;
        for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
        table[n] = c >>> 0;
      }
    }
    let c = 0xffffffff;
    for (let i = 0; i < bytes.length; i++) c = table[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  }

  // The local time of date in MS-DOS's two 16-bit words; zip cannot say
  // anything before 1980.
  function dosTime(date) {
    const year = Math.max(1980, date.getFullYear());
    return {
      time: (date.getHours() << 11) | (date.getMinutes() << 5) | (date.getSeconds() >> 1),
      date: ((year - 1980) << 9) | ((date.getMonth() + 1) << 5) | date.getDate(),
    };
  }

  // files: [{ name, bytes: Uint8Array }], names with "/" between folders.
  // Returns the archive's bytes.
  function store(files, when = new Date()) {
    const encoder = new TextEncoder();
    const stamp = dosTime(when);
    const entries = files.map(({ name, bytes }) => {
      const encoded = encoder.encode(name);
      return { name: encoded, bytes, crc: crc32(bytes), flags: /^[\x20-\x7e]*$/.test(name) ? 0 : UTF8_NAMES };
    });
    let size = 22;
    for (const e of entries) size += 30 + e.name.length + e.bytes.length + 46 + e.name.length;
    if (size > 0xffffffff || entries.length > 0xffff) throw new Error("too large for a plain zip archive");
    const out = new Uint8Array(size);
    const v = new DataView(out.buffer);
    let at = 0;
    const u16 = (x) => {
      v.setUint16(at, x, true);
      at += 2;
    };
    const u32 = (x) => {
      v.setUint32(at, x, true);
      at += 4;
    };
    const put = (bytes) => {
      out.set(bytes, at);
      at += bytes.length;
    };
    // What the local and the central header share, from "version needed" to
    // the name's length.
    const common = (e) => {
      u16(VERSION);
      u16(e.flags);
      u16(0); // stored
      u16(stamp.time);
      u16(stamp.date);
      u32(e.crc);
      u32(e.bytes.length);
      u32(e.bytes.length);
      u16(e.name.length);
    };

    for (const e of entries) {
      e.offset = at;
      u32(LOCAL_HEADER);
      common(e);
      u16(0); // no extra field
      put(e.name);
      put(e.bytes);
    }
    const central = at;
    for (const e of entries) {
      u32(CENTRAL_HEADER);
      u16(VERSION); // made by: 1.0, MS-DOS attributes
      common(e);
      u16(0); // no extra field
      u16(0); // no comment
      u16(0); // disk 0
      u16(0); // internal attributes
      u32(0); // external attributes
      u32(e.offset);
      put(e.name);
    }
    const centralSize = at - central;
    u32(END_OF_CENTRAL);
    u16(0);
    u16(0);
    u16(entries.length);
    u16(entries.length);
    u32(centralSize);
    u32(central);
    u16(0); // no comment
    return out;
  }

  global.LagoonZip = { store, crc32 };
})(globalThis);
