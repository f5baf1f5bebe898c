// Runs in the bridge's isolated world of the top frame only. The page cannot
// reach this world's globals, so the handler and the origin reported here are
// the engine's, not the page's.
(() => {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.quadrel;
  if (!handler) return;
  const post = handler.postMessage.bind(handler);

  function reply(message) {
    document.dispatchEvent(new CustomEvent('quadrel:reply', { detail: JSON.stringify(message) }));
  }

  document.addEventListener('quadrel:request', (event) => {
    const text = event.detail;
    if (typeof text !== 'string') return;
    const newline = text.indexOf('\n');
    if (newline < 0) return;
    const header = text.slice(0, newline);
    let id;
    try { id = JSON.parse(header).id; } catch (_) { return; }
    if (!Number.isSafeInteger(id)) return;
    post({ header, args: text.slice(newline + 1), origin: location.origin }).then(
      (value) => reply({ id, ok: true, value }),
      (error) => reply({ id, ok: false, error: String(error && error.message !== undefined ? error.message : error) }));
  });
})();
