// SPDX-License-Identifier: MIT
// serve.mjs: serves a folder on 127.0.0.1 only, for Glowfield's page.
//
//   node web/serve.mjs FOLDER [PORT]    (PORT 0 or none: any free port)
//
// prints the page's address and serves until stopped. The browser tests
// import serve() from here.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

// WebAssembly must come as application/wasm for the browser to compile it
// while it loads.
const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.png': 'image/png',
};

// Resolves to the listening server; files outside `folder` are never served.
export function serve(folder, port = 0) {
  const root = path.resolve(folder);
  const server = http.createServer((req, res) => {
    let name;
    try {
      name = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
    } catch {
      res.writeHead(400).end();
      return;
    }
    if (name === '/') {
      res.writeHead(302, { Location: '/Glowfield.html' }).end();
      return;
    }
    const file = path.join(root, path.normalize(name));
    let stat = null;
    if (file.startsWith(root + path.sep))
      stat = fs.statSync(file, { throwIfNoEntry: false });
    if (!stat || !stat.isFile()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                         'Content-Length': stat.size, 'Cache-Control': 'no-store' });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve(server));
  });
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const [folder, port = '0'] = process.argv.slice(2);
  if (!folder || !/^\d+$/.test(port)) {
    console.error('usage: node serve.mjs FOLDER [PORT]');
    process.exit(2);
  }
  try {
    const server = await serve(folder, Number(port));
    console.log(`Open http://127.0.0.1:${server.address().port}/Glowfield.html (Ctrl-C stops the server)`);
  } catch (e) {
    console.error(`serve: cannot listen on 127.0.0.1:${port}: ${e.message}`);
    process.exit(1);
  }
}
