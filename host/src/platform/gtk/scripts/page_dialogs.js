// Pages get no native message boxes: alert shows nothing and confirm yields
// a rejected promise, in every frame, so no page can block the window on a
// dialog the user never asked for.
(() => {
  'use strict';
  const refused = () => Promise.reject(new Error('Caixas de diálogo não estão disponíveis.'));
  try {
    Object.defineProperty(window, 'alert', { value: () => undefined, configurable: true, writable: true });
    Object.defineProperty(window, 'confirm', { value: refused, configurable: true, writable: true });
  } catch (_) {
    // A frame that already froze these keeps them; the window layer refuses
    // the native dialogs anyway.
  }
})();
