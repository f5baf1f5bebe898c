// How the tests drive the stand-in engine from outside the program: one
// JSON object per line, appended to the file that QUADREL_STANDIN_CONTROL
// names; the UI thread's message loop reads the new complete lines every
// few milliseconds and does each, in order, as the engine would raise it:
//   {"documento": url, "usuario": bool}      a navigation of the page's own;
//       with "falha": COREWEBVIEW2_WEB_ERROR_STATUS it fails so, with
//       "sem_resposta": true it waits for an answer until stopped, with
//       "sem_fim": true its document arrives and never finishes loading;
//       "status": its document's HTTP status (default 200), "arquivo": true
//       its answer is a file instead, "tipo": COREWEBVIEW2_NAVIGATION_KIND
//       (a reload, a step in the history), "motor_antigo": true its end
//       does not carry the status (only the response event does)
//   {"redirecionar": prefix, "para": url}   every navigation to an address
//       beginning with prefix redirected to url (a captive portal); without
//       "para" no longer
//   {"processo_falhou": COREWEBVIEW2_PROCESS_FAILED_KIND}  the browser
//       process's end (navegador.h) leaves a new environment to be made
//   {"mensagem": value, "origem": url, "quadro": bool}
//   {"janela_nova": url, "usuario": bool}    window.open, target=_blank
//   {"permissao": kind, "origem": url}       COREWEBVIEW2_PERMISSION_KIND, asked by the
//       document or frame at url (permissao.h: answered at once or through a deferral)
//   {"dialogo": kind, "origem": url, "texto": text}  COREWEBVIEW2_SCRIPT_DIALOG_KIND
//   {"download": url, "nome": name, "quadro": bool, "usuario": bool}  a
//       response to be saved (downloads.h); "usuario" is true unless given
//   {"fim_download": n, "interrompido": bool, "conteudo": text}  the n-th
//       download ends, its content written to its file unless interrupted
// What each led to is written to the record (registro.h).
#pragma once

#include <wrl/client.h>

namespace standin {

class WebView;

// The web view the commands go to from now on (the latest made); the first
// call, on the UI thread, starts reading the file.
void obedecer(Microsoft::WRL::ComPtr<WebView> web_view);

}  // namespace standin
