// A page built against the types as a web team installs them
// (`npm install <path to docs>`), and developed in a browser with the
// stand-in (quadrel-host-standin.js) loaded before it. check.sh packs the
// docs folder, installs the package beside this file and compiles it.
import type { QuadrelError, QuadrelHost, QuadrelPlatform } from 'quadrel-host';

// Adapts to the desktop program and its version; the service can read the
// same from the User-Agent's ` Quadrel/<version>`.
function describe(host: QuadrelHost): string {
  const platform: QuadrelPlatform = host.platform;
  const [major = 0, minor = 0] = host.version.split('.').map(Number);
  const system = platform === 'windows' ? 'Windows' : 'Linux';
  const old = major === 0 && minor < 1 ? ' (atualize o programa)' : '';
  return `Quadrel ${host.version} no ${system}${old}`;
}

function refusedByTheTypes(host: QuadrelHost): void {
  // @ts-expect-error: the version is read-only
  host.version = '9.9.9';
  // @ts-expect-error: only the two systems the program runs on
  const other: QuadrelPlatform = 'macos';
  void other;
  // @ts-expect-error: the stand-in is the browser's only; the program has no such object
  window.QuadrelHostStandin = undefined;
}

// In a browser, the page's own tests drive what the desktop would do.
async function withTheStandin(host: QuadrelHost): Promise<void> {
  const standin = window.QuadrelHostStandin;
  if (!standin) return;  // inside the program
  const folder = await host.invoke('backup_pick_folder');
  if (folder !== null) {
    const written: boolean = await host.invoke('backup_write', { root: folder, rel: 'notas.txt', data: 'olá', binary: false });
    for (const [path, bytes] of standin.backup.files) console.info(written, path, bytes.byteLength);
  }
  standin.backup.nextPick = null;
  const cancelled: string | null = await host.invoke('backup_pick_folder');
  console.info(cancelled, standin.backup.picked.length);
  standin.updateReady('0.1.13');
  standin.openRoom('abc-123');
}

const host = window.QuadrelHost;
if (host) {
  document.title = describe(host);
  withTheStandin(host).catch((reason: QuadrelError) => console.warn(reason));
}

export { refusedByTheTypes };
