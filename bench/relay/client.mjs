// One client for all three paths: sequential round trips for latency,
// parallel ones for throughput, over kept-alive connections.
//
//   node client.mjs <json> with {"targets":[{"name","port","small","image"}], ...}
import http from 'node:http';

const cfg = JSON.parse(process.argv[2]);

function get(agent, port, path) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port, path, agent }, (res) => {
      let bytes = 0;
      res.on('data', (c) => (bytes += c.length));
      res.on('end', () => (res.statusCode === 200 ? resolve(bytes) : reject(new Error(`${path}: HTTP ${res.statusCode}`))));
    });
    req.on('error', reject);
    req.end();
  });
}

async function sequential(port, path, count) {
  const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
  const times = [];
  for (let i = 0; i < count; i++) {
    const t = process.hrtime.bigint();
    await get(agent, port, path);
    times.push(Number(process.hrtime.bigint() - t) / 1e6);
  }
  agent.destroy();
  return times;
}

// Latency: one request to each path in turn, the order rotating, so that
// the machine's drift (this one is a shared virtual machine whose speed
// wanders by tens of percent within seconds) hits every path alike.
async function interleaved(targets, key, count) {
  const agents = targets.map(() => new http.Agent({ keepAlive: true, maxSockets: 1 }));
  const times = targets.map(() => []);
  for (let i = 0; i < count; i++) {
    for (let j = 0; j < targets.length; j++) {
      const k = (i + j) % targets.length;
      const t = process.hrtime.bigint();
      await get(agents[k], targets[k].port, targets[k][key]);
      times[k].push(Number(process.hrtime.bigint() - t) / 1e6);
    }
  }
  agents.forEach((a) => a.destroy());
  return times;
}

async function parallel(port, path, count, concurrency) {
  const agent = new http.Agent({ keepAlive: true, maxSockets: concurrency });
  let next = 0;
  let bytes = 0;
  const t = process.hrtime.bigint();
  await Promise.all(
    Array.from({ length: concurrency }, async () => {
      while (next++ < count) bytes += await get(agent, port, path);
    }),
  );
  const seconds = Number(process.hrtime.bigint() - t) / 1e9;
  agent.destroy();
  return { perSecond: count / seconds, bytesPerSecond: bytes / seconds };
}

const quantile = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(q * s.length))];
};

const results = Object.fromEntries(cfg.targets.map((t) => [t.name, { small: [], imageLat: [], smallRps: [], imageMiBs: [] }]));
for (const t of cfg.targets) {
  // Warm-up.
  await sequential(t.port, t.small, 200);
  await sequential(t.port, t.image, 10);
}
// Rounds alternate between the paths so that drift of the machine hits all alike.
for (let round = 0; round < cfg.rounds; round++) {
  const small = await interleaved(cfg.targets, 'small', cfg.smallCount);
  const image = await interleaved(cfg.targets, 'image', cfg.imageCount);
  cfg.targets.forEach((t, k) => {
    results[t.name].small.push(...small[k]);
    results[t.name].imageLat.push(...image[k]);
  });
  for (const t of cfg.targets) {
    const r = results[t.name];
    r.smallRps.push((await parallel(t.port, t.small, cfg.smallCount, cfg.concurrency)).perSecond);
    r.imageMiBs.push((await parallel(t.port, t.image, cfg.imageCount, cfg.concurrency)).bytesPerSecond / (1024 * 1024));
  }
}
const median = (xs) => quantile(xs, 0.5);
const summary = {};
for (const [name, r] of Object.entries(results)) {
  summary[name] = {
    smallMedianMs: median(r.small),
    smallP99Ms: quantile(r.small, 0.99),
    smallRps: median(r.smallRps),
    imageMedianMs: median(r.imageLat),
    imageP99Ms: quantile(r.imageLat, 0.99),
    imageMiBs: median(r.imageMiBs),
  };
}

const fmt = (x) => (x >= 100 ? x.toFixed(0) : x >= 10 ? x.toFixed(1) : x.toFixed(3));
console.log(`\nsmall JSON: ${cfg.smallCount} sequential round trips x ${cfg.rounds} rounds, the paths taking turns; throughput with ${cfg.concurrency} connections`);
console.log(`image: 1 MiB, ${cfg.imageCount} sequential fetches x ${cfg.rounds} rounds, the paths taking turns; throughput with ${cfg.concurrency} connections\n`);
console.log('path      small med ms  small p99 ms  small req/s  image med ms  image p99 ms  image MiB/s');
for (const [name, s] of Object.entries(summary)) {
  console.log(
    `${name.padEnd(9)} ${fmt(s.smallMedianMs).padStart(12)}  ${fmt(s.smallP99Ms).padStart(12)}  ${fmt(s.smallRps).padStart(11)}  ` +
      `${fmt(s.imageMedianMs).padStart(12)}  ${fmt(s.imageP99Ms).padStart(12)}  ${fmt(s.imageMiBs).padStart(11)}`,
  );
}
const relay = summary.relay;
const before = summary.before;
console.log(`\nratios            relay/nginx  relay/straight${before ? '  relay/earlier  earlier/nginx' : ''}`);
for (const [label, key] of [
  ['small median', 'smallMedianMs'],
  ['small p99', 'smallP99Ms'],
  ['small req/s', 'smallRps'],
  ['image median', 'imageMedianMs'],
  ['image p99', 'imageP99Ms'],
  ['image MiB/s', 'imageMiBs'],
]) {
  let line = `${label.padEnd(16)} ${(relay[key] / summary.nginx[key]).toFixed(2).padStart(12)}  ${(relay[key] / summary.straight[key]).toFixed(2).padStart(14)}`;
  if (before) line += `  ${(relay[key] / before[key]).toFixed(2).padStart(13)}  ${(before[key] / summary.nginx[key]).toFixed(2).padStart(13)}`;
  console.log(line);
}
const latencyRatio = relay.smallMedianMs / summary.nginx.smallMedianMs;
// The relay forwards one request at a time by design; nginx would serve the
// parallel connections side by side. So the image goal compares one fetch at
// a time: throughput is the inverse of the median sequential fetch.
const imageRatio = summary.nginx.imageMedianMs / relay.imageMedianMs;
console.log(
  `\nimage MiB/s one at a time: nginx ${fmt(1000 / summary.nginx.imageMedianMs)}, relay ${fmt(1000 / relay.imageMedianMs)}` +
    (before ? `, earlier relay ${fmt(1000 / before.imageMedianMs)} (${(summary.nginx.imageMedianMs / before.imageMedianMs).toFixed(2)} x nginx)` : ''),
);
console.log(`\ngoal: small-JSON median latency <= 1.25 x nginx: ${latencyRatio.toFixed(2)} ${latencyRatio <= 1.25 ? 'met' : 'MISSED'}`);
console.log(`goal: image throughput one at a time >= 0.8 x nginx: ${imageRatio.toFixed(2)} ${imageRatio >= 0.8 ? 'met' : 'MISSED'}`);
