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

  // How many bytes the Base64 text stands for, when the call is one whose
  // text may be decoded here; null otherwise.
  function decodedSize(command, key, argsJson, text) {
    if (typeof setFromBase64 !== 'function' || command !== 'backup_write' || key !== 'data') return null;
    let args;
    try { args = JSON.parse(argsJson); } catch (_) { return null; }
    const n = text.length;
    if (!args || args.binary !== true || n % 4 !== 0) return null;
    const padding = n === 0 || text[n - 1] !== '=' ? 0 : text[n - 2] !== '=' ? 1 : 2;
    return n / 4 * 3 - padding;
  }

  // Decodes text (a whole number of Base64 quanta) after head; null when
  // the engine's strict decoder does not take all of it into size bytes.
  function decodeAfter(head, text, size) {
    const body = new Uint8Array(head.length + size);
    body.set(head);
    try {
      const done = setFromBase64.call(body.subarray(head.length), text,
                                      { alphabet: 'base64', lastChunkHandling: 'strict' });
      if (done.read === text.length && done.written === size) return body;
    } catch (_) {}
    return null;
  }

  const encoder = new TextEncoder();

  function decodedBody(command, key, argsJson, text) {
    const size = decodedSize(command, key, argsJson, text);
    if (size === null) return null;
    return decodeAfter(encoder.encode(JSON.stringify({ command, raw: key, decoded: true }) + '\n' + argsJson + '\n'),
                       text, size);
  }

  // The engine turns a string body into UTF-8 one character at a time, and
  // that is most of what a large text costs here. For ASCII, whose UTF-8
  // bytes are its Latin-1 bytes, its Base64 coders are much faster: btoa
  // takes the Latin-1 bytes (and throws past U+00FF), setFromBase64 puts them
  // in place, and a pass over whole words finds any byte above 0x7F, which
  // would be Latin-1, not UTF-8.
  const btoa = window.btoa.bind(window);

  function asciiFrom(bytes, from) {
    let high = 0;
    let i = from;
    for (; i < bytes.length && (bytes.byteOffset + i) % 4 !== 0; i++) high |= bytes[i];
    const words = new Uint32Array(bytes.buffer, bytes.byteOffset + i, (bytes.length - i) >> 2);
    for (let w = 0; w < words.length; w++) high |= words[w];
    for (i += words.length * 4; i < bytes.length; i++) high |= bytes[i];
    return (high & 0x80808080) === 0;
  }

  // The line, then the text's bytes, when the text is ASCII; null otherwise.
  function asciiBody(line, text) {
    if (typeof setFromBase64 !== 'function') return null;
    const head = encoder.encode(line);
    const body = new Uint8Array(head.length + text.length);
    body.set(head);
    try {
      const done = setFromBase64.call(body.subarray(head.length), btoa(text), { alphabet: 'base64' });
      if (done.written !== text.length) return null;
    } catch (_) {
      return null;
    }
    return asciiFrom(body, head.length) ? body : null;
  }

  // From this length on, a raw text goes up in pieces, a few at a time: the
  // engine copies a body of tens of MiB through fresh memory several times,
  // where pieces of about 1 MiB reuse warm buffers. A piece of text is a
  // whole number of Base64 quanta, so each one decodes alone.
  const PIECES_FROM = 2 * 1024 * 1024;
  const PIECE = 1024 * 1024;
  const IN_FLIGHT = 4;

  function newUploadId() {
    const words = new Uint32Array(2);
    crypto.getRandomValues(words);
    return (words[0] & 0x1fffff) * 0x100000000 + words[1];
  }

  // Where each piece of text ends: every PIECE characters, one further when
  // that would split a surrogate pair.
  function pieceEnds(text) {
    const ends = [];
    for (let end = 0; end < text.length;) {
      end = Math.min(text.length, end + PIECE);
      const last = text.charCodeAt(end - 1);
      if (end < text.length && last >= 0xd800 && last <= 0xdbff) end++;
      ends.push(end);
    }
    return ends;
  }

  // Sends count pieces, IN_FLIGHT at a time; the first refusal stops the
  // rest. pieceBody(index, line) gives the body of one piece, or null when
  // it cannot be made (its Base64 does not decode).
  async function sendPieces(count, size, pieceBody) {
    const upload = newUploadId();
    let next = 0;
    let failed = false;
    async function lane() {
      while (!failed && next < count) {
        const index = next++;
        const body = pieceBody(index, JSON.stringify({ upload, index, count, size }) + '\n');
        if (body === null) failed = true;
        else await send(body).catch((error) => { failed = true; throw error; });
      }
    }
    await Promise.all(Array.from({ length: Math.min(IN_FLIGHT, count) }, lane));
    return failed ? null : upload;
  }

  async function viaPieces(command, key, argsJson, text) {
    const ends = pieceEnds(text);
    const size = decodedSize(command, key, argsJson, text);
    let upload = null;
    let decoded = false;
    if (size !== null) {
      // A piece of Base64 is PIECE characters, a multiple of four; only
      // the last may carry padding.
      const bytesPerPiece = PIECE / 4 * 3;
      upload = await sendPieces(ends.length, size, (index, line) => {
        const from = index * PIECE;
        const end = Math.min(text.length, from + PIECE);
        const bytes = index === ends.length - 1 ? size - index * bytesPerPiece : bytesPerPiece;
        return decodeAfter(encoder.encode(line), text.slice(from, end), bytes);
      });
      decoded = upload !== null;
    }
    if (upload === null) {
      let ascii = true;
      upload = await sendPieces(ends.length, text.length, (index, line) => {
        const piece = text.slice(index === 0 ? 0 : ends[index - 1], ends[index]);
        const bytes = ascii ? asciiBody(line, piece) : null;
        // Once a piece is not ASCII the rest most likely are not either:
        // they go straight to the engine's encoder.
        if (bytes === null) ascii = false;
        return bytes || line + piece;
      });
    }
    if (upload === null) throw new Error('Chamada malformada.');
    return send(JSON.stringify({ command, raw: key, decoded, upload, count: ends.length }) + '\n' + argsJson);
  }

  // A call whose large text came beside its JSON: the header line, the
  // JSON text and then the text's own bytes (see the host's upload path).
  function viaUploadRaw(command, key, argsJson, text) {
    if (text.length >= PIECES_FROM) return viaPieces(command, key, argsJson, text);
    const line = JSON.stringify({ command, raw: key }) + '\n' + argsJson + '\n';
    return send(decodedBody(command, key, argsJson, text) || asciiBody(line, text) || line + text);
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
