// The bridge's end in the page on Windows, in the top-level document only.
// The engine has no world apart for it: what makes a call trustworthy is
// that the host takes the calling document's address from the engine
// (the message's Source), never from anything written here or by the page.
// The engine's postMessage and event hook are taken before any page script
// runs, so a page cannot put itself between the interface and the host.
(() => {
  'use strict';
  if (window.top !== window) return;
  const webview = window.chrome && window.chrome.webview;
  if (!webview) return;
  const post = webview.postMessage.bind(webview);
  const listen = webview.addEventListener.bind(webview);

  // Answers carry this document's mark: an answer meant for the document
  // before a navigation is never taken for one of this document's calls.
  const words = new Uint32Array(4);
  crypto.getRandomValues(words);
  const mark = Array.from(words, (w) => w.toString(16).padStart(8, '0')).join('');

  function reply(message) {
    document.dispatchEvent(new CustomEvent('quadrel:reply', { detail: JSON.stringify(message) }));
  }

  listen('message', (event) => {
    const answer = event.data;
    if (!answer || answer.mark !== mark || !Number.isSafeInteger(answer.id)) return;
    reply(answer.ok ? { id: answer.id, ok: true, value: answer.value }
                    : { id: answer.id, ok: false, error: String(answer.error) });
  });

  // The page's interface sends a raw text alone just before the call it
  // belongs to. Here it goes back into the arguments, inside the message.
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
    let header;
    try { header = JSON.parse(text.slice(0, newline)); } catch (_) { return; }
    const id = header && header.id;
    if (!Number.isSafeInteger(id) || typeof header.command !== 'string') return;
    let args = text.slice(newline + 1);
    if (header.raw !== undefined) {
      let parsed;
      try { parsed = JSON.parse(args); } catch (_) { parsed = null; }
      if (typeof header.raw !== 'string' || raw === null || !parsed || typeof parsed !== 'object') {
        reply({ id, ok: false, error: 'Chamada malformada.' });
        return;
      }
      parsed[header.raw] = raw;
      args = JSON.stringify(parsed);
    }
    post({ mark, id, command: header.command, args });
  });
})();
