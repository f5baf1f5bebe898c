// Type declarations of the page API that the Quadrel desktop host gives the
// pages of its main window. See page-api.md for the rules behind each call.

/** What a successful command answers: never an object. */
export type QuadrelAnswer = null | boolean | string;

export interface QuadrelCommands {
  conectar: { args: Record<string, never>; result: null };
  notificar: { args: { titulo: string; corpo: string }; result: null };
  chamar_atencao: { args: Record<string, never>; result: null };
  definir_selo: { args: { rgba: number[]; largura: number; altura: number }; result: null };
  /** Never settles when it succeeds: the program restarts into the new version. */
  instalar_atualizacao: { args: Record<string, never>; result: never };
  backup_pick_folder: { args: Record<string, never>; result: string | null };
  backup_write: { args: { root: string; rel: string; data: string; binary: boolean }; result: boolean };
  backup_open_folder: { args: { root: string }; result: null };
}

export type QuadrelCommand = keyof QuadrelCommands;

export interface QuadrelWindow {
  minimize(): Promise<null>;
  toggleMaximize(): Promise<null>;
  /** A close request: the host hides the window to the tray. */
  close(): Promise<null>;
  /** Only during a held primary-button press; prefer the drag-region attribute. */
  startDragging(): Promise<null>;
  isMaximized(): Promise<boolean>;
}

export interface QuadrelHost {
  /**
   * Calls a host command. Rejects with a text message (a `string` reason)
   * when the host refuses the call, an argument is missing or mistyped, or
   * the command fails.
   */
  invoke<C extends QuadrelCommand>(command: C, args?: QuadrelCommands[C]['args']): Promise<QuadrelCommands[C]['result']>;
  readonly window: QuadrelWindow;
}

/** Hooks the web application defines for the host to call. */
export interface OrvalisUpdateHooks {
  /** A newer version was downloaded and verified; install it with `instalar_atualizacao`. */
  pronta(versao: string): void;
}

export interface OrvalisDesktopHooks {
  /** A room link was opened on the desktop while the application is shown. */
  abrirLink(caminho: string): void;
}

declare global {
  interface Window {
    /** Present only inside the Quadrel host, on granted pages. */
    readonly QuadrelHost?: QuadrelHost;
    OrvalisUpdate?: OrvalisUpdateHooks;
    OrvalisDesktop?: OrvalisDesktopHooks;
  }
}
