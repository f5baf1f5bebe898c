"""End-to-end tests of the page bridge: which pages reach the host's commands.

The program's compiled-in origin is the development origin http://localhost:3001.
A loopback server there answers the health request, so the program moves on
to its page; that page calls commands and reports what it got back. Pages on
other origins, frames and pages racing a navigation must get nothing, and the
desktop must show no side effect of their calls. Run inside a private
network namespace (see CMakeLists.txt), so port 3001 is ours alone.
"""

import json
import unittest

import quadrel as q
from harness import E2ETestCase, holds_throughout, wait_until
from pages import PageServer

GRANTED = "http://localhost:3001"
OTHER = "http://localhost:3002"

REPORT = """
async function report(kind, data) {
  await fetch('/report', {method: 'POST', body: JSON.stringify(Object.assign({kind}, data))});
}
async function attempt(command, args) {
  try { return {ok: true, value: await window.QuadrelHost.invoke(command, args)}; }
  catch (reason) { return {ok: false, reason: String(reason), type: typeof reason}; }
}
"""

GRANTED_PAGE = """<!doctype html><meta charset="utf-8"><title>granted</title>
<iframe id="same" src="/frame"></iframe><iframe id="cross" src="%(other)s/frame"></iframe>
<script>%(report)s
window.addEventListener('load', async () => {
  const results = {
    host: typeof window.QuadrelHost,
    attention: await attempt('chamar_atencao', {}),
    notify: await attempt('notificar', {titulo: 'permitido', corpo: 'corpo'}),
    missing: await attempt('notificar', {corpo: 'sem titulo'}),
    // JavaScript writes 16.0 as 16; a real fraction shows the refusal.
    fraction: await attempt('definir_selo', {rgba: [], largura: 16.5, altura: 16}),
    badge: await attempt('definir_selo', {rgba: [1, 2, 3], largura: 1, altura: 1}),
    unknown: await attempt('Notificar', {titulo: 'x', corpo: 'y'}),
    install: await attempt('instalar_atualizacao', {}),
    maximized: await attempt('window.is_maximized'),
    sameFrameHost: typeof document.getElementById('same').contentWindow.QuadrelHost,
    confirmed: await (async () => { try { await window.confirm('?'); return 'resolved'; }
                                    catch (e) { return 'rejected'; } })(),
  };
  await report('granted', results);
});
</script>""" % {"other": OTHER, "report": REPORT}

FRAME_PAGE = """<!doctype html><meta charset="utf-8"><script>%(report)s
(async () => {
  // A frame has no interface of its own; it may try the top window's relay
  // through events on its own document, which nothing listens to.
  document.dispatchEvent(new CustomEvent('quadrel:request',
      {detail: JSON.stringify({id: 1, command: 'notificar'}) + '\\n' +
               JSON.stringify({titulo: 'proibido-frame', corpo: ''})}));
  await report('frame', {host: typeof window.QuadrelHost, origin: location.origin});
})();
</script>""" % {"report": REPORT}

OTHER_PAGE = """<!doctype html><meta charset="utf-8"><title>other</title><script>%(report)s
window.addEventListener('load', async () => {
  const host = typeof window.QuadrelHost;
  const notify = host === 'object' ? await attempt('notificar', {titulo: 'proibido', corpo: ''}) : null;
  await report('other', {host, notify});
});
</script>""" % {"report": REPORT}

# The ungranted page fires a call and at once navigates to the granted
# origin: the call must be refused whichever document the host sees by then.
RACE_PAGE = """<!doctype html><meta charset="utf-8"><script>
window.addEventListener('load', () => {
  if (window.QuadrelHost) window.QuadrelHost.invoke('notificar', {titulo: 'proibido-corrida', corpo: ''}).catch(() => {});
  location.href = '%(granted)s/after-race';
});
</script>""" % {"granted": GRANTED}

AFTER_RACE_PAGE = """<!doctype html><meta charset="utf-8"><script>%(report)s
window.addEventListener('load', () => report('after-race', {}));
</script>""" % {"report": REPORT}


class BridgeTest(E2ETestCase):
    time_limit = 240

    @classmethod
    def setUpClass(cls):
        q.binary()

    def _servers(self, granted_pages, other_pages):
        granted = PageServer(3001, granted_pages)
        self.addCleanup(granted.close)
        other = PageServer(3002, other_pages)
        self.addCleanup(other.close)
        return granted, other

    def _summaries(self, session):
        return [n.summary for n in session.notifications.notifications()]

    def test_granted_page_gets_one_answer_per_call_and_others_get_nothing(self):
        index = GRANTED_PAGE.replace("</script>", "</script><a id=next href='%s/page'>next</a>" % OTHER, 1)
        granted, other = self._servers({"/": index, "/frame": FRAME_PAGE},
                                       {"/frame": FRAME_PAGE, "/page": OTHER_PAGE})
        with self.session() as session:
            program = q.start(session)
            q.wait_shown(session, program)
            results = granted.report("granted", q.STARTUP)

            self.assertEqual(results["host"], "object")
            self.assertEqual(results["attention"], {"ok": True, "value": None})
            self.assertEqual(results["notify"], {"ok": True, "value": None})
            for key in ("missing", "fraction", "unknown"):
                self.assertFalse(results[key]["ok"], key)
                self.assertEqual(results[key]["type"], "string", key)
            self.assertIn('"titulo"', results["missing"]["reason"])
            self.assertIn('"largura"', results["fraction"]["reason"])
            self.assertEqual(results["badge"]["reason"], "Imagem do contador inválida.")
            self.assertEqual(results["install"]["reason"], "Nenhuma atualização baixada.")
            self.assertEqual(results["maximized"], {"ok": True, "value": False})
            self.assertEqual(results["sameFrameHost"], "undefined")
            self.assertEqual(results["confirmed"], "rejected")

            frame = other.report("frame", q.REACTION)
            self.assertEqual(frame["host"], "undefined")
            self.assertEqual(frame["origin"], OTHER)

            wait_until(lambda: "permitido" in self._summaries(session), q.REACTION,
                       "the granted page's notification is shown")
            self.assertNotIn("proibido-frame", self._summaries(session))

    def test_ungranted_origin_and_a_call_racing_a_navigation_are_refused(self):
        forward = """<!doctype html><script>location.href = '%s/race';</script>""" % OTHER
        granted, other = self._servers({"/": forward, "/after-race": AFTER_RACE_PAGE},
                                       {"/race": RACE_PAGE, "/page": OTHER_PAGE})
        with self.session() as session:
            program = q.start(session)
            q.wait_shown(session, program)
            granted.report("after-race", q.STARTUP)
            # The page on the other origin has the interface object (it is
            # injected everywhere) but every call from it is refused.
            holds_throughout(lambda: not any(s.startswith("proibido") for s in self._summaries(session)), 3,
                             "a refused call showed a notification")


class OtherOriginPageTest(E2ETestCase):
    time_limit = 240

    def test_page_on_another_port_is_refused_before_any_host_code_runs(self):
        forward = """<!doctype html><script>location.href = '%s/page';</script>""" % OTHER
        granted = PageServer(3001, {"/": forward})
        self.addCleanup(granted.close)
        other = PageServer(3002, {"/page": OTHER_PAGE})
        self.addCleanup(other.close)
        with self.session() as session:
            program = q.start(session)
            q.wait_shown(session, program)
            result = other.report("other", q.STARTUP)
            self.assertEqual(result["host"], "object")
            self.assertFalse(result["notify"]["ok"])
            self.assertIn("não é permitido", result["notify"]["reason"])
            holds_throughout(lambda: not session.notifications.notifications(), 2,
                             "a refused call showed a notification")


if __name__ == "__main__":
    unittest.main()
