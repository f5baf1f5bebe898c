// Runs in the bridge's isolated world of the top frame only. The page cannot
// reach this world's globals, so the handler and the origin reported here are
// the engine's, not the page's.
(() => {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.quadrel;
  if (!handler) return;
  const post = handler.postMessage.bind(handler);

  // Large calls go up as one fetch POST on the host's own scheme, several
  // times faster than a script message. The token (written in by the host)
  // marks the request as this relay's: the page never sees it, so nothing
  // the page sends there itself is accepted.
  const UPLOAD_URL = 'quadrel-ponte://localhost/invoke';
  const UPLOAD_TOKEN = '@UPLOAD_TOKEN@';
  const UPLOAD_FROM = 256 * 1024;
  const upload = window.fetch.bind(window);

  async function viaUpload(text) {
    const response = await upload(UPLOAD_URL, {
      method: 'POST', body: text, cache: 'no-store', credentials: 'omit',
      headers: { 'Content-Type': 'text/plain;charset=UTF-8', 'X-Quadrel-Ponte': UPLOAD_TOKEN },
    });
    const answer = await response.json();
    if (response.status !== 200) throw new Error(String(answer));
    if (answer.ok) return answer.value;
    throw new Error(answer.error);
  }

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
    const sent = text.length >= UPLOAD_FROM
      ? viaUpload(text)
      : post({ header, args: text.slice(newline + 1), origin: location.origin });
    sent.then(
      (value) => reply({ id, ok: true, value }),
      (error) => reply({ id, ok: false, error: String(error && error.message !== undefined ? error.message : error) }));
  });
})();
