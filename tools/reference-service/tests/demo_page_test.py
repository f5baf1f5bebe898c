#!/usr/bin/python3
"""The demonstration page in a real WebKitGTK engine, against the real service.

Usage: demo_page_test.py PATH-TO-quadrel-reference-service
Run under a display and a private D-Bus session (CTest uses xvfb-run and
dbus-run-session). Exit status 77 means the engine is not available here.

Two loads of the page: as an ordinary browser tab, and with a stand-in
QuadrelHost defined before the page's own script, the way the desktop host
injects its object. The stand-in answers each command from a fixed table, so
the page's wiring of every form, answer and rejection can be checked through
the reports the page posts to the service.
"""

import json
import subprocess
import sys
import time
import urllib.request

try:
    import gi

    gi.require_version("Gtk", "3.0")
    gi.require_version("WebKit2", "4.1")
    from gi.repository import GLib, Gtk, WebKit2
except (ImportError, ValueError) as missing:
    print(f"skipped: {missing}")
    sys.exit(77)

LIMIT_S = 30

STAND_IN_HOST = r"""
(function () {
  const answers = {
    conectar: { ok: null },
    notificar: { ok: null },
    chamar_atencao: { ok: null },
    definir_selo: { error: 'Imagem do contador inválida.' },
    instalar_atualizacao: { error: 'Nenhuma atualização baixada.' },
    backup_pick_folder: { ok: '/tmp/pasta de backup' },
    backup_write: { ok: true },
    backup_open_folder: { error: 'Pasta de backup não encontrada.' },
  };
  window.QuadrelHost = {
    invoke(command, args) {
      const answer = answers[command];
      if (!answer) return Promise.reject('comando desconhecido: ' + command);
      return 'error' in answer ? Promise.reject(answer.error) : Promise.resolve(answer.ok);
    },
    window: {
      minimize: () => Promise.resolve(null),
      toggleMaximize: () => Promise.resolve(null),
      close: () => Promise.resolve(null),
      startDragging: () => Promise.resolve(null),
      isMaximized: () => Promise.resolve(false),
    },
  };
})();
"""


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class Service:
    def __init__(self, program):
        self.process = subprocess.Popen([program, "--port", "0"], stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline().strip()
        prefix = "listening on "
        check(line.startswith(prefix), f"unexpected first line {line!r}")
        self.origin = line[len(prefix):]

    def get(self, path):
        with urllib.request.urlopen(self.origin + path, timeout=10) as answer:
            return json.load(answer)

    def clear(self):
        request = urllib.request.Request(self.origin + "/test/events/clear", data=b"", method="POST")
        urllib.request.urlopen(request, timeout=10).close()

    def reports(self):
        return [e["report"] for e in self.get("/test/events") if e["kind"] == "report"]

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=20)


def pump_until(condition, what):
    deadline = time.monotonic() + LIMIT_S
    while time.monotonic() < deadline:
        while GLib.MainContext.default().iteration(False):
            pass
        result = condition()
        if result:
            return result
        time.sleep(0.02)
    raise Failure(f"timed out waiting for {what}")


class Page:
    def __init__(self, with_host):
        manager = WebKit2.UserContentManager()
        if with_host:
            manager.add_script(WebKit2.UserScript.new(
                STAND_IN_HOST, WebKit2.UserContentInjectedFrames.TOP_FRAME,
                WebKit2.UserScriptInjectionTime.START, None, None))
        self.view = WebKit2.WebView.new_with_user_content_manager(manager)
        self.window = Gtk.Window()
        self.window.add(self.view)
        self.window.show_all()

    def load(self, url):
        self.view.load_uri(url)

    def run(self, script):
        """Evaluates a script and returns its value as JSON-decoded data."""
        box = {}

        def done(view, result):
            try:
                value = view.evaluate_javascript_finish(result)
                box["value"] = json.loads(value.to_json(0) or "null")
            except GLib.Error as error:
                box["error"] = error.message

        self.view.evaluate_javascript(script, -1, None, None, None, done)
        pump_until(lambda: box, "a script result")
        check("error" not in box, f"script failed: {box.get('error')}")
        return box["value"]

    def text(self, selector):
        return self.run(f"document.querySelector({json.dumps(selector)}).textContent")

    def close(self):
        self.window.destroy()


def wait_report(service, predicate, what):
    return pump_until(lambda: next((r for r in service.reports() if predicate(r)), None), what)


def command_report(service, command):
    return wait_report(service, lambda r: r.get("type") in ("command", "command-unavailable")
                       and r.get("command") == command, f"the report of {command}")


def test_outside_the_host(service):
    service.clear()
    page = Page(with_host=False)
    page.load(service.origin + "/room/abc-123")
    loaded = wait_report(service, lambda r: r.get("type") == "page-loaded", "page-loaded")
    check(loaded == {"type": "page-loaded", "host_present": False, "path": "/room/abc-123",
                     "room": "abc-123"}, f"page-loaded report {loaded}")
    check("ausente" in page.text("#host-estado"), "the page says the host is absent")
    # Screen readers name the title bar's controls by what they do, not by their glyphs.
    names = page.run("[...document.querySelectorAll('.botoes-janela button')].map((b) => b.ariaLabel)")
    check(names == ["Minimizar", "Maximizar ou restaurar", "Fechar"], f"title-bar button names {names}")
    check(page.text("#sala-atual") == "abc-123", "the room is shown")

    # The exact scripts the host evaluates for its two hooks.
    page.run('window.OrvalisUpdate && window.OrvalisUpdate.pronta("0.1.12")')
    page.run('window.OrvalisDesktop && window.OrvalisDesktop.abrirLink("/room/xyz-789")')
    pronta = wait_report(service, lambda r: r.get("hook") == "OrvalisUpdate.pronta", "pronta")
    check(pronta["args"] == ["0.1.12"], f"pronta report {pronta}")
    link = wait_report(service, lambda r: r.get("hook") == "OrvalisDesktop.abrirLink", "abrirLink")
    check(link["args"] == ["/room/xyz-789"], f"abrirLink report {link}")
    check(page.text("#atualizacao-pronta") == "0.1.12", "the ready version is shown")
    check(page.text("#ultimo-link") == "/room/xyz-789", "the opened link is shown")
    check(page.run("location.pathname") == "/room/xyz-789", "the room link moved the page")
    check(page.text("#sala-atual") == "xyz-789", "the new room is shown")

    page.run("document.querySelector('#comando-notificar').requestSubmit()")
    unavailable = command_report(service, "notificar")
    check(unavailable["type"] == "command-unavailable", f"without host: {unavailable}")
    check("ausente" in page.text("#resposta-notificar"), "the form says the host is absent")
    page.close()


def test_inside_the_host(service):
    service.clear()
    page = Page(with_host=True)
    page.load(service.origin + "/")
    loaded = wait_report(service, lambda r: r.get("type") == "page-loaded", "page-loaded")
    check(loaded["host_present"] is True and loaded["room"] is None, f"page-loaded {loaded}")
    check("presente" in page.text("#host-estado"), "the page says the host is present")

    submit = "document.querySelector('#comando-{}').requestSubmit()"
    # Picking a folder fills the root of the other backup forms.
    page.run(submit.format("backup_pick_folder"))
    picked = command_report(service, "backup_pick_folder")
    check(picked["ok"] is True and picked["result"] == "/tmp/pasta de backup", f"pick {picked}")

    expected = {
        "conectar": ({}, True),
        "notificar": ({"titulo": "Nova mensagem", "corpo": "Você tem uma mensagem na sala."}, True),
        "chamar_atencao": ({}, True),
        "instalar_atualizacao": ({}, False),
        "backup_write": ({"root": "/tmp/pasta de backup", "rel": "notas/exemplo.txt",
                          "data": "Olá do Quadrel.", "binary": False}, True),
        "backup_open_folder": ({"root": "/tmp/pasta de backup"}, False),
    }
    for command, (args, ok) in expected.items():
        page.run(submit.format(command))
        report = command_report(service, command)
        check(report["args"] == args, f"{command} args {report['args']}")
        check(report["ok"] is ok, f"{command} outcome {report}")
        shown = page.text(f"#resposta-{command}")
        if ok:
            check(shown == "→ " + json.dumps(report["result"]), f"{command} shows {shown!r}")
        else:
            check(shown == "✗ " + report["error"], f"{command} shows {shown!r}")

    # The badge travels as plain bytes of a 32 × 32 image; the rejection text
    # comes back unchanged.
    page.run(submit.format("definir_selo"))
    badge = command_report(service, "definir_selo")
    check(badge["args"]["largura"] == 32 and badge["args"]["altura"] == 32, "badge size")
    check(len(badge["args"]["rgba"]) == 32 * 32 * 4, "badge byte count")
    check(all(isinstance(b, int) and 0 <= b <= 255 for b in badge["args"]["rgba"]), "badge bytes")
    check(any(b != 0 for b in badge["args"]["rgba"]), "the badge is drawn")
    check(badge["error"] == "Imagem do contador inválida.", f"badge rejection {badge}")
    page.run("document.querySelector('#comando-definir_selo').remover.checked = true")
    page.run(submit.format("definir_selo"))
    removal = pump_until(lambda: [r for r in service.reports()
                                  if r.get("command") == "definir_selo"][1:], "badge removal")[0]
    check(removal["args"] == {"rgba": [], "largura": 0, "altura": 0}, f"removal {removal}")

    for button, action in (("#janela-minimizar", "minimize"),
                           ("#janela-maximizar", "toggleMaximize"),
                           ("#janela-fechar", "close"),
                           ("[data-janela=isMaximized]", "isMaximized")):
        page.run(f"document.querySelector({json.dumps(button)}).click()")
        report = wait_report(service, lambda r: r.get("action") == action, action)
        check(report["type"] == "window" and report["ok"] is True, f"{action} report {report}")
    maximized = wait_report(service, lambda r: r.get("action") == "isMaximized", "isMaximized")
    check(maximized["result"] is False, "isMaximized answer is reported")
    check(page.run("document.querySelectorAll('[data-quadrel-drag-region]').length") >= 1,
          "a drag region is marked")
    page.close()


def main():
    service = Service(sys.argv[1])
    try:
        test_outside_the_host(service)
        test_inside_the_host(service)
    except Failure as failure:
        print(f"FAILED: {failure}")
        return 1
    finally:
        service.stop()
    print("demo page: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
