// The benchmark's local upstream: a small JSON answer under /api/ and a
// 1 MiB picture under /img/. Prints its port on the first line.
import http from 'node:http';
import { randomBytes } from 'node:crypto';

const small = Buffer.from(JSON.stringify({ error_code: 0, error_reason: '', data: { id: 42, name: 'kavio', list: [1, 2, 3] } }));
const image = randomBytes(1024 * 1024);

const server = http.createServer((req, res) => {
  if (req.url.startsWith('/img/')) {
    res.writeHead(200, { 'Content-Type': 'image/png', 'Content-Length': image.length });
    res.end(image);
  } else {
    res.writeHead(200, { 'Content-Type': 'application/json; charset=utf-8', 'Content-Length': small.length });
    res.end(small);
  }
});
server.keepAliveTimeout = 60000;
server.listen(0, '127.0.0.1', () => console.log(server.address().port));
