// One process of WebSocket clients for the fan-out benchmark with many
// clients: node clients.js URL COUNT [AUTHORIZATION]. Opens COUNT
// connections (a few hundred handshakes at a time), prints "READY opened
// failed" and then reads commands, one a line, from standard input:
//   EXPECT id text   print "GOT id" once every open connection has text
//   REPORT           print "FAULTS n": connections that got an event twice,
//                    or not as many events as were expected
// Only texts that begin with "{" count as events (the welcome of the
// channel and its keep-alive "2" are left out; the welcome is an event
// object too and is told apart by its "WELCOME" type).
'use strict';
const readline = require('readline');
const { WebSocket } = require('ws');

const [url, countText, authorization] = process.argv.slice(2);
const count = Number(countText);
const headers = authorization ? { Authorization: authorization } : {};
const sockets = [];
const seen = new Map();  // text -> connections that have it
const waiting = new Map();  // text -> id
let expected = 0;
let failed = 0;

function isEvent(text) {
  return text.startsWith('{') && !text.includes('"WELCOME"');
}

function settle(text) {
  const id = waiting.get(text);
  if (id === undefined || (seen.get(text) || 0) < sockets.length) return;
  waiting.delete(text);
  seen.delete(text);
  process.stdout.write('GOT ' + id + '\n');
}

function open(i) {
  return new Promise((resolve) => {
    const ws = new WebSocket(url, { headers, perMessageDeflate: false, handshakeTimeout: 60000 });
    const state = { ws, got: 0, last: null, twice: 0 };
    ws.on('open', () => {
      sockets.push(state);
      resolve();
    });
    ws.on('message', (data) => {
      const text = data.toString();
      if (!isEvent(text)) return;
      if (text === state.last) state.twice++;
      state.last = text;
      state.got++;
      seen.set(text, (seen.get(text) || 0) + 1);
      settle(text);
    });
    ws.on('error', () => {
      failed++;
      resolve();
    });
  });
}

async function main() {
  const batch = 200;
  for (let i = 0; i < count; i += batch) {
    const round = [];
    for (let j = i; j < Math.min(count, i + batch); j++) round.push(open(j));
    await Promise.all(round);
  }
  process.stdout.write('READY ' + sockets.length + ' ' + failed + '\n');
  const lines = readline.createInterface({ input: process.stdin });
  lines.on('line', (line) => {
    if (line.startsWith('EXPECT ')) {
      const rest = line.slice('EXPECT '.length);
      const space = rest.indexOf(' ');
      const text = rest.slice(space + 1);
      expected++;
      waiting.set(text, rest.slice(0, space));
      settle(text);
    } else if (line === 'REPORT') {
      let faults = 0;
      for (const s of sockets) if (s.twice > 0 || s.got !== expected) faults++;
      process.stdout.write('FAULTS ' + faults + '\n');
    }
  });
  lines.on('close', () => {
    for (const s of sockets) s.ws.terminate();
    process.exit(0);
  });
}

main();
