// The browser stand-in for the desktop host (docs/quadrel-host-standin.js),
// run in Node: a table of calls answered as the program answers them. The
// fixed texts are read from the program's own sources, so the two cannot
// drift apart.
//   node standin_test.mjs <repository root>
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import test from 'node:test';
import vm from 'node:vm';

const repository = process.argv[2];
const STANDIN = readFileSync(join(repository, 'docs', 'quadrel-host-standin.js'), 'utf8');

// A constant of the program's sources: NAME = "text".
function programText(file, name) {
  const source = readFileSync(join(repository, 'host', 'src', file), 'utf8');
  const found = source.match(new RegExp(name + '\\s*=\\s*"([^"]*)"'));
  assert.ok(found, `${name} in ${file}`);
  return found[1];
}
const FOLDER_NOT_FOUND = programText('backup/mensagens.h', 'PASTA_NAO_ENCONTRADA');
const INVALID_PATH = programText('backup/mensagens.h', 'CAMINHO_INVALIDO');
const INVALID_FILE = programText('backup/mensagens.h', 'ARQUIVO_INVALIDO');
const INVALID_BADGE = programText('lib/signals/sinais.h', 'SELO_INVALIDO');
const NO_UPDATE = programText('lib/update/instalar_pronta.h', 'NENHUMA_ATUALIZACAO_BAIXADA');

const notAllowed = (c) => `O comando "${c}" não é permitido nesta página.`;
const badKey = (c, key, type) => `Argumento inválido para o comando "${c}": a chave "${key}" deve ser ${type}.`;
const TEXT = 'um texto', UINT = 'um inteiro de 0 a 4294967295', BOOL = 'true ou false',
  BYTES = 'uma lista de inteiros de 0 a 255';

// A page in a fresh realm with the stand-in loaded, as a browser loads it.
function page({ dataset = {}, userAgent = 'Mozilla/5.0 (X11; Linux x86_64)', before = '' } = {}) {
  const said = [];
  const context = {
    console: { info: (...parts) => said.push(parts.map((p) => (typeof p === 'object' ? JSON.stringify(p) : String(p))).join(' ')), log: console.log, warn: console.warn },
    setTimeout, TextEncoder, atob,
    navigator: { userAgent },
    document: { currentScript: { dataset } },
  };
  context.window = context;
  vm.createContext(context);
  if (before) vm.runInContext(before, context);
  vm.runInContext(STANDIN, context);
  return { host: context.QuadrelHost, standin: context.QuadrelHostStandin, said, context,
           run: (code) => vm.runInContext(code, context) };
}

const settled = (promise) => Promise.race([
  promise.then((value) => ({ value }), (error) => ({ error })),
  new Promise((resolve) => setTimeout(() => resolve('pending'), 20)),
]);

const FOLDER = '/home/usuario/Backup Orvalis';

test('every command answers as the program does, in the order of its checks', async () => {
  const { host } = page();
  const table = [
    ['conectar', undefined, { value: null }],
    ['conectar', {}, { value: null }],
    ['conectar', { agora: true }, { value: null }],
    ['chamar_atencao', undefined, { value: null }],
    ['Notificar', { titulo: 'a', corpo: 'b' }, { error: notAllowed('Notificar') }],
    ['abrir', {}, { error: notAllowed('abrir') }],
    ['notificar', { titulo: 'Oi' }, { error: badKey('notificar', 'corpo', TEXT) }],
    ['notificar', { titulo: null, corpo: 1 }, { error: badKey('notificar', 'titulo', TEXT) }],
    ['notificar', 5, { error: badKey('notificar', 'titulo', TEXT) }],
    ['notificar', ['Oi', 'x'], { error: badKey('notificar', 'titulo', TEXT) }],
    ['notificar', { titulo: 'Nova mensagem', corpo: 'Ana: oi!', outra: 1 }, { value: null }],
    ['definir_selo', { rgba: [], largura: 0, altura: 0 }, { value: null }],
    ['definir_selo', { rgba: [256], largura: 1, altura: 1 }, { error: badKey('definir_selo', 'rgba', BYTES) }],
    ['definir_selo', { rgba: [1.5], largura: 1, altura: 1 }, { error: badKey('definir_selo', 'rgba', BYTES) }],
    ['definir_selo', { rgba: new Uint8Array(4), largura: 1, altura: 1 }, { error: badKey('definir_selo', 'rgba', BYTES) }],
    ['definir_selo', { rgba: [0, 0, 0, 0], largura: '1', altura: 1 }, { error: badKey('definir_selo', 'largura', UINT) }],
    ['definir_selo', { rgba: [0, 0, 0, 0], largura: -1, altura: 1 }, { error: badKey('definir_selo', 'largura', UINT) }],
    ['definir_selo', { rgba: [0, 0, 0, 0], largura: 1, altura: 2 ** 32 }, { error: badKey('definir_selo', 'altura', UINT) }],
    ['definir_selo', { rgba: [0, 0, 0, 0], largura: 1, altura: 1 }, { value: null }],
    ['definir_selo', { rgba: [0, 0, 0], largura: 1, altura: 1 }, { error: INVALID_BADGE }],
    ['definir_selo', { rgba: new Array(65 * 4).fill(0), largura: 65, altura: 1 }, { error: INVALID_BADGE }],
    ['instalar_atualizacao', undefined, { error: NO_UPDATE }],
    ['backup_write', { root: FOLDER, rel: 'a.txt', data: 'x', binary: false }, { error: FOLDER_NOT_FOUND }],
    ['backup_write', { root: FOLDER, rel: 'a.txt', binary: false }, { error: badKey('backup_write', 'data', TEXT) }],
    ['backup_write', { root: FOLDER, rel: 'a.txt', data: '', binary: 'false' }, { error: badKey('backup_write', 'binary', BOOL) }],
    ['backup_write', { rel: 'a.txt', data: '', binary: false }, { error: badKey('backup_write', 'root', TEXT) }],
    ['backup_open_folder', { root: FOLDER }, { error: FOLDER_NOT_FOUND }],
    ['backup_pick_folder', undefined, { value: FOLDER }],
    ['backup_write', { root: FOLDER, rel: 'salas/abc-123/notas.txt', data: 'olá', binary: false }, { value: true }],
    ['backup_write', { root: FOLDER, rel: 'salas/abc-123/notas.txt', data: 'olá', binary: false }, { value: false }],
    ['backup_write', { root: FOLDER + '/', rel: 'salas\\abc-123\\notas.txt', data: 'olá!', binary: false }, { value: true }],
    ['backup_write', { root: FOLDER, rel: 'a/./b//c.txt', data: '', binary: false }, { value: true }],
    // A name that begins with a dot is a plain name; only "." alone, first, is refused.
    ['backup_write', { root: FOLDER, rel: '.hidden', data: 'x', binary: false }, { value: true }],
    ['backup_write', { root: FOLDER, rel: '.config/a', data: 'x', binary: false }, { value: true }],
    ['backup_write', { root: FOLDER, rel: './a', data: 'x', binary: false }, { error: INVALID_PATH }],
    ['backup_write', { root: FOLDER, rel: '.', data: 'x', binary: false }, { error: INVALID_PATH }],
    ['backup_write', { root: FOLDER, rel: 'a/../b', data: 'x', binary: false }, { error: INVALID_PATH }],
    ['backup_write', { root: FOLDER, rel: '/etc/passwd', data: 'x', binary: false }, { error: INVALID_PATH }],
    ['backup_write', { root: FOLDER, rel: '\\\\server\\share', data: 'x', binary: false }, { error: INVALID_PATH }],
    ['backup_write', { root: FOLDER, rel: 'C:a', data: 'x', binary: false }, { error: INVALID_PATH }],
    ['backup_write', { root: FOLDER, rel: '', data: 'x', binary: false }, { error: INVALID_PATH }],
    ['backup_write', { root: FOLDER, rel: 'a\u0000b', data: 'x', binary: false }, { error: INVALID_PATH }],
    ['backup_write', { root: FOLDER, rel: 'imagem.png', data: 'iVBORw0KGgo=', binary: true }, { value: true }],
    ['backup_write', { root: FOLDER, rel: 'imagem.png', data: 'iVBORw0KGgo=', binary: true }, { value: false }],
    ['backup_write', { root: FOLDER, rel: 'b.bin', data: 'iVBORw0KGgo', binary: true }, { error: INVALID_FILE }],
    ['backup_write', { root: FOLDER, rel: 'b.bin', data: 'QR==', binary: true }, { error: INVALID_FILE }],
    ['backup_write', { root: FOLDER, rel: 'b.bin', data: 'QQ== ', binary: true }, { error: INVALID_FILE }],
    ['backup_write', { root: FOLDER, rel: 'b.bin', data: 'QQ==', binary: true }, { value: true }],
    ['backup_write', { root: FOLDER, rel: 'vazio.bin', data: '', binary: true }, { value: true }],
    ['backup_write', { root: '/home/usuario', rel: 'a', data: 'x', binary: false }, { error: FOLDER_NOT_FOUND }],
    ['backup_write', { root: FOLDER + '/salas', rel: 'a', data: 'x', binary: false }, { error: FOLDER_NOT_FOUND }],
    ['backup_open_folder', { root: FOLDER }, { value: null }],
    ['backup_open_folder', {}, { error: badKey('backup_open_folder', 'root', TEXT) }],
    ['window.toggle_maximize', undefined, { value: null }],
    ['window.is_maximized', undefined, { value: true }],
  ];
  for (const [command, args, expected] of table) {
    const call = host.invoke(command, args);
    assert.deepEqual(await settled(call), expected, `${command} ${JSON.stringify(args)}`);
  }
});

test('arguments the engine cannot send or the host will not read', async () => {
  const { host } = page();
  const cycle = {};
  cycle.self = cycle;
  const refused = await settled(host.invoke('notificar', cycle));
  assert.equal(typeof refused.error, 'string', 'the engine\'s own message, a text');
  assert.match(refused.error, /circular/i);
  const nested = (n) => JSON.parse('['.repeat(n) + ']'.repeat(n));
  assert.deepEqual(await settled(host.invoke('conectar', { a: nested(63) })), { value: null });
  assert.deepEqual(await settled(host.invoke('conectar', { a: nested(64) })),
                   { error: 'Argumentos inválidos para o comando "conectar": aninhamento excessivo.' });
  // A function does not serialise: the host reads null, not an object.
  assert.deepEqual(await settled(host.invoke('notificar', () => 1)),
                   { error: badKey('notificar', 'titulo', TEXT) });
});

test('the interface object is the program\'s shape, frozen, and only where the program is not', async () => {
  const { host, run } = page({ dataset: { version: '0.1.12', platform: 'windows' } });
  assert.deepEqual(Object.keys(host).sort(), ['invoke', 'platform', 'version', 'window']);
  assert.equal(host.version, '0.1.12');
  assert.equal(host.platform, 'windows');
  assert.ok(Object.isFrozen(host) && Object.isFrozen(host.window));
  run('"use strict"; try { window.QuadrelHost = null; } catch (e) {}');
  assert.equal(run('window.QuadrelHost'), host, 'it cannot be replaced');
  assert.deepEqual(await settled(host.window.toggleMaximize()), { value: null });
  assert.deepEqual(await settled(host.window.isMaximized()), { value: true });
  assert.deepEqual(await settled(host.window.close()), { value: null });

  assert.equal(page({ userAgent: 'Mozilla/5.0 (Windows NT 10.0; Win64; x64)' }).host.platform, 'windows');
  assert.equal(page().host.platform, 'linux');
  assert.equal(page().host.version, '0.0.0');

  // Inside the program its own object stays.
  const inside = page({ before: 'window.QuadrelHost = { invoke() {}, version: "0.1.12", platform: "linux" };' });
  assert.equal(inside.standin, undefined);
  assert.equal(inside.host.invoke.length, 0, 'the program\'s own object is kept');
});

test('Windows names follow the program on Windows', async () => {
  const { host } = page({ dataset: { platform: 'windows' } });
  const folder = 'C:\\Users\\usuario\\Backup Orvalis';
  assert.deepEqual(await settled(host.invoke('backup_pick_folder')), { value: folder });
  const write = (root, rel) => settled(host.invoke('backup_write', { root, rel, data: 'x', binary: false }));
  for (const rel of ['con', 'NUL.txt', 'com1', 'a.', 'a ', 'a:b', 'a?', 'a*b', 'lpt²'])
    assert.deepEqual(await write(folder, rel), { error: INVALID_PATH }, rel);
  assert.deepEqual(await write(folder, 'console.txt'), { value: true });
  assert.deepEqual(await write('c:/users/usuario/backup orvalis\\', 'console.txt'), { value: false },
                   'the same folder in another spelling');
});

test('the desktop side: the dialog, the written files, an update, a room link', async () => {
  const { host, standin, said, run } = page();
  standin.backup.nextPick = null;
  assert.deepEqual(await settled(host.invoke('backup_pick_folder')), { value: null }, 'cancelled');
  standin.backup.nextPick = '/tmp/x';
  await settled(host.invoke('backup_pick_folder'));
  await settled(host.invoke('backup_write', { root: '/tmp/x', rel: 'a/b.txt', data: 'olá', binary: false }));
  assert.deepEqual([...standin.backup.files.get('/tmp/x/a/b.txt')], [...new TextEncoder().encode('olá')]);

  await settled(host.invoke('notificar', { titulo: 'Nova mensagem', corpo: 'Ana: oi!' }));
  assert.ok(said.some((line) => line.includes('notificar') && line.includes('Nova mensagem')), said.join('\n'));

  run('window.seen = []; window.OrvalisUpdate = { pronta: (v) => seen.push("pronta " + v) };' +
      'window.OrvalisDesktop = { abrirLink: (p) => seen.push("abrirLink " + p) };');
  standin.updateReady('0.1.13');
  standin.openRoom('abc-123');
  assert.deepEqual([...run('seen')], ['pronta 0.1.13', 'abrirLink /room/abc-123']);
  assert.equal(await settled(host.invoke('instalar_atualizacao')), 'pending', 'a success never settles');
});
