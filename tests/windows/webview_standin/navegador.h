// The engine's browser process, of which every environment, controller and
// view is a part. When it ends (a test's "processo_falhou" of the browser
// process kind), what it made is dead: the environment makes no controller
// and the view navigates nowhere; only a new environment, with a new
// browser process, makes a working view again.
#pragma once

namespace standin {

// The browser process objects made now belong to; a new one after each end.
unsigned geracao_do_navegador();
void encerrar_navegador();
bool navegador_encerrado(unsigned geracao);

}  // namespace standin
