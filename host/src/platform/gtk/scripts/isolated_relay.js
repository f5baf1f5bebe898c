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

  async function send(body) {
    const response = await upload(UPLOAD_URL, {
      method: 'POST', body, cache: 'no-store', credentials: 'omit',
      headers: { 'Content-Type': 'text/plain;charset=UTF-8', 'X-Quadrel-Ponte': UPLOAD_TOKEN },
    });
    const answer = await response.json();
    if (response.status !== 200) throw new Error(String(answer));
    if (answer.ok) return answer.value;
    throw new Error(answer.error);
  }

  // Base64 of a binary backup file is decoded here, into the request body
  // itself, when it is strict: the standard alphabet, canonical padding and
  // trailing bits. The engine's decoder skips white space; the length check
  // rules that out, since every character must then carry six bits. On any
  // doubt the text goes as it is and the host judges it.
  const setFromBase64 = Uint8Array.prototype.setFromBase64;

  function decodedBody(command, key, argsJson, text) {
    if (typeof setFromBase64 !== 'function' || command !== 'backup_write' || key !== 'data') return null;
    let args;
    try { args = JSON.parse(argsJson); } catch (_) { return null; }
    const n = text.length;
    if (!args || args.binary !== true || n % 4 !== 0) return null;
    const padding = n === 0 || text[n - 1] !== '=' ? 0 : text[n - 2] !== '=' ? 1 : 2;
    const size = n / 4 * 3 - padding;
    const head = new TextEncoder().encode(JSON.stringify({ command, raw: key, decoded: true }) + '\n' + argsJson + '\n');
    const body = new Uint8Array(head.length + size);
    body.set(head);
    try {
      const done = setFromBase64.call(body.subarray(head.length), text,
                                      { alphabet: 'base64', lastChunkHandling: 'strict' });
      if (done.read === n && done.written === size) return body;
    } catch (_) {}
    return null;
  }

  // A call whose large text came beside its JSON: the header line, the
  // JSON text and then the text's own bytes (see the host's upload path).
  function viaUploadRaw(command, key, argsJson, text) {
    return send(decodedBody(command, key, argsJson, text) ||
                JSON.stringify({ command, raw: key }) + '\n' + argsJson + '\n' + text);
  }

  function reply(message) {
    document.dispatchEvent(new CustomEvent('quadrel:reply', { detail: JSON.stringify(message) }));
  }

  // The page's interface sends a raw text alone just before the call it
  // belongs to; it is kept only for that call.
  let rawText = null;
  document.addEventListener('quadrel:raw', (event) => {
    rawText = typeof event.detail === 'string' ? event.detail : null;
  });

  document.addEventListener('quadrel:request', (event) => {
    const raw = rawText;
    rawText = null;
    const text = event.detail;
    if (typeof text !== 'string') return;
    const newline = text.indexOf('\n');
    if (newline < 0) return;
    const header = text.slice(0, newline);
    let parsed;
    try { parsed = JSON.parse(header); } catch (_) { return; }
    const id = parsed && parsed.id;
    if (!Number.isSafeInteger(id)) return;
    let sent;
    if (parsed.raw !== undefined) {
      const argsJson = text.slice(newline + 1);
      // Only what the page's interface sends: a lone surrogate would reach
      // the host as U+FFFD, and a newline would end the JSON text early.
      sent = typeof parsed.raw === 'string' && typeof parsed.command === 'string' && raw !== null &&
             raw.isWellFormed() && argsJson.indexOf('\n') < 0
        ? viaUploadRaw(parsed.command, parsed.raw, argsJson, raw)
        : Promise.reject(new Error('Chamada malformada.'));
    } else {
      sent = text.length >= UPLOAD_FROM
        ? send(text)
        : post({ header, args: text.slice(newline + 1), origin: location.origin });
    }
    sent.then(
      (value) => reply({ id, ok: true, value }),
      (error) => reply({ id, ok: false, error: String(error && error.message !== undefined ? error.message : error) }));
  });
})();
