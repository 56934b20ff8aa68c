// The anchor of the fan-out benchmark with many clients: a broadcast server
// on the node `ws` library. A message "broadcast TEXT" sends TEXT to every
// open connection; nothing else is done with messages. Prints "PORT n".
'use strict';
const { WebSocketServer, WebSocket } = require('ws');

const wss = new WebSocketServer({ host: '127.0.0.1', port: 0, perMessageDeflate: false });
wss.on('listening', () => console.log('PORT ' + wss.address().port));
wss.on('connection', (ws) => {
  ws.on('message', (data) => {
    const text = data.toString();
    if (!text.startsWith('broadcast ')) return;
    const event = text.slice('broadcast '.length);
    for (const client of wss.clients) if (client.readyState === WebSocket.OPEN) client.send(event);
  });
});
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
