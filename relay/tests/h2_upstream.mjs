// An HTTP/2-only https upstream for the relay's picture tests: pictures
// under /images/ after a short delay, a redirect to any address under
// /redirect?to=..., and a line in the log file for every stream (its
// connection, its path, and how many streams were open at once).
//
//   node h2_upstream.mjs <cert> <key> <log file>   (prints its port)
import http2 from 'node:http2';
import fs from 'node:fs';

const [cert, key, logFile] = process.argv.slice(2);
let sessions = 0;
let open = 0;
const server = http2.createSecureServer({ cert: fs.readFileSync(cert), key: fs.readFileSync(key) });
server.on('session', (session) => {
  session.kavioId = ++sessions;
});
server.on('stream', (stream, headers) => {
  const path = headers[':path'];
  open += 1;
  fs.appendFileSync(logFile, `${stream.session.kavioId} ${open} ${path}\n`);
  stream.on('close', () => (open -= 1));
  if (path.startsWith('/redirect?to=')) {
    stream.respond({ ':status': 302, location: decodeURIComponent(path.slice('/redirect?to='.length)) });
    stream.end();
  } else if (path.startsWith('/images/')) {
    setTimeout(() => {
      if (stream.destroyed) return;
      stream.respond({ ':status': 200, 'content-type': 'image/png' });
      stream.end(Buffer.alloc(30 * 1024, path));
    }, 150);
  } else {
    stream.respond({ ':status': 404 });
    stream.end();
  }
});
server.listen(0, '127.0.0.1', () => console.log(server.address().port));
process.stdin.resume();
process.stdin.on('end', () => process.exit(0));
