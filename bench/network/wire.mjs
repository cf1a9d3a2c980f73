// A slow wire on loopback: a TCP proxy that delays every byte by a fixed
// time in each direction, so a round trip costs twice that. A new
// connection also pays one round trip before its first byte goes through,
// as the TCP handshake would over a real wire. No kernel modules needed.
//
//   node wire.mjs <delay ms> <listen port>:<target port> [...]
// Prints "ready" once every listener is up.
import net from 'node:net';

const delay = Number(process.argv[2]);
const pairs = process.argv.slice(3).map((p) => p.split(':').map(Number));
if (!(delay >= 0) || pairs.length === 0 || pairs.some((p) => p.length !== 2 || p.some((n) => !(n > 0)))) {
  console.error('usage: node wire.mjs <delay ms> <listen port>:<target port> [...]');
  process.exit(2);
}

// One direction of a connection: chunks leave `delay` after they arrived,
// never before the connection's handshake would be done, and in order
// (their departure times never decrease, and Node fires equal-time timers
// in the order they were set).
function carry(from, to, openedAt) {
  const depart = () => Math.max(Date.now(), openedAt + 2 * delay) + delay - Date.now();
  from.on('data', (chunk) => setTimeout(() => to.destroyed || to.write(chunk), depart()));
  from.on('end', () => setTimeout(() => to.destroyed || to.end(), depart()));
  from.on('error', () => setTimeout(() => to.destroy(), depart()));
}

let listening = 0;
for (const [listenPort, targetPort] of pairs) {
  const server = net.createServer((client) => {
    const openedAt = Date.now();
    const upstream = net.connect(targetPort, '127.0.0.1');
    client.setNoDelay(true);
    upstream.setNoDelay(true);
    carry(client, upstream, openedAt);
    carry(upstream, client, openedAt);
    client.on('close', () => setTimeout(() => upstream.destroy(), 3 * delay));
    upstream.on('close', () => setTimeout(() => client.destroy(), 3 * delay));
  });
  server.listen(listenPort, '127.0.0.1', () => {
    if (++listening === pairs.length) console.log('ready');
  });
}
