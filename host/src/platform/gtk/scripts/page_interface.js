// The page-side interface of the host, defined in the page's own world of
// every top-level document of the window. It holds no privilege: requests go
// through DOM events to the bridge's isolated world, which alone can reach
// the host and which reports the document's real origin.
(() => {
  'use strict';
  if (window.QuadrelHost) return;

  const REQUEST = 'quadrel:request';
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

  function call(command, args) {
    return new Promise((resolve, reject) => {
      let argsJson;
      try {
        argsJson = JSON.stringify(args === undefined ? {} : args);
      } catch (error) {
        reject(String(error && error.message || error));
        return;
      }
      if (argsJson === undefined) argsJson = 'null';
      const id = nextId++;
      pending.set(id, { resolve, reject });
      // One string: a small header line, then the arguments as sent, so a
      // large argument is serialised once.
      const header = JSON.stringify({ id, command: String(command) });
      document.dispatchEvent(new CustomEvent(REQUEST, { detail: header + '\n' + argsJson }));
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
    value: Object.freeze({ invoke: (command, args) => call(command, args), window: currentWindow }),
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
