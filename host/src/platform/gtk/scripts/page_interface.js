// The page-side interface of the host, defined in the page's own world of
// every top-level document of the window. It holds no privilege: requests go
// through DOM events to the bridge's isolated world, which alone can reach
// the host and which reports the document's real origin.
(() => {
  'use strict';
  if (window.QuadrelHost) return;

  const REQUEST = 'quadrel:request';
  const RAW = 'quadrel:raw';
  const REPLY = 'quadrel:reply';
  const pending = new Map();
  let nextId = 1;

  document.addEventListener(REPLY, (event) => {
    let message;
    try { message = JSON.parse(event.detail); } catch (_) { return; }
    const waiting = pending.get(message.id);
    if (!waiting) return;
    pending.delete(message.id);
    if (message.ok) waiting.resolve(message.value);
    else waiting.reject(message.error);
  });

  // A text this long, the value of a key of a plain argument object, crosses
  // beside the JSON text: it is neither escaped here nor parsed by the host.
  // Only a well-formed one: what a lone surrogate becomes is the JSON
  // path's to say.
  const RAW_FROM = 256 * 1024;

  function rawKey(args) {
    if (args === null || typeof args !== 'object' || Array.isArray(args)) return undefined;
    const proto = Object.getPrototypeOf(args);
    if (proto !== Object.prototype && proto !== null) return undefined;
    // Descriptors, not values: no getter runs twice.
    const own = Object.getOwnPropertyDescriptors(args);
    if ('toJSON' in own) return undefined;
    for (const key of Object.keys(own)) {
      const value = own[key].value;
      if (own[key].enumerable && typeof value === 'string' && value.length >= RAW_FROM && value.isWellFormed()) return key;
    }
    return undefined;
  }

  // The arguments' JSON text, and the raw text taken out of it, if any.
  function serialise(args) {
    const key = rawKey(args);
    if (key !== undefined) {
      let raw;
      const json = JSON.stringify(args, function (name, value) {
        if (this === args && name === key && typeof value === 'string') {
          raw = value;
          return undefined;
        }
        return value;
      });
      if (raw !== undefined) return { json, key, raw };
    }
    const json = JSON.stringify(args);
    return { json: json === undefined ? 'null' : json };
  }

  function call(command, args) {
    return new Promise((resolve, reject) => {
      let parts;
      try {
        parts = serialise(args === undefined ? {} : args);
      } catch (error) {
        reject(String(error && error.message || error));
        return;
      }
      const id = nextId++;
      pending.set(id, { resolve, reject });
      const header = { id, command: String(command) };
      if (parts.key !== undefined) {
        header.raw = parts.key;
        // A string crosses between worlds as it is, an object would be
        // copied: the raw text goes alone, just before its call.
        document.dispatchEvent(new CustomEvent(RAW, { detail: parts.raw }));
      }
      // One string: a small header line, then the arguments as sent, so a
      // large argument is serialised once.
      document.dispatchEvent(new CustomEvent(REQUEST, { detail: JSON.stringify(header) + '\n' + parts.json }));
    });
  }

  const currentWindow = Object.freeze({
    minimize: () => call('window.minimize'),
    toggleMaximize: () => call('window.toggle_maximize'),
    close: () => call('window.close'),
    startDragging: () => call('window.start_dragging'),
    isMaximized: () => call('window.is_maximized'),
  });

  Object.defineProperty(window, 'QuadrelHost', {
    value: Object.freeze({
      invoke: (command, args) => call(command, args),
      window: currentWindow,
      // Written in by the host when it installs this script.
      version: "@QUADREL_VERSION@",
      platform: "@QUADREL_PLATFORM@",
    }),
    enumerable: false,
    configurable: false,
    writable: false,
  });

  // Frameless windows: pressing on a marked region drags the window, a
  // double click toggles maximise. Controls inside a region keep their clicks.
  const DRAG = 'data-quadrel-drag-region';
  const INTERACTIVE = 'button, a, input, select, textarea, label, [data-win], [contenteditable]';
  document.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || !(event.target instanceof Element)) return;
    const region = event.target.closest('[' + DRAG + ']');
    if (!region) return;
    const control = event.target.closest(INTERACTIVE);
    if (control && region.contains(control) && !control.hasAttribute(DRAG)) return;
    event.preventDefault();
    const command = event.detail >= 2 ? 'window.internal_toggle_maximize' : 'window.start_dragging';
    call(command).catch(() => {});
  }, true);
})();
