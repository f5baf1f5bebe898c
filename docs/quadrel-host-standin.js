// A stand-in for the Quadrel desktop host, for building and testing a page
// in any browser. Load it before the page's own scripts:
//
//   <script src="quadrel-host-standin.js" data-version="0.1.12" data-platform="linux"></script>
//
// Inside the desktop program `window.QuadrelHost` already exists and this
// script does nothing, so a page may keep loading it there. Elsewhere it
// defines a `QuadrelHost` of the same shape that answers every command as
// page-api.md says the program does — the same values, the same rejection
// texts for bad arguments, in the same order of checks — and writes what the
// desktop would do to the console. Backup files are kept in memory.
//
// `window.QuadrelHostStandin` drives what in the program comes from the
// desktop or the service: the folder the dialog picks, the files written,
// an update that is ready, a room link.
(() => {
  'use strict';
  const root = typeof window !== 'undefined' ? window : globalThis;
  if (root.QuadrelHost) return;

  const script = typeof document !== 'undefined' && document.currentScript;
  const option = (name) => (script && script.dataset && script.dataset[name]) || undefined;
  const agent = (root.navigator && root.navigator.userAgent) || '';
  const platform = option('platform') === 'windows' || option('platform') === 'linux' ? option('platform')
    : /Windows/.test(agent) ? 'windows' : 'linux';
  const version = option('version') || '0.0.0';
  const say = (...parts) => console.info('[QuadrelHost stand-in]', ...parts);

  const COMMANDS = ['conectar', 'notificar', 'chamar_atencao', 'definir_selo', 'instalar_atualizacao',
    'backup_pick_folder', 'backup_write', 'backup_open_folder'];
  const MAX_DEPTH = 64;
  const MAX_UINT = 4294967295;
  const BADGE_SIDE = 64;
  const KEPT_FOLDERS = 32;
  const FOLDER_NOT_FOUND = 'Pasta de backup não encontrada.';
  const INVALID_PATH = 'Caminho inválido no backup.';
  const INVALID_FILE = 'Arquivo inválido.';

  // Thrown by a check; the call rejects with its text.
  class Refusal {
    constructor(text) { this.text = text; }
  }

  // How deep arrays and objects nest in a JSON text, strings skipped.
  function depth(json) {
    let now = 0, most = 0, inText = false, escaped = false;
    for (const c of json) {
      if (inText) {
        if (escaped) escaped = false;
        else if (c === '\\') escaped = true;
        else if (c === '"') inText = false;
      } else if (c === '"') inText = true;
      else if (c === '[' || c === '{') most = Math.max(most, ++now);
      else if ((c === ']' || c === '}') && now > 0) --now;
    }
    return most;
  }

  // The arguments as the host reads them: keys checked in the command's
  // order, the first missing or mistyped one named.
  function typed(command, args) {
    const isObject = args !== null && typeof args === 'object' && !Array.isArray(args);
    const need = (key, type, fits) => {
      if (!isObject || !Object.prototype.hasOwnProperty.call(args, key) || !fits(args[key]))
        throw new Refusal(`Argumento inválido para o comando "${command}": a chave "${key}" deve ser ${type}.`);
      return args[key];
    };
    const uint = (v, most) => typeof v === 'number' && Number.isInteger(v) && v >= 0 && v <= most;
    return {
      text: (key) => need(key, 'um texto', (v) => typeof v === 'string'),
      uint: (key) => need(key, 'um inteiro de 0 a 4294967295', (v) => uint(v, MAX_UINT)),
      bool: (key) => need(key, 'true ou false', (v) => typeof v === 'boolean'),
      bytes: (key) => need(key, 'uma lista de inteiros de 0 a 255',
        (v) => Array.isArray(v) && v.every((b) => uint(b, 255))),
    };
  }

  // -- the backup folder, in memory ---------------------------------------

  const backup = {
    // What the next backup_pick_folder answers: a path, or null (cancelled).
    nextPick: platform === 'windows' ? 'C:\\Users\\usuario\\Backup Orvalis' : '/home/usuario/Backup Orvalis',
    picked: [],             // the folders picked, newest first
    files: new Map(),       // "<folder>/<a>/<b>" → Uint8Array
  };
  const separators = /[\\/]/;
  const trimmed = (folder) => (folder.length > 1 ? folder.replace(/[\\/]+$/, '') : folder);
  const sameFolder = (a, b) => (platform === 'windows'
    ? trimmed(a).replace(/\//g, '\\').toLowerCase() === trimmed(b).replace(/\//g, '\\').toLowerCase()
    : trimmed(a) === trimmed(b));
  const pickedFolder = (folder) => backup.picked.find((p) => sameFolder(p, folder));

  const WINDOWS_DEVICES = /^(CON|PRN|AUX|NUL|CONIN\$|CONOUT\$|(COM|LPT)[0-9¹²³])$/i;
  function allowedName(name) {
    if (platform !== 'windows') return true;
    if (/[\u0000-\u001f:<>"|?*]/.test(name) || /[. ]$/.test(name)) return false;
    return !WINDOWS_DEVICES.test(name.split('.')[0].replace(/ +$/, ''));
  }

  // The names below the folder, or null for a path that leaves it or names
  // no file.
  function components(rel) {
    if (rel === '' || separators.test(rel[0]) || /^[A-Za-z]:/.test(rel) || rel.includes('\u0000')) return null;
    const names = [];
    const parts = rel.split(separators);
    for (let i = 0; i < parts.length; ++i) {
      const name = parts[i];
      if (name === '..') return null;
      if (name === '.') {
        if (i === 0) return null;   // "./x" is relative to a current folder, not a name
      } else if (name !== '') {
        if (!allowedName(name)) return null;
        names.push(name);
      }
    }
    return names.length ? names : null;
  }

  const BASE64 = /^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$/;
  const ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
  function strictBase64(text) {
    if (!BASE64.test(text)) return null;
    // The bits the padding leaves over must be zero: one spelling per file.
    const pad = text.endsWith('==') ? 2 : text.endsWith('=') ? 1 : 0;
    if (pad) {
      const last = ALPHABET.indexOf(text[text.length - pad - 1]);
      if ((pad === 2 && (last & 0x0f)) || (pad === 1 && (last & 0x03))) return null;
    }
    const binary = atob(text);
    return Uint8Array.from(binary, (c) => c.charCodeAt(0));
  }

  const equalBytes = (a, b) => a.length === b.length && a.every((v, i) => v === b[i]);

  function write(args) {
    const folder = pickedFolder(args.text('root'));
    const rel = args.text('rel');
    const data = args.text('data');
    const binary = args.bool('binary');
    if (!folder) throw new Refusal(FOLDER_NOT_FOUND);
    const names = components(rel);
    if (!names) throw new Refusal(INVALID_PATH);
    const bytes = binary ? strictBase64(data) : new TextEncoder().encode(data);
    if (!bytes) throw new Refusal(INVALID_FILE);
    const key = [trimmed(folder), ...names].join(platform === 'windows' ? '\\' : '/');
    const kept = backup.files.get(key);
    if (kept && equalBytes(kept, bytes)) {
      say('backup_write', key, 'unchanged');
      return false;
    }
    backup.files.set(key, bytes);
    say('backup_write', key, `${bytes.length} bytes`);
    return true;
  }

  // -- the commands -------------------------------------------------------

  let updateReady = null;   // the version announced with OrvalisUpdate.pronta
  let maximized = false;

  const BODIES = {
    conectar: () => { say('conectar: a new service check'); return null; },
    notificar: (a) => {
      const titulo = a.text('titulo');
      const corpo = a.text('corpo');
      say('notificar', { titulo, corpo });
      return null;
    },
    chamar_atencao: () => { say('chamar_atencao'); return null; },
    definir_selo: (a) => {
      const rgba = a.bytes('rgba');
      const largura = a.uint('largura');
      const altura = a.uint('altura');
      if (rgba.length === 0) { say('definir_selo: badge removed'); return null; }
      if (largura < 1 || largura > BADGE_SIDE || altura < 1 || altura > BADGE_SIDE ||
          rgba.length !== largura * altura * 4) throw new Refusal('Imagem do contador inválida.');
      say(`definir_selo: ${largura}×${altura} badge`);
      return null;
    },
    instalar_atualizacao: () => {
      if (!updateReady) throw new Refusal('Nenhuma atualização baixada.');
      say(`instalar_atualizacao: the program would restart into ${updateReady}; the call never settles`);
      return NEVER;
    },
    backup_pick_folder: () => {
      const folder = backup.nextPick;
      say('backup_pick_folder:', folder === null ? 'cancelled' : folder);
      if (folder === null) return null;
      backup.picked = [folder, ...backup.picked.filter((p) => !sameFolder(p, folder))].slice(0, KEPT_FOLDERS);
      return folder;
    },
    backup_write: write,
    backup_open_folder: (a) => {
      const folder = pickedFolder(a.text('root'));
      if (!folder) throw new Refusal(FOLDER_NOT_FOUND);
      say('backup_open_folder', folder);
      return null;
    },
  };
  const NEVER = {};

  function invoke(command, args) {
    return new Promise((resolve, reject) => {
      const name = String(command);
      let json;
      try {
        json = JSON.stringify(args === undefined ? {} : args);
      } catch (error) {
        reject(String(error && error.message || error));
        return;
      }
      if (json === undefined) json = 'null';
      // Answered later, as the program's answers are: never within the call.
      setTimeout(() => {
        // The window controls are commands of the bridge as well.
        if (Object.prototype.hasOwnProperty.call(CONTROLS, name)) return resolve(CONTROLS[name]());
        if (!COMMANDS.includes(name)) return reject(`O comando "${name}" não é permitido nesta página.`);
        if (depth(json) > MAX_DEPTH)
          return reject(`Argumentos inválidos para o comando "${name}": aninhamento excessivo.`);
        try {
          const answer = BODIES[name](typed(name, JSON.parse(json)));
          if (answer !== NEVER) resolve(answer);
        } catch (error) {
          if (error instanceof Refusal) reject(error.text);
          else throw error;
        }
      }, 0);
    });
  }

  const CONTROLS = {
    'window.minimize': () => { say('window.minimize'); return null; },
    'window.toggle_maximize': () => { maximized = !maximized; say('window.toggle_maximize:', maximized); return null; },
    'window.close': () => { say('window.close: the program would hide the window to the tray'); return null; },
    'window.start_dragging': () => { say('window.start_dragging'); return null; },
    'window.is_maximized': () => maximized,
  };

  const currentWindow = Object.freeze({
    minimize: () => invoke('window.minimize'),
    toggleMaximize: () => invoke('window.toggle_maximize'),
    close: () => invoke('window.close'),
    startDragging: () => invoke('window.start_dragging'),
    isMaximized: () => invoke('window.is_maximized'),
  });

  Object.defineProperty(root, 'QuadrelHost', {
    value: Object.freeze({ invoke, window: currentWindow, version, platform }),
    enumerable: false,
    configurable: false,
    writable: false,
  });

  // What the desktop and the service do in the program, on demand. The hook
  // calls are the program's scripts (page-api.md, "Hooks the host calls").
  Object.defineProperty(root, 'QuadrelHostStandin', {
    value: Object.freeze({
      backup,
      // A background update is ready: OrvalisUpdate.pronta("<version>").
      updateReady(next) {
        updateReady = String(next);
        if (root.OrvalisUpdate) root.OrvalisUpdate.pronta(updateReady);
      },
      // A room link opened on the desktop: OrvalisDesktop.abrirLink("/room/<id>").
      openRoom(id) {
        if (root.OrvalisDesktop) root.OrvalisDesktop.abrirLink('/room/' + String(id));
      },
    }),
    enumerable: false,
  });
  say(`QuadrelHost ${version} (${platform}) stands in for the desktop program`);
})();
