// The home page's service calls in order, then its pictures, fetched by curl
// (a browser's HTTP stack: one kept-alive connection for calls made one
// after another, six parallel keep-alive connections or HTTP/2 for
// pictures) straight from the upstream behind the slow wire, and through
// kavio-relay in front of the same wire. Rounds alternate the paths, so the
// drift of a shared machine hits all alike; medians are printed side by
// side with the ratios relay/direct.
//
//   node run.mjs <json>  (see run.sh, which starts the upstream and the wire)
import { spawn, execFileSync } from 'node:child_process';
import net from 'node:net';

const cfg = JSON.parse(process.argv[2]);

// The home page's calls as the web client makes them, one after another:
// the device's session, the page, its course menu, the account menu, the
// update check, and a study record sent on the way.
const CALLS = [
  ['POST', '/api/devices/active', 'code=kavio&pf=windows&dno=bench'],
  ['GET', '/api/home_uni/index?code=kavio&pf=windows&sid=bench'],
  ['GET', '/api/home_uni/exam_menu?code=kavio&pf=windows&sid=bench&show_vip_course=1'],
  ['GET', '/api/home_uni/menu?code=kavio&pf=windows&sid=bench'],
  ['GET', '/api/home_uni/check_update_v2?code=kavio&pf=windows&sid=bench&version=1.0.0'],
  ['POST', '/api/home_uni/study_record', 'code=kavio&pf=windows&sid=bench&course=1'],
];

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

function curl(args) {
  const t = process.hrtime.bigint();
  const out = execFileSync('curl', ['-s', '--no-progress-meter', '--connect-timeout', '20', ...args], {
    encoding: 'utf8',
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  return { ms: Number(process.hrtime.bigint() - t) / 1e6, out };
}

function apiArgs(base, tls) {
  const args = [];
  CALLS.forEach(([method, path, body], i) => {
    if (i > 0) args.push('--next');
    if (tls) args.push('--cacert', cfg.ca);
    args.push('-o', '/dev/null', '-w', '%{http_code}\\n');
    if (method === 'POST') args.push('-H', 'Content-Type: application/x-www-form-urlencoded', '--data-raw', body);
    args.push(base + path);
  });
  return args;
}

// Over plain HTTP/1.1 a browser opens its six connections at once; curl
// would first wait to learn whether the first one multiplexes. Over https it
// waits for the server's word on HTTP/2 and then multiplexes, as a browser.
function pictureArgs(urls, tls) {
  const args = ['--parallel', '--parallel-max', '6', '-w', '%{http_code} %{size_download}\\n'];
  if (urls[0].startsWith('http:')) args.push('--parallel-immediate');
  if (tls) args.push('--cacert', cfg.ca);
  for (const u of urls) args.push('-o', '/dev/null', u);
  return args;
}

function check(what, out, expectLine) {
  const lines = out.trim().split('\n');
  const bad = lines.filter((l) => !expectLine(l));
  if (bad.length) throw new Error(`${what}: unexpected answers: ${bad.slice(0, 3).join(', ')}`);
}

function page(variant, via) {
  const tls = variant.origin.startsWith('https:') && via === 'direct';
  const base = via === 'direct' ? variant.origin : `http://127.0.0.1:${cfg.relayPort}`;
  const pictures = Array.from({ length: cfg.pictures }, (_, i) => `${variant.origin}/images/p${i}.png`).map((u) =>
    via === 'direct' ? u : `${base}/proxy/image?url=${encodeURIComponent(u)}`,
  );
  const api = curl(apiArgs(base, tls));
  check(`${via} calls`, api.out, (l) => l === '200');
  if (api.out.trim().split('\n').length !== CALLS.length) throw new Error(`${via} calls: ${api.out}`);
  const pics = curl(pictureArgs(pictures, tls));
  check(`${via} pictures`, pics.out, (l) => l === `200 ${cfg.pictureBytes}`);
  return { api: api.ms, pictures: pics.ms };
}

function portOpen(port) {
  return new Promise((resolve) => {
    const s = net.connect(port, '127.0.0.1');
    s.on('connect', () => (s.destroy(), resolve(true)));
    s.on('error', () => resolve(false));
  });
}

async function startRelay(variant, binary = cfg.relay) {
  const relay = spawn(binary, ['--port', String(cfg.relayPort)], {
    env: { ...process.env, KAVIO_PROXY_TARGET: variant.origin, KAVIO_RELAY_BENCH_CA: cfg.ca },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  // Its last diagnostic lines, to say why a page failed.
  relay.lines = [];
  relay.stderr.setEncoding('utf8');
  relay.stderr.on('data', (d) => {
    relay.lines.push(...d.split('\n').filter(Boolean));
    relay.lines.splice(0, Math.max(0, relay.lines.length - 200));
  });
  for (let i = 0; i < 400 && !(await portOpen(cfg.relayPort)); i++) await sleep(10);
  if (!(await portOpen(cfg.relayPort))) throw new Error('kavio-relay did not start listening');
  return relay;
}

// The relay's lines that tell of a failure.
const failures = (relay) => relay.lines.filter((l) => /fail|refus|error|失败/i.test(l)).slice(-5).map((l) => `    ${l}`);

async function stopRelay(relay) {
  const gone = new Promise((r) => relay.on('exit', r));
  relay.kill('SIGTERM');
  await gone;
  for (let i = 0; i < 400 && (await portOpen(cfg.relayPort)); i++) await sleep(10);
}

const fmt = (ms) => `${ms.toFixed(0).padStart(6)} ms`;
const ratio = (a, b) => `${(a / b).toFixed(2)} ×`;

for (const variant of cfg.variants) {
  // An earlier kavio-relay (BEFORE=...): over https only when it was built
  // to trust the bench's authority; one that was not fails its first page
  // and is left out of that variant.
  let before = cfg.before || null;
  const times = { direct: [], cold: [], warm: [], before: [] };
  for (let round = 0; round < cfg.rounds; round++) {
    const directFirst = round % 2 === 0;
    if (directFirst) times.direct.push(page(variant, 'direct'));
    // A freshly started relay: its first page pays every connection and
    // handshake, as the direct curl does. Then the same page again on the
    // connections the relay kept.
    const relay = await startRelay(variant);
    try {
      times.cold.push(page(variant, 'relay'));
      times.warm.push(page(variant, 'relay'));
    } catch (e) {
      console.log(failures(relay).join('\n'));
      throw e;
    } finally {
      await stopRelay(relay);
    }
    if (before) {
      const old = await startRelay(variant, before);
      try {
        times.before.push(page(variant, 'relay'));
      } catch (e) {
        if (times.before.length === 0 && variant.origin.startsWith('https:')) {
          console.log(`  earlier relay left out of ${variant.name}: ${e.message.split('\n')[0]}`);
          before = null;
        } else {
          // Its failure is told, and the round left out of its figures.
          console.log(`  earlier relay failed a page: ${e.message.split('\n')[0]}`);
          console.log(failures(old).join('\n'));
        }
      } finally {
        await stopRelay(old);
      }
    }
    if (!directFirst) times.direct.push(page(variant, 'direct'));
  }
  const m = (key, part) => median(times[key].map((t) => t[part]));
  console.log(`\n${variant.name}: ${variant.origin} (${cfg.delay} ms each way), ${cfg.rounds} rounds, medians`);
  console.log(`  ${''.padEnd(34)}${'calls in order'.padStart(16)}${'pictures'.padStart(12)}`);
  const rows = [
    ['direct (curl, straight at upstream)', 'direct'],
    ['relay, first page after start', 'cold'],
    ['relay, next page (kept connections)', 'warm'],
  ];
  if (before) rows.push(['earlier relay (BEFORE), first page', 'before']);
  for (const [label, key] of rows) console.log(`  ${label.padEnd(36)}${fmt(m(key, 'api')).padStart(14)}${fmt(m(key, 'pictures')).padStart(12)}`);
  if (before) console.log(`  earlier relay/direct: calls ${ratio(m('before', 'api'), m('direct', 'api'))}, pictures ${ratio(m('before', 'pictures'), m('direct', 'pictures'))}`);
  for (const key of ['cold', 'warm']) {
    const api = m(key, 'api') / m('direct', 'api');
    const pics = m(key, 'pictures') / m('direct', 'pictures');
    console.log(
      `  ratio ${key === 'cold' ? 'first' : 'next '} page relay/direct: calls ${ratio(m(key, 'api'), m('direct', 'api'))}` +
        ` (goal ≤ 1.10: ${api <= 1.1 ? 'met' : 'missed'}), pictures ${ratio(m(key, 'pictures'), m('direct', 'pictures'))}` +
        ` (goal ≤ 1.20: ${pics <= 1.2 ? 'met' : 'missed'})`,
    );
  }
}
