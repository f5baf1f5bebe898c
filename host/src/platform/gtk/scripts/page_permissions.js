// The page's own notifications are refused to every page, in every frame,
// without asking (desktop notifications are the host's command notificar).
// The engine would go on saying "default" (and "prompt") before a page asks
// and after it was refused: the page is told what holds. Asking still goes
// to the engine, which refuses.
(() => {
  'use strict';
  const notification = window.Notification;
  try {
    if (typeof notification === 'function')
      Object.defineProperty(notification, 'permission', { get: () => 'denied', configurable: true, enumerable: true });
    const permissions = window.Permissions && window.Permissions.prototype;
    const engineQuery = permissions && permissions.query;
    if (typeof engineQuery !== 'function') return;
    Object.defineProperty(permissions, 'query', {
      value: function query(descriptor) {
        return engineQuery.call(this, descriptor).then((status) => {
          if (descriptor && descriptor.name === 'notifications')
            Object.defineProperty(status, 'state', { get: () => 'denied', configurable: true, enumerable: true });
          return status;
        });
      },
      configurable: true,
      writable: true,
    });
  } catch (_) {
    // A page that got here first keeps its own; asking is refused anyway.
  }
})();
