// Type declarations of the page API that the Quadrel desktop host gives the
// pages of its main window. See page-api.md for the rules behind each call;
// types-check/example.ts calls every command and hook through these types.
// This folder is an npm package (package.json): `npm install <path to docs>`
// makes these types `quadrel-host` and brings the browser stand-in
// (quadrel-host-standin.js) along.

/** What a successful command answers: never an object. */
export type QuadrelAnswer = null | boolean | string;

/**
 * A rejection reason: always a text, either one of the host's own messages
 * (page-api.md lists them) or the platform's error text.
 */
export type QuadrelError = string;

/** An unsigned integer from 0 to 4294967295, written as a JSON integer literal. */
export type QuadrelUint = number;

/** One byte, an integer from 0 to 255. */
export type QuadrelByte = number;

export interface QuadrelCommands {
  /** Starts a new service check; answers at once. */
  conectar: { args: Record<string, never>; result: null };
  /** A desktop notification; the title is cut to 120 code points, the body to 240. Settles when the
   * notification service answers; rejects with "O serviço de notificações não respondeu." after 10 s without. */
  notificar: { args: { titulo: string; corpo: string }; result: null };
  /** Asks for attention while the window is not focused; never shows or raises it. */
  chamar_atencao: { args: Record<string, never>; result: null };
  /**
   * Draws the badge over the icon's lower-right corner. `rgba`: largura × altura × 4 bytes,
   * rows top to bottom, straight alpha, both sides 1–64; an empty array removes the badge.
   * A plain array: a typed array is not serialised as one.
   */
  definir_selo: { args: { rgba: QuadrelByte[]; largura: QuadrelUint; altura: QuadrelUint }; result: null };
  /** Never settles when it succeeds: the program restarts into the new version. */
  instalar_atualizacao: { args: Record<string, never>; result: never };
  /** The chosen folder's absolute path, or null when the dialog was cancelled. */
  backup_pick_folder: { args: Record<string, never>; result: string | null };
  /**
   * root: a path backup_pick_folder returned (in this run or an earlier one); any other folder is refused.
   * true: written; false: the file already had this content.
   */
  backup_write: { args: { root: string; rel: string; data: string; binary: boolean }; result: boolean };
  /** root: a path backup_pick_folder returned, as for backup_write. */
  backup_open_folder: { args: { root: string }; result: null };
}

export type QuadrelCommand = keyof QuadrelCommands;
export type QuadrelArgs<C extends QuadrelCommand> = QuadrelCommands[C]['args'];
export type QuadrelResult<C extends QuadrelCommand> = QuadrelCommands[C]['result'];

/** Commands without arguments may omit them; the others need every key. */
type InvokeArguments<C extends QuadrelCommand> =
  Record<string, never> extends QuadrelArgs<C> ? [args?: QuadrelArgs<C>] : [args: QuadrelArgs<C>];

export interface QuadrelWindow {
  minimize(): Promise<null>;
  toggleMaximize(): Promise<null>;
  /** A close request: the host hides the window to the tray. */
  close(): Promise<null>;
  /** Only during a held primary-button press; prefer the drag-region attribute. */
  startDragging(): Promise<null>;
  isMaximized(): Promise<boolean>;
}

/** The system the desktop program runs on. */
export type QuadrelPlatform = 'linux' | 'windows';

export interface QuadrelHost {
  /**
   * Calls a host command. Rejects with a text (a `string` reason) when the
   * host refuses the call, an argument is missing or mistyped, or the
   * command fails.
   */
  invoke<C extends QuadrelCommand>(command: C, ...args: InvokeArguments<C>): Promise<QuadrelResult<C>>;
  readonly window: QuadrelWindow;
  /**
   * The desktop program's version, as its updates name it ("0.1.12"). The
   * web view's User-Agent ends in ` Quadrel/<version>` as well, so the
   * service can tell it too.
   */
  readonly version: string;
  readonly platform: QuadrelPlatform;
}

/**
 * The controls of the browser stand-in (quadrel-host-standin.js): what the
 * desktop and the service do in the program, on demand. Absent inside the
 * program.
 */
export interface QuadrelHostStandin {
  readonly backup: {
    /** What the next `backup_pick_folder` answers; null: the user cancels the dialog. */
    nextPick: string | null;
    /** The folders picked so far, newest first. */
    readonly picked: readonly string[];
    /** The files written, by their full path. */
    readonly files: ReadonlyMap<string, Uint8Array>;
  };
  /** A background update is ready: calls `OrvalisUpdate.pronta`, and `instalar_atualizacao` then never settles. */
  updateReady(versao: string): void;
  /** A room link was opened on the desktop: calls `OrvalisDesktop.abrirLink("/room/<id>")`. */
  openRoom(id: string): void;
}

/** Marks a frameless window's title bar: press and move drags, a double click toggles maximise. */
export type QuadrelDragRegionAttribute = 'data-quadrel-drag-region';

/** Hooks the web application defines for the host to call. */
export interface OrvalisUpdateHooks {
  /** A newer version was downloaded and verified; install it with `instalar_atualizacao`. */
  pronta(versao: string): void;
}

export interface OrvalisDesktopHooks {
  /** A room link was opened on the desktop while the application is shown; `caminho` is "/room/<id>". */
  abrirLink(caminho: string): void;
}

/** Why the service check failed: the boot page's `mostrarErro` gets one of these. */
export type QuadrelServiceError = 'OFFLINE' | 'TIMEOUT' | 'HTTP';

/** Hooks of the embedded boot page; a web application does not define them. */
export interface QuadrelBootPageHooks {
  /** `detalhe`: empty, or the HTTP status digits for 'HTTP'. */
  mostrarErro(tipo: QuadrelServiceError, detalhe: string): void;
  mostrarAtualizacao(versao: string): void;
  /** Integer percent, one call per received piece; -1 when the start-up update failed. */
  progressoAtualizacao(percentual: number): void;
}

declare global {
  interface Window {
    /** Present only inside the Quadrel host, on granted pages. */
    readonly QuadrelHost?: QuadrelHost;
    /** Present only with the browser stand-in loaded, outside the program. */
    readonly QuadrelHostStandin?: QuadrelHostStandin;
    OrvalisUpdate?: OrvalisUpdateHooks;
    OrvalisDesktop?: OrvalisDesktopHooks;
    mostrarErro?: QuadrelBootPageHooks['mostrarErro'];
    mostrarAtualizacao?: QuadrelBootPageHooks['mostrarAtualizacao'];
    progressoAtualizacao?: QuadrelBootPageHooks['progressoAtualizacao'];
  }
}
