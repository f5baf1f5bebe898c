// A page that uses the whole page API the way page-api.md describes it.
// Compiled with `tsc --noEmit` (see package.json); in refusedByTheTypes every
// call is one the declarations must refuse, and the compiler fails if one
// of them is accepted.
import type {
  QuadrelAnswer,
  QuadrelDragRegionAttribute,
  QuadrelError,
  QuadrelHost,
  QuadrelServiceError,
} from '../quadrel-host';

const dragRegion: QuadrelDragRegionAttribute = 'data-quadrel-drag-region';

async function everyCommand(host: QuadrelHost): Promise<QuadrelAnswer[]> {
  const answers: QuadrelAnswer[] = [];
  const connected: null = await host.invoke('conectar');
  answers.push(connected);
  answers.push(await host.invoke('conectar', {}));
  answers.push(await host.invoke('notificar', { titulo: 'Nova mensagem', corpo: 'Ana: oi!' }));
  answers.push(await host.invoke('chamar_atencao'));
  const badge = new Array<number>(16 * 16 * 4).fill(255);
  answers.push(await host.invoke('definir_selo', { rgba: badge, largura: 16, altura: 16 }));
  answers.push(await host.invoke('definir_selo', { rgba: [], largura: 0, altura: 0 }));

  const folder: string | null = await host.invoke('backup_pick_folder');
  if (folder !== null) {
    const written: boolean = await host.invoke('backup_write', {
      root: folder, rel: 'salas/abc-123/notas.txt', data: 'olá', binary: false,
    });
    answers.push(written);
    answers.push(await host.invoke('backup_write', { root: folder, rel: 'imagem.png', data: 'iVBORw0KGgo=', binary: true }));
    answers.push(await host.invoke('backup_open_folder', { root: folder }));
  }
  return answers;
}

async function windowControls(host: QuadrelHost): Promise<void> {
  await host.window.minimize();
  await host.window.toggleMaximize();
  const maximized: boolean = await host.window.isMaximized();
  if (!maximized) await host.window.close();
  document.getElementById('alca')?.addEventListener('mousedown', () => {
    host.window.startDragging().catch((reason: QuadrelError) => console.warn(reason));
  });
  document.querySelector('header')?.setAttribute(dragRegion, '');
}

function installUpdate(host: QuadrelHost): void {
  // A success never settles: the program restarts.
  host.invoke('instalar_atualizacao').catch((reason: QuadrelError) => {
    // "Nenhuma atualização baixada." or the installer's error text.
    console.warn(reason.trim());
  });
}

function refusedByTheTypes(host: QuadrelHost): void {
  // @ts-expect-error: an unknown command
  void host.invoke('Notificar', { titulo: 'a', corpo: 'b' });
  // @ts-expect-error: a command with arguments needs them
  void host.invoke('notificar');
  // @ts-expect-error: every listed key is required
  void host.invoke('notificar', { titulo: 'só o título' });
  // @ts-expect-error: sizes are numbers, not texts
  void host.invoke('definir_selo', { rgba: [], largura: '16', altura: 16 });
  // @ts-expect-error: binary is a boolean
  void host.invoke('backup_write', { root: '/tmp', rel: 'a', data: '', binary: 'false' });
  // @ts-expect-error: commands without arguments take no keys
  void host.invoke('conectar', { agora: true });
  // @ts-expect-error: backup_write answers a boolean, not a text
  void host.invoke('backup_write', { root: '/', rel: 'a', data: '', binary: false }).then((s: string) => s);
  // @ts-expect-error: the interface object is read-only
  window.QuadrelHost = host;
  // @ts-expect-error: so is what it says of the program
  host.platform = 'linux';
}

// The web application's hooks, defined as early as possible.
window.OrvalisUpdate = {
  pronta(versao: string) {
    const host = window.QuadrelHost;
    if (host && versao) installUpdate(host);
  },
};
window.OrvalisDesktop = {
  abrirLink(caminho: string) {
    history.pushState(null, '', caminho);
  },
};

// The boot page's hooks, for completeness.
window.mostrarErro = (tipo: QuadrelServiceError, detalhe: string) => console.info(tipo, detalhe);
window.mostrarAtualizacao = (versao: string) => console.info(versao);
window.progressoAtualizacao = (percentual: number) => console.info(percentual < 0 ? 'falhou' : `${percentual}%`);

const host = window.QuadrelHost;
if (host) {
  console.info(`Quadrel ${host.version}`, host.platform === 'windows' ? 'Windows' : 'Linux');
  void everyCommand(host);
  void windowControls(host);
}

export { refusedByTheTypes };
