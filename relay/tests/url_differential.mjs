// Differential test of the relay's URL parser against Node's URL, a WHATWG
// parser: for every input of the corpus both must agree on failure, on the
// host and on the serialised address. The expectations come from Node at
// test time.
//
//   node url_differential.mjs <url_dump executable> <corpus.json>
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';

const [dump, corpusPath] = process.argv.slice(2);
const corpus = JSON.parse(readFileSync(corpusPath, 'utf8'));

const run = spawnSync(dump, [], { input: corpus.map((s) => JSON.stringify(s)).join('\n') + '\n', encoding: 'utf8' });
if (run.status !== 0) {
  console.error(`url_dump failed: ${run.stderr}`);
  process.exit(2);
}
const ours = run.stdout.trim().split('\n').map((l) => JSON.parse(l));
if (ours.length !== corpus.length) {
  console.error(`url_dump answered ${ours.length} of ${corpus.length} inputs`);
  process.exit(2);
}

// libidn2 applies IDNA2008 on top of UTS 46 and refuses symbols and emoji
// in names that browsers accept. Refusing is the safe side (the picture is
// not fetched); reading such a name as a different host would not be.
const symbolHost = (input) => /[\p{S}]/u.test(input.replace(/^[^:]*:[\\/]*/, '').split(/[\\/?#]/)[0]);

let failures = 0;
corpus.forEach((input, i) => {
  let expected;
  try {
    const u = new URL(input);
    expected = { ok: true, host: u.hostname, href: u.href };
  } catch {
    expected = { ok: false };
  }
  const got = ours[i];
  let ok;
  if (!expected.ok) ok = !got.ok;
  else if (!got.ok && symbolHost(input)) ok = true;
  else ok = got.ok && got.host === expected.host && got.href === expected.href;
  if (!ok) {
    failures++;
    console.log(`MISMATCH ${JSON.stringify(input)}\n  node: ${JSON.stringify(expected)}\n  ours: ${JSON.stringify(got)}`);
  }
});
console.log(`${corpus.length - failures} of ${corpus.length} inputs agree with Node's URL`);
process.exit(failures ? 1 : 0);
