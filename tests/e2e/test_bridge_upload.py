"""End-to-end tests of the bridge's upload path for large calls.

A call whose arguments are large goes up as a fetch POST on the host's own
scheme instead of a script message. From the page nothing changes: the same
answers, the same refusals. Everything else that can reach that scheme — the
page's own fetch with or without CORS, a synchronous request, a GET, an
image, a frame, a form post — is refused before any command runs, which the
test sees on disk: each forged request asks for a file that must never
appear. Run inside a private network namespace (see CMakeLists.txt).
"""

import base64
import json
import os
import shutil
import tempfile
import unittest

import quadrel as q
from harness import E2ETestCase
from pages import PageServer

GRANTED = "http://localhost:3001"
OTHER = "http://localhost:3002"
UPLOAD_URL = "quadrel-ponte://localhost/invoke"
# Above the size from which the relay uses the upload path.
LARGE = 384 * 1024

SCRIPT = """
const ROOT = %(root)s;
const UPLOAD_URL = %(url)s;
const LARGE_BYTES = %(large)d;
async function report(kind, data) {
  await fetch('/report', {method: 'POST', body: JSON.stringify(Object.assign({kind}, data))});
}
async function attempt(command, args) {
  try { return {ok: true, value: await window.QuadrelHost.invoke(command, args)}; }
  catch (reason) { return {ok: false, reason: String(reason), type: typeof reason}; }
}
function bytesOf(n) {
  const bytes = new Uint8Array(n);
  for (let i = 0; i < n; i++) bytes[i] = (i * 7 + (i >> 8)) & 255;
  return bytes;
}
function base64(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return btoa(text);
}
// A well-formed backup_write call, as the relay would send it, for a file
// that only appears if the request reached the command.
function forgedBody(name) {
  return JSON.stringify({id: 1, command: 'backup_write'}) + '\\n' +
         JSON.stringify({root: ROOT, rel: name, data: 'forjado', binary: false});
}
"""

GRANTED_PAGE = """<!doctype html><meta charset="utf-8"><title>upload</title><body><script>%(script)s
window.addEventListener('load', async () => {
  const data = base64(bytesOf(LARGE_BYTES));
  const results = {
    written: await attempt('backup_write', {root: ROOT, rel: 'grande/arquivo.bin', data, binary: true}),
    unchanged: await attempt('backup_write', {root: ROOT, rel: 'grande/arquivo.bin', data, binary: true}),
    missing: await attempt('backup_write', {root: ROOT + '/nao-existe', rel: 'x.txt', data, binary: false}),
    invalid: await attempt('backup_write', {root: ROOT, rel: 'invalido.bin', data: data + '=', binary: true}),
    badArgument: await attempt('backup_write', {root: ROOT, rel: 7, data, binary: false}),
    small: await attempt('backup_write', {root: ROOT, rel: 'pequeno.txt', data: 'oi', binary: false}),
  };

  const forged = {};
  async function status(name, promise) {
    try { const r = await promise; forged[name] = r.type === 'opaque' ? 'opaque' : r.status; }
    catch (e) { forged[name] = 'error'; }
  }
  await status('fetch', fetch(UPLOAD_URL, {method: 'POST', body: forgedBody('forjado-fetch.txt')}));
  await status('guessedToken', fetch(UPLOAD_URL, {method: 'POST', body: forgedBody('forjado-ficha.txt'),
      headers: {'X-Quadrel-Ponte': '0123456789abcdef0123456789abcdef'}}));
  await status('noCors', fetch(UPLOAD_URL, {method: 'POST', mode: 'no-cors', body: forgedBody('forjado-nocors.txt')}));
  await status('get', fetch(UPLOAD_URL + '?' + encodeURIComponent(forgedBody('forjado-get.txt'))));
  try {
    const xhr = new XMLHttpRequest();
    xhr.open('POST', UPLOAD_URL, false);
    xhr.send(forgedBody('forjado-sincrono.txt'));
    forged.syncXhr = xhr.status;
  } catch (e) { forged.syncXhr = 'error'; }
  forged.image = await new Promise((resolve) => {
    const image = new Image();
    image.onload = () => resolve('load');
    image.onerror = () => resolve('error');
    image.src = UPLOAD_URL;
  });
  forged.frame = await new Promise((resolve) => {
    const frame = document.createElement('iframe');
    frame.onload = () => resolve('load');
    frame.src = UPLOAD_URL;
    document.body.appendChild(frame);
  });
  forged.form = await new Promise((resolve) => {
    const frame = document.createElement('iframe');
    frame.name = 'alvo';
    frame.onload = () => resolve('load');
    document.body.appendChild(frame);
    const form = document.createElement('form');
    form.method = 'POST';
    form.action = UPLOAD_URL;
    form.target = 'alvo';
    form.enctype = 'text/plain';
    const field = document.createElement('input');
    field.name = forgedBody('forjado-form.txt');
    field.value = '';
    form.appendChild(field);
    document.body.appendChild(form);
    form.submit();
  });
  // Proof that the path still works after all of that.
  results.after = await attempt('backup_write', {root: ROOT, rel: 'depois.txt', data: 'x'.repeat(LARGE_BYTES),
                                                 binary: false});
  await report('granted', {results, forged});
});
</script>"""

# Large texts cross beside the JSON text, binary ones decoded in the relay
# when their Base64 is strict: the answers and files must be those of the
# JSON text all the same.
RAW_PAGE = """<!doctype html><meta charset="utf-8"><title>raw</title><body><script>%(script)s
window.addEventListener('load', async () => {
  const data = base64(bytesOf(LARGE_BYTES));
  const cut = data.length / 2;
  const text = 'ção 😀 \\\\ " \\n\\u0000'.repeat(Math.ceil(LARGE_BYTES / 12));
  const lone = 'a'.repeat(LARGE_BYTES) + '\\ud800';
  const write = (rel, data, binary) => attempt('backup_write', {root: ROOT, rel, data, binary});
  const results = {
    text: await write('texto.txt', text, false),
    textAgain: await write('texto.txt', text, false),
    loneLarge: await write('sozinho.txt', lone, false),
    loneSmall: await write('sozinho.txt', 'a\\ud800', false),
    binary: await write('binario.bin', data, true),
    binaryAgain: await write('binario.bin', data, true),
    binaryAsText: await write('base64.txt', data, false),
    whiteSpace: await write('ruim-espaco.bin', data.slice(0, cut) + '    ' + data.slice(cut + 4), true),
    newline: await write('ruim-linha.bin', data.slice(0, cut) + '\\n' + data.slice(cut + 1, -1), true),
    noPadding: await write('ruim-sem-padding.bin', data.slice(0, cut) + 'QQ', true),
    nonCanonical: await write('ruim-bits.bin', data.slice(0, cut) + 'QR==', true),
    urlSafe: await write('ruim-url.bin', data.replace(/\\+/g, '-').replace(/\\//g, '_'), true),
    paddingInside: await write('ruim-meio.bin', data.slice(0, cut) + 'QQ==' + data.slice(cut), true),
    getter: await attempt('backup_write', {root: ROOT, rel: 'getter.txt', get data() { return text; },
                                           binary: false}),
  };
  await report('raw', {results, text});
});
</script>"""

# From 2 MiB of text on, the relay sends a raw argument as 1 MiB pieces, a
# few in flight, and then the call that names them. A surrogate pair sits
# across the first piece boundary; the binary file's size leaves padding in
# the last piece; bad Base64 sits in a middle piece.
PIECE = 1024 * 1024
PIECES_PAGE = """<!doctype html><meta charset="utf-8"><title>pieces</title><body><script>%(script)s
window.addEventListener('load', async () => {
  const PIECE = %(piece)d;
  const data = base64(bytesOf(3 * PIECE + 1));
  const text = 'x'.repeat(PIECE - 1) + '\\ud83d\\ude00' + 'ção \\\\ "\\n'.repeat(PIECE / 4);
  const write = (rel, data, binary) => attempt('backup_write', {root: ROOT, rel, data, binary});
  // ASCII pieces go as their bytes; the first that is not (Latin-1 in one,
  // beyond Latin-1 in the other) goes to the engine's encoder, as do the
  // pieces after it.
  const ascii = 'a'.repeat(2 * PIECE) + 'b'.repeat(PIECE + 3);
  const latin = 'a'.repeat(2 * PIECE) + '\u00e9' + 'b'.repeat(PIECE) + 'c'.repeat(PIECE);
  const wide = 'a'.repeat(PIECE) + 'b'.repeat(PIECE) + '\u20ac' + 'c'.repeat(2 * PIECE);
  const middle = Math.floor(PIECE * 1.5);
  const [together1, together2] = await Promise.all([
    write('junto-1.bin', data, true), write('junto-2.txt', text, false)]);
  const results = {
    text: await write('texto.txt', text, false),
    textAgain: await write('texto.txt', text, false),
    binary: await write('binario.bin', data, true),
    binaryAgain: await write('binario.bin', data, true),
    badMiddle: await write('ruim-meio.bin', data.slice(0, middle) + '*' + data.slice(middle + 1), true),
    paddingAtPiece: await write('ruim-peca.bin', data.slice(0, PIECE - 4) + 'QQ==' + data.slice(PIECE), true),
    badArgument: await attempt('backup_write', {root: ROOT, rel: 7, data, binary: true}),
    ascii: await write('ascii.txt', ascii, false),
    latin: await write('latin.txt', latin, false),
    wide: await write('wide.txt', wide, false),
    together1, together2,
  };
  results.missing = await attempt('backup_write', {root: ROOT + '/nao-existe', rel: 'x.bin', data, binary: true});
  await report('pieces', {results});
});
</script>"""

FORWARD = """<!doctype html><script>location.href = '%s/page';</script>""" % OTHER

OTHER_PAGE = """<!doctype html><meta charset="utf-8"><title>other</title><script>%(script)s
window.addEventListener('load', async () => {
  const data = base64(bytesOf(LARGE_BYTES));
  await report('other', {
    host: typeof window.QuadrelHost,
    write: await attempt('backup_write', {root: ROOT, rel: 'outra-origem.bin', data, binary: true}),
  });
});
</script>"""


class UploadPathTest(E2ETestCase):
    time_limit = 240

    @classmethod
    def setUpClass(cls):
        q.binary()

    def setUp(self):
        super().setUp()
        self.root = tempfile.mkdtemp(prefix="quadrel-upload-")
        self.addCleanup(shutil.rmtree, self.root, True)
        self.script = SCRIPT % {"root": json.dumps(self.root), "url": json.dumps(UPLOAD_URL), "large": LARGE}

    def _report_of(self, pages, reporting_port, kind):
        """Serves pages ({port: {path: html}}), starts the program, and waits
        for the page on reporting_port to report kind."""
        servers = {}
        for port, paths in pages.items():
            servers[port] = PageServer(port, paths)
            self.addCleanup(servers[port].close)
        with self.session() as session:
            q.remember_backup_folders(session, self.root)
            program = q.start(session)
            q.wait_shown(session, program)
            return servers[reporting_port].report(kind, q.STARTUP)

    def _files(self):
        found = set()
        for folder, _, names in os.walk(self.root):
            for name in names:
                found.add(os.path.relpath(os.path.join(folder, name), self.root))
        return found

    def test_large_calls_answer_as_before_and_nothing_else_reaches_a_command(self):
        report = self._report_of({3001: {"/": GRANTED_PAGE % {"script": self.script}}}, 3001, "granted")

        results, forged = report["results"], report["forged"]
        self.assertEqual(results["written"], {"ok": True, "value": True})
        self.assertEqual(results["unchanged"], {"ok": True, "value": False})
        self.assertEqual(results["missing"], {"ok": False, "reason": "Pasta de backup não encontrada.",
                                              "type": "string"})
        self.assertEqual(results["invalid"], {"ok": False, "reason": "Arquivo inválido.", "type": "string"})
        self.assertFalse(results["badArgument"]["ok"])
        self.assertIn('"rel"', results["badArgument"]["reason"])
        self.assertEqual(results["small"], {"ok": True, "value": True})
        self.assertEqual(results["after"], {"ok": True, "value": True})
        with open(os.path.join(self.root, "grande", "arquivo.bin"), "rb") as f:
            written = f.read()
        self.assertEqual(written, bytes((i * 7 + (i >> 8)) & 255 for i in range(LARGE)))

        # Readable refusals are 403; the others fail or stay opaque. What
        # matters is the disk: no forged request created its file.
        self.assertEqual(forged["fetch"], 403)
        self.assertEqual(forged["guessedToken"], 403)
        self.assertEqual(forged["get"], 403)
        self.assertIn(forged["syncXhr"], (403, "error"))
        self.assertIn(forged["noCors"], ("opaque", "error"))
        self.assertEqual(self._files(), {"grande/arquivo.bin", "pequeno.txt", "depois.txt"}, forged)

    def test_large_texts_beside_the_json_text_answer_as_inside_it(self):
        report = self._report_of({3001: {"/": RAW_PAGE % {"script": self.script}}}, 3001, "raw")

        results, text = report["results"], report["text"]
        expected_bytes = bytes((i * 7 + (i >> 8)) & 255 for i in range(LARGE))
        self.assertEqual(results["text"], {"ok": True, "value": True})
        self.assertEqual(results["textAgain"], {"ok": True, "value": False})
        with open(os.path.join(self.root, "texto.txt"), "rb") as f:
            self.assertEqual(f.read(), text.encode("utf-8"))
        # A lone surrogate is refused by the JSON text's own rule, large or small.
        self.assertFalse(results["loneSmall"]["ok"])
        self.assertIn("JSON malformado", results["loneSmall"]["reason"])
        self.assertEqual(results["loneLarge"], results["loneSmall"])
        self.assertEqual(results["binary"], {"ok": True, "value": True})
        self.assertEqual(results["binaryAgain"], {"ok": True, "value": False})
        with open(os.path.join(self.root, "binario.bin"), "rb") as f:
            self.assertEqual(f.read(), expected_bytes)
        # Not binary: the Base64 text is the file.
        self.assertEqual(results["binaryAsText"], {"ok": True, "value": True})
        with open(os.path.join(self.root, "base64.txt"), "rb") as f:
            self.assertEqual(f.read(), base64.b64encode(expected_bytes))
        for bad in ("whiteSpace", "newline", "noPadding", "nonCanonical", "urlSafe", "paddingInside"):
            self.assertEqual(results[bad], {"ok": False, "reason": "Arquivo inválido.", "type": "string"}, bad)
        # A getter's value goes inside the JSON text, read once.
        self.assertEqual(results["getter"], {"ok": True, "value": True})
        self.assertEqual(self._files(), {"texto.txt", "binario.bin", "base64.txt", "getter.txt"})

    def test_raw_arguments_in_pieces_arrive_whole_and_in_order(self):
        report = self._report_of({3001: {"/": PIECES_PAGE % {"script": self.script, "piece": PIECE}}}, 3001, "pieces")

        results = report["results"]
        expected_bytes = bytes((i * 7 + (i >> 8)) & 255 for i in range(3 * PIECE + 1))
        expected_text = "x" * (PIECE - 1) + "\U0001F600" + 'ção \\ "\n' * (PIECE // 4)
        for name in ("text", "binary", "together1", "together2", "ascii", "latin", "wide"):
            self.assertEqual(results[name], {"ok": True, "value": True}, name)
        for name in ("textAgain", "binaryAgain"):
            self.assertEqual(results[name], {"ok": True, "value": False}, name)
        for name in ("binario.bin", "junto-1.bin"):
            with open(os.path.join(self.root, name), "rb") as f:
                self.assertEqual(f.read(), expected_bytes, name)
        for name in ("texto.txt", "junto-2.txt"):
            with open(os.path.join(self.root, name), "rb") as f:
                self.assertEqual(f.read(), expected_text.encode("utf-8"), name)
        for name, expected in (("ascii.txt", "a" * (2 * PIECE) + "b" * (PIECE + 3)),
                               ("latin.txt", "a" * (2 * PIECE) + "\u00e9" + "b" * PIECE + "c" * PIECE),
                               ("wide.txt", "a" * PIECE + "b" * PIECE + "\u20ac" + "c" * (2 * PIECE))):
            with open(os.path.join(self.root, name), "rb") as f:
                self.assertEqual(f.read(), expected.encode("utf-8"), name)
        for bad in ("badMiddle", "paddingAtPiece"):
            self.assertEqual(results[bad], {"ok": False, "reason": "Arquivo inválido.", "type": "string"}, bad)
        self.assertEqual(results["missing"], {"ok": False, "reason": "Pasta de backup não encontrada.",
                                              "type": "string"})
        self.assertFalse(results["badArgument"]["ok"])
        self.assertIn('"rel"', results["badArgument"]["reason"])
        self.assertEqual(self._files(), {"texto.txt", "binario.bin", "junto-1.bin", "junto-2.txt",
                                         "ascii.txt", "latin.txt", "wide.txt"})

    def test_large_call_from_another_origin_is_refused(self):
        report = self._report_of({3001: {"/": FORWARD}, 3002: {"/page": OTHER_PAGE % {"script": self.script}}},
                                 3002, "other")
        self.assertEqual(report["host"], "object")
        self.assertFalse(report["write"]["ok"])
        self.assertEqual(report["write"]["type"], "string")
        self.assertIn("não é permitido", report["write"]["reason"])
        self.assertEqual(self._files(), set())


if __name__ == "__main__":
    unittest.main()
