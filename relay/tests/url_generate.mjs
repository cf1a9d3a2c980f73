// Picture addresses for the URL differential test, built from parts that
// parsers read differently: scheme spellings, slashes and backslashes, user
// information (with "@", "\" and ":" in it), hosts in every IPv4 form
// (decimal, hex, octal, short, one number, out of range), IPv6 (compressed,
// IPv4-mapped, broken), internationalised names (full-width letters, ß,
// Greek, CJK, dots that are not "."), percent-encoded hosts, ports in and
// out of range, paths, queries and fragments; then a share of them mutated
// by a character from the same troublesome set. Deterministic for a seed.
//
//   generateUrls(count, seed) -> string[]

// mulberry32: small, fast and the same on every machine.
function random(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const schemes = ['http', 'https', 'http', 'https', 'http', 'https', 'http', 'https', 'http', 'https', 'http', 'https', 'HTTP', 'hTTps', 'ftp', 'file', 'ws', 'javascript', 'http+x', 'h\tttp', ''];
const separators = ['//', '//', '//', '//', '//', '//', '//', '/', '\\\\', '/\\', '\\/', '///', '', '\\', '////'];
const userinfos = [
  '', '', '', '', 'user@', 'user:pass@', 'allowed@', ':@', '@', 'a@b@', 'evil\\@', 'u%40x@', 'img.kavio.localhost@',
  '127.0.0.1@', 'a:b:c@', 'us er@', 'ü@', '%zz@', 'x:@', ':p@',
];
const allowNames = ['127.0.0.1', 'localhost', 'img.kavio.localhost', 'img.example.com', '例子.测试', '[::1]'];
const nameVariants = [
  (h) => h,
  (h) => h.toUpperCase(),
  (h) => h + '.',
  (h) => h + '..',
  (h) => '.' + h,
  (h) => h.replace(/\./g, '。'),
  (h) => h.replace(/\./g, '．'),
  (h) => h.replace(/\./g, '%2e'),
  (h) => h.replace(/[a-z]/g, (c) => String.fromCharCode(c.charCodeAt(0) - 0x61 + 0xff41)),
  (h) => h.replace(/./, (c) => '%' + c.charCodeAt(0).toString(16).padStart(2, '0')),
  (h) => h.replace(/o/, 'ο'), // Greek omicron
  (h) => h.replace(/l/, '\u00ad' + 'l'),
  (h) => h.replace(/m/, 'm\u200d'),
  (h) => h + '.evil',
  (h) => 'evil.' + h,
  (h) => h + '%00',
  (h) => h + '%2f',
  (h) => h.replace(/i/, 'İ'),
  (h) => h.replace(/s/, 'ſ'),
];
const unicodeLabels = [
  'faß', 'straße', 'münchen', 'm%C3%BCnchen', 'xn--mnchen-3ya', 'βόλος', 'ΒΌΛΟΣ', '例子', '测试', 'ドメイン', 'ｅｘａｍｐｌｅ',
  'xn--fsqu00a', 'XN--FSQU00A', 'xn--', 'xn--zz', 'xn--a', 'ⓐⓑ', '☃', '😀', 'a_b', 'a--b', '-a', 'a-', 'ab--c', 'ǅ', 'ﬁ', 'Å',
  '\u0301a', 'a\u0301', 'ℌ', '①', 'ß', 'ς', 'x\u200cy', 'ق', 'א', 'aא', '١٢', 'Ⅻ',
];
const asciiLabels = ['example', 'com', 'evil', 'a', 'b', 'img', 'kavio', 'localhost', 'x', 'test', 'foo', 'bar', '0x', '09', '1a', 'f'];
const forbidden = [' ', '#', '%', '/', ':', '<', '>', '?', '@', '[', '\\', ']', '^', '|', '\t', '\n', '\r', '\0', '\x7f', '"', '`', '{', '}', "'", '~', '*', '!', '$', '&', '(', ',', ';', '='];

function ipv4(rnd, pick, int) {
  const octet = () => (rnd() < 0.8 ? int(256) : int(2 ** 20));
  const parts = rnd() < 0.4 ? [127, 0, 0, 1] : [octet(), octet(), octet(), octet()];
  const count = 1 + int(4);
  // Short forms fold the last parts into one number.
  let nums = parts.slice(0, count - 1);
  const rest = parts.slice(count - 1).reduce((acc, v) => acc * 256 + (v & 255), 0);
  nums.push(rnd() < 0.1 ? rest + 2 ** int(34) : rest);
  if (rnd() < 0.05) nums = [int(2 ** 33)];
  const form = (n) => {
    switch (int(6)) {
      case 0: return '0x' + n.toString(16);
      case 1: return '0X' + n.toString(16).toUpperCase();
      case 2: return '0' + n.toString(8);
      case 3: return '00' + n.toString(10);
      default: return n.toString(10);
    }
  };
  let text = nums.map(form).join('.');
  if (rnd() < 0.1) text += '.';
  if (rnd() < 0.05) text += '.' + pick(['', '0', 'x', '0x', '1a', '256']);
  if (rnd() < 0.05) text = pick(['0x', '0x.1', '09', '08.1', '1.2.3.4.5', '1..2', '.1.2.3']) + (rnd() < 0.5 ? '' : '.' + int(300));
  return text;
}

function ipv6(rnd, pick, int) {
  const piece = () => (rnd() < 0.4 ? '0' : int(0x10000).toString(16));
  const pieces = Array.from({ length: 8 }, piece);
  if (rnd() < 0.3) pieces.splice(0, 7, '0', '0', '0', '0', '0', '0', '1');
  let text;
  switch (int(7)) {
    case 0: text = pieces.join(':'); break;
    case 1: {
      const at = int(8);
      const len = 1 + int(8 - at);
      text = pieces.slice(0, at).join(':') + '::' + pieces.slice(at + len).join(':');
      break;
    }
    case 2: text = '::ffff:' + [int(256), int(256), int(256), int(256)].join('.'); break;
    case 3: text = '::ffff:127.0.0.1'; break;
    case 4: text = pick(['::1', '::', '0::1', '::0:1', '1::', 'ABCD::EF', '::1%25eth0', '::1%eth0', '1:2:3:4:5:6:7:8:9', '::1.2.3', 'g::1', ':1', '1:', ':::', '1::2::3', '::1.2.3.4.5', '::01.2.3.4', '::1.2.3.256']); break;
    case 5: text = pieces.slice(0, 6).join(':') + ':' + [int(256), int(256), int(256), int(256)].join('.'); break;
    default: text = pieces.map((p) => (rnd() < 0.3 ? p.toUpperCase().padStart(4, '0') : p)).join(':');
  }
  const shape = int(10);
  if (shape === 0) return '[' + text;
  if (shape === 1) return text;
  if (shape === 2) return '[' + text + ']x';
  return '[' + text + ']';
}

function domain(rnd, pick, int) {
  const count = 1 + int(4);
  const labels = [];
  for (let i = 0; i < count; i++) {
    const r = rnd();
    let label = r < 0.5 ? pick(asciiLabels) : r < 0.85 ? pick(unicodeLabels) : pick(asciiLabels) + pick(forbidden) + pick(asciiLabels);
    if (rnd() < 0.1) label = label.toUpperCase();
    labels.push(label);
  }
  let text = labels.join(rnd() < 0.9 ? '.' : pick(['。', '．', '｡', '%2e']));
  if (rnd() < 0.1) text = encodeURIComponent(text);
  return text;
}

function host(rnd, pick, int) {
  const r = rnd();
  if (r < 0.3) return pick(nameVariants)(pick(allowNames));
  if (r < 0.55) return ipv4(rnd, pick, int);
  if (r < 0.7) return ipv6(rnd, pick, int);
  if (r < 0.97) return domain(rnd, pick, int);
  return '';
}

const ports = ['', '', '', '', ':', ':80', ':443', ':8720', ':27777', ':8080', ':0', ':65535', ':65536', ':080', ':8a', ':-1', ': 80', ':99999999999', '::80', ':1e3'];
const paths = ['', '/', '/a.png', '/images/x.png', '\\a\\b.png', '/a/./b/../c', '/%2e%2E/x', '/中文.png', '/a b', '/@evil', '//double', '/a?b', '/a#b', '/x%zz', '/%41', '/..', '/.%2e/'];
const queries = ['', '', '?', '?x=1', '?url=http://evil/', "?q='y'", '?a b', '?%zz', '?中'];
const fragments = ['', '', '#', '#f', '#a b', '#@evil', '#\\x'];
const garnish = ['', '', '', '', '', '', '', '', '', '', '', '', '', '', '', '', ' ', '\t', '\n', '\0', '\x01', '\u3000', '\ufeff'];

export function generateUrls(count, seed = 1) {
  const rnd = random(seed);
  const int = (n) => Math.floor(rnd() * n);
  const pick = (list) => list[int(list.length)];
  const out = [];
  for (let i = 0; i < count; i++) {
    const scheme = pick(schemes);
    let url =
      pick(garnish) + scheme + (scheme && rnd() < 0.97 ? ':' : '') + pick(separators) + pick(userinfos) + host(rnd, pick, int) +
      pick(ports) + pick(paths) + pick(queries) + pick(fragments) + pick(garnish);
    // A share gets one more troublesome character somewhere.
    if (rnd() < 0.15) {
      // Between code points: a lone surrogate has no UTF-8 form.
      const points = Array.from(url);
      points.splice(int(points.length + 1), 0, pick(forbidden));
      url = points.join('');
    }
    out.push(url);
  }
  return out;
}
