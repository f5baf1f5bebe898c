// The page's side of the bridge on Windows, run in Node with a stand-in for
// the engine's `chrome.webview` that speaks its protocol: postMessage hands
// the host a value as JSON, and what the host posts as JSON arrives as a
// `message` event whose `data` is that value. The scripts are the ones the
// program injects, wrapped as it wraps them.
//   node page_relay_test.mjs <host/src/platform folder>
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import test from 'node:test';
import vm from 'node:vm';

const platform = process.argv[2];
const script = (path) => readFileSync(join(platform, path), 'utf8');
const topLevelOnly = (source) => 'if (window.top === window) {\n' + source + '\n}\n';
const RELAY = topLevelOnly(script('win32/scripts/webview_relay.js'));
const INTERFACE = topLevelOnly(script('gtk/scripts/page_interface.js'));

// A document with the program's scripts in it; `top` false for a frame.
function page({ top = true } = {}) {
  const sent = [];
  const listeners = [];
  const webview = {
    postMessage: (value) => sent.push(JSON.parse(JSON.stringify(value))),
    addEventListener: (type, listener) => { if (type === 'message') listeners.push(listener); },
  };
  const context = { document: new EventTarget(), CustomEvent, crypto, console, Element: class {} };
  context.window = context;
  context.top = top ? context : {};
  context.chrome = { webview };
  vm.createContext(context);
  vm.runInContext(RELAY, context);
  vm.runInContext(INTERFACE, context);
  const answer = (json) => listeners.forEach((listener) => listener({ data: JSON.parse(json) }));
  // Run in the page's own realm, as a page's script runs.
  const run = (code) => vm.runInContext(code, context);
  return { host: context.QuadrelHost, sent, answer, listeners, run };
}

const settled = (promise) => Promise.race([promise.then((v) => ({ v }), (e) => ({ e })),
                                           new Promise((resolve) => setImmediate(() => resolve('pending')))]);

test('a call goes up as one message and takes only its own document\'s answer', async () => {
  const { host, sent, answer } = page();
  const call = host.invoke('conectar', {});
  assert.equal(sent.length, 1);
  const [message] = sent;
  assert.match(message.mark, /^[0-9a-f]{32}$/);
  assert.deepEqual({ ...message, mark: undefined }, { mark: undefined, id: 1, command: 'conectar', args: '{}' });

  answer(JSON.stringify({ mark: 'f'.repeat(32), id: 1, ok: true, value: 'another document\'s' }));
  assert.equal(await settled(call), 'pending');
  answer(JSON.stringify({ mark: message.mark, id: 1, ok: true, value: null }));
  assert.deepEqual(await settled(call), { v: null });

  const refused = host.window.toggleMaximize();
  assert.equal(sent[1].command, 'window.toggle_maximize');
  answer(JSON.stringify({ mark: message.mark, id: 2, ok: false, error: 'Comando não permitido.' }));
  assert.deepEqual(await settled(refused), { e: 'Comando não permitido.' });
});

test('a large text goes back into its arguments, inside the message', async () => {
  const { sent, run } = page();
  const data = 'é'.repeat(300 * 1024);
  run(`QuadrelHost.invoke('backup_write', { path: 'a/b.txt', data: 'é'.repeat(${300 * 1024}), binary: false })`);
  assert.equal(sent.length, 1);
  assert.equal(sent[0].command, 'backup_write');
  assert.deepEqual(JSON.parse(sent[0].args), { path: 'a/b.txt', binary: false, data });
});

test('a frame gets no interface and no relay', () => {
  const { host, sent, listeners } = page({ top: false });
  assert.equal(host, undefined);
  assert.equal(listeners.length, 0);
  assert.equal(sent.length, 0);
});
