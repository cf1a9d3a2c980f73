// Writes the seed corpora in fuzz/corpus/<target>/ from the cases the unit
// tables already know (the URL corpus is read from the relay's tests).
// Run after changing a table:  node fuzz/make_seeds.mjs
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = dirname(dirname(fileURLToPath(import.meta.url)));
const bin = (s) => Buffer.from(s, 'latin1');
const text = (s) => Buffer.from(s, 'utf8');

const http = [
  'GET /api/one HTTP/1.1\r\nHost: x\r\n\r\nHEAD /api/two HTTP/1.1\r\nHost: x\r\n\r\nGET /api/three HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n',
  'POST /api/upload HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello',
  'POST /api/chunked HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n5;ext=1\r\nhello\r\n6\r\n world\r\n0\r\nTrailer: t\r\n\r\n',
  'GET /proxy/image?url=http%3A%2F%2F127.0.0.1%2Fa.png HTTP/1.0\r\nConnection: keep-alive\r\n\r\nGET / HTTP/1.0\r\n\r\n',
  'GET /api/x\r\n\r\n',
  'GET /api/x HTTP/1.1 extra\r\n\r\n',
  'G(T /api/x HTTP/1.1\r\n\r\n',
  'GET /api/\x01 HTTP/1.1\r\n\r\n',
  'GET /api/x HTTP/2.0\r\n\r\n',
  '\x16\x03\x01\x02\xfc\x03\x03 \x7f\x80 \xff\r\n\r\n',
  'GET /api/x HTTP/1.1\r\nHost x\r\n\r\n',
  'GET /api/x HTTP/1.1\r\nA: b\r\n c\r\n\r\n',
  'POST /api/x HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab',
  'POST /api/x HTTP/1.1\r\nContent-Length: -1\r\n\r\n',
  'POST /api/x HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n',
  'POST /api/x HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n',
  'POST /api/x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n',
  'POST /api/x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabcdef\r\n0\r\n\r\n',
  'POST /api/x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffffff\r\n',
  'POST /api/x HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\n',
  'POST /api/x HTTP/1.1\r\nContent-Length: 100\r\n\r\nonly ten..',
  '\r\n\r\nGET /api/x HTTP/1.1\nHost: x\n\n',
  // Who may ask (the fuzz target admits as a relay on 127.0.0.1:27777 that
  // also allows http://127.0.0.1:5173).
  'GET /api/x?sid=abc&page=1 HTTP/1.1\r\nHost: 127.0.0.1:27777\r\nOrigin: shell://localhost\r\n\r\n',
  'OPTIONS /api/x HTTP/1.1\r\nHost: localhost:27777\r\nOrigin: http://127.0.0.1:5173\r\nAccess-Control-Request-Method: POST\r\n\r\n',
  'POST /wxcx/x HTTP/1.1\r\nHost: 127.0.0.1:27777\r\nOrigin: https://evil.example\r\nContent-Length: 2\r\n\r\n{}',
  'GET /api/x HTTP/1.1\r\nHost: evil.example:27777\r\nOrigin: shell://localhost\r\n\r\n',
  'GET /api/x HTTP/1.1\r\nHost: 127.0.0.1:27777\r\nHost: evil.example\r\nOrigin: null\r\n\r\n',
  'GET /api/x HTTP/1.1\r\nOrigin: shell://localhost\r\nOrigin: https://evil.example\r\n\r\n',
  'GET @127.0.0.2:8080/x?/images/a.png HTTP/1.1\r\nHost: 127.0.0.1:27777\r\n\r\n',
  'GET http://evil.example/api/x HTTP/1.1\r\nHost: 127.0.0.1:27777\r\n\r\nOPTIONS * HTTP/1.1\r\nHost: 127.0.0.1:27777\r\n\r\n',
  'GET //evil.example/images/a.png HTTP/1.1\r\nHost: 127.0.0.1:27777\r\n\r\nGET %2F%2Fevil/images/a.png HTTP/1.1\r\nHost: 127.0.0.1:27777\r\n\r\n',
  'GET /proxy/image?url=http%3A%2F%2F127.0.0.1%3A8720%2Fa.png%3Fsid%3Dabc%26token%3Dt HTTP/1.1\r\nHost: LOCALHOST:27777\r\n\r\n',
  'GET /proxy/image?url=http%3A%3F%2F127.0.0.1%3N8720%2Fa.png%3Fsid%3Dabc%26token%3Dt HTTP/1.1\r\nHost: LOCALHOST:27777\r\n\r\n',
].map(bin);

const urls = JSON.parse(readFileSync(join(root, 'relay/tests/url_corpus.json'), 'utf8')).map(text);

const percent = [
  '', 'plain', 'a%20b', '%E4%B8%AD%E6%96%87', '%e4%b8%ad', 'a+b', '100%', '%zz', '%4', '%%41', '%2541', '中%41',
  '%FF', 'a%E4%B8b', '%C0%AF', '%ED%A0%80', 'http%3A%2F%2F127.0.0.1%3A8720%2F%E5%9B%BE%E7%89%87.png',
].map(text);

const utf8 = [
  text(''), text('https://api.example'), text('中文'), bin('\xF0\x9F\x98\x80'), bin('\xF4\x8F\xBF\xBF'), bin('\xFF'),
  bin('\xC0\xAF'), bin('\xE0\x80\xAF'), bin('\xED\xA0\x80'), bin('\xF4\x90\x80\x80'), bin('\xE4\xB8'), bin('a\x80b'),
];

const bridge = [
  '{"cmd":"get_encrypted_key","args":{}}', '{"cmd":"get_encrypted_key"}',
  '{"cmd":"open_external_url","args":{"url":"https://a.example/?x=1&y=2"}}',
  '{"cmd":"open_external_url","args":{"url":"ftp://a.example"}}', '{"cmd":"open_external_url"}',
  '{"cmd":"open_external_url","args":{"url":42}}', '{"cmd":"nope","args":{}}', '{"cmd":42}', '{"args":{}}',
  '["get_encrypted_key"]', 'not json', '',
].map(text);

// Content-Type, a line feed, the body: as the service's uploads receive them.
const part = (boundary, fields) =>
  fields
    .map(([name, filename, type, body]) =>
      `--${boundary}\r\nContent-Disposition: form-data; name="${name}"` +
      (filename === null ? '' : `; filename="${filename}"`) + '\r\n' +
      (type ? `Content-Type: ${type}\r\n` : '') + `\r\n${body}\r\n`)
    .join('') + `--${boundary}--\r\n`;
const png = '\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x08\0\0\0\x08\x08\x02\0\0\0';
const multipart = [
  ['kavio1', [['sid', null, '', 'abc'], ['user_comment_id', null, '', '7'], ['user_comment_image', 'photo.png', 'image/png', png]]],
  ['kavio2', [['user_note_image', 'a.png', 'image/png', '<svg onload=alert(1)></svg>']]],
  ['kavio3', [['file', '../../x', 'image/png', png], ['file', '', 'image/gif', 'GIF89a']]],
  ['----WebKitFormBoundary7MA4YWxkTrZu0gW', [['file', 'x.webp', 'image/webp', 'RIFF\0\0\0\0WEBPVP8 ']]],
  ['q', [['a', null, '', '']]],
].map(([boundary, fields]) => bin(`multipart/form-data; boundary=${boundary}\n` + part(boundary, fields)));

const corpora = {
  fuzz_relay_request: http,
  fuzz_url_parse: urls,
  fuzz_percent_decode: percent,
  fuzz_utf8: utf8,
  fuzz_bridge_message: bridge,
  fuzz_service_multipart: multipart,
};
for (const [target, seeds] of Object.entries(corpora)) {
  const dir = join(root, 'fuzz/corpus', target);
  rmSync(dir, { recursive: true, force: true });
  mkdirSync(dir, { recursive: true });
  seeds.forEach((bytes, i) => writeFileSync(join(dir, `seed-${String(i).padStart(3, '0')}`), bytes));
}
