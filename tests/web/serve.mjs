// A static server of a built site on 127.0.0.1 at a free port, for the
// scripts that drive the page in Chromium (bench.mjs, screenshots.mjs,
// bench/web/web_bench.mjs). Only files under root are served; a path ending
// in / gets its index.html. routes maps a path to a page of its own:
// { "/module.html": { type: "text/html", body: "..." } }.
import fs from "node:fs";
import http from "node:http";
import path from "node:path";

export const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".mjs": "text/javascript",
  ".css": "text/css",
  ".wasm": "application/wasm",
};

export function serveSite(root, routes = {}) {
  const base = path.resolve(root);
  const server = http.createServer((req, res) => {
    const rel = decodeURIComponent(new URL(req.url, "http://localhost").pathname);
    const own = routes[rel];
    if (own) {
      res.writeHead(200, { "Content-Type": own.type });
      res.end(own.body);
      return;
    }
    let file = path.join(base, path.normalize(rel));
    if (file !== base && !file.startsWith(base + path.sep)) file = base;
    if (rel.endsWith("/")) file = path.join(file, "index.html");
    fs.readFile(file, (err, body) => {
      if (err) {
        res.writeHead(404);
        res.end();
        return;
      }
      res.writeHead(200, { "Content-Type": TYPES[path.extname(file)] || "application/octet-stream" });
      res.end(body);
    });
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}
