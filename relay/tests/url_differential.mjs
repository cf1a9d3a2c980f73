// Differential test of the relay's URL parser against Node's URL, a WHATWG
// parser, on the same inputs: a corpus of tricky addresses, or addresses
// generated from troublesome parts. For every input both must agree on
// failure, on the host and on the serialised address, and the image
// relay's allow-list must accept or refuse it as it would accept or refuse
// Node's reading of it. The expectations come from Node at test time.
//
//   node url_differential.mjs <url_dump executable> <corpus.json>
//   node url_differential.mjs <url_dump executable> --generate=N [--seed=S]
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { generateUrls } from './url_generate.mjs';

const [dump, source, ...options] = process.argv.slice(2);
const option = (name, fallback) => {
  const found = [source, ...options].find((o) => o?.startsWith(`--${name}=`));
  return found ? Number(found.slice(name.length + 3)) : fallback;
};
const inputs = source.startsWith('--generate=')
  ? generateUrls(option('generate', 100000), option('seed', 1))
  : JSON.parse(readFileSync(source, 'utf8'));

// The allow-list under test: loopback names and addresses (fetched only at
// the service's port, never at the relay's), an ordinary name and an
// internationalised one in its ASCII form.
const allowList = ['127.0.0.1', 'localhost', 'img.kavio.localhost', '[::1]', 'img.example.com', 'xn--fsqu00a.xn--0zwm56d'];
const loopbackPorts = [8720];
const relayPort = 27777;
const isLoopback = (h) => h === 'localhost' || h.endsWith('.localhost') || /^127\./.test(h) || h === '0.0.0.0' || h === '[::1]';

const run = spawnSync(dump, [allowList.join(','), loopbackPorts.join(','), String(relayPort)], {
  input: inputs.map((s) => JSON.stringify(s)).join('\n') + '\n',
  encoding: 'utf8',
  maxBuffer: 1 << 30,
});
if (run.status !== 0) {
  console.error(`url_dump failed: ${run.error ?? run.stderr}`);
  process.exit(2);
}
const ours = run.stdout.trim().split('\n').map((l) => JSON.parse(l));
if (ours.length !== inputs.length) {
  console.error(`url_dump answered ${ours.length} of ${inputs.length} inputs`);
  process.exit(2);
}

// What the image relay must decide for an address as Node reads it.
function nodeVerdict(input) {
  let u;
  try {
    u = new URL(input);
  } catch {
    return { ok: false, allowed: false };
  }
  // Our parser reads http and https addresses only; anything else it
  // refuses, whatever Node makes of it.
  if (u.protocol !== 'http:' && u.protocol !== 'https:') return { ok: false, allowed: false, scheme: u.protocol };
  const verdict = { ok: true, host: u.hostname, href: u.href, allowed: false };
  // The relay takes only addresses written with a lower-case http(s) scheme.
  if (!input.startsWith('http://') && !input.startsWith('https://')) return verdict;
  if (!allowList.includes(u.hostname)) return verdict;
  const port = u.port ? Number(u.port) : u.protocol === 'https:' ? 443 : 80;
  verdict.allowed = !isLoopback(u.hostname) || (port !== relayPort && loopbackPorts.includes(port));
  return verdict;
}

// Known differences, each on the safe side (our parser refuses, so the
// picture is not fetched); listed with their reasons in the README.
// libidn2 applies IDNA2008 on top of UTS 46 and refuses names that browsers
// accept: symbols and emoji, "--" in the third and fourth places or a
// hyphen at either end of a label, right-to-left letters next to
// left-to-right ones, and ASCII punctuation next to non-ASCII letters.
const hostText = (input) => input.replace(/[\t\n\r]/g, '').replace(/^[^:]*:[\\/]*/, '').split(/[\\/?#]/)[0];
const idna2008Refusal = (input, got) =>
  got.error === 'invalid international domain name' && /[^\x00-\x7f]|%[89a-f][0-9a-f]|xn--/i.test(hostText(input));

// Node 20's parser (ada 2.9) leaves dot segments unresolved in a path
// that has a segment starting with "." ("/a/.x/b/../c"; ada-url/ada#935).
// A WHATWG result never keeps a literal dot segment in such a path, so
// there only the host and the verdict are compared.
const nodeKeptDotSegment = (href) => /\/\.\.?(\/|$)/.test(new URL(href).pathname);

let failures = 0;
let accepted = 0;
let parsed = 0;
let knownRefusals = 0;
inputs.forEach((input, i) => {
  const expected = nodeVerdict(input);
  const got = ours[i];
  let ok;
  if (!expected.ok) {
    ok = !got.ok && !got.allowed;
  } else if (!got.ok && idna2008Refusal(input, got)) {
    ok = !got.allowed;
    knownRefusals++;
  } else {
    const sameHref = got.href === expected.href || nodeKeptDotSegment(expected.href);
    ok = got.ok && got.host === expected.host && sameHref && got.allowed === expected.allowed;
  }
  if (expected.ok) parsed++;
  if (expected.allowed) accepted++;
  if (!ok) {
    failures++;
    if (failures <= 50)
      console.log(`MISMATCH ${JSON.stringify(input)}\n  node: ${JSON.stringify(expected)}\n  ours: ${JSON.stringify(got)}`);
  }
});
console.log(
  `${inputs.length - failures} of ${inputs.length} inputs agree with Node's URL ` +
    `(${parsed} parsed by Node, ${accepted} allowed, ${knownRefusals} refused by IDNA2008 only)`,
);
process.exit(failures ? 1 : 0);
