"""Looking at X11 windows from outside, as a window manager or a screenshot tool would.

Windows are passed around as plain XIDs (ints). Every query copes with a
window that disappears while it is being looked at.
"""

from collections import namedtuple

from Xlib import X, Xatom, display, error, protocol

from .pixels import Image

Rect = namedtuple("Rect", "x y width height")
SizeHints = namedtuple("SizeHints", "min_size max_size")

_MWM_HINTS_DECORATIONS = 1 << 1
_WM_STATES = {0: "withdrawn", 1: "normal", 3: "iconic"}


class X11:
    def __init__(self, display_name):
        self.display = display.Display(display_name)
        self.root = self.display.screen().root
        self._atoms = {}

    def close(self):
        self.display.close()

    # -- plumbing --------------------------------------------------------

    def atom(self, name):
        if name not in self._atoms:
            self._atoms[name] = self.display.intern_atom(name)
        return self._atoms[name]

    def _window(self, xid):
        return self.display.create_resource_object("window", xid)

    def _property(self, xid, name, type_name=None):
        """Property values, or None when unset or when the window is gone."""
        prop_type = X.AnyPropertyType if type_name is None else self.atom(type_name)
        try:
            # One request for the whole value: reading it in pieces, as
            # get_full_property does, can give the start of the old value and
            # the rest of a new one when the client changes it meanwhile.
            reply = self._window(xid).get_property(self.atom(name), prop_type, 0, 1 << 26)
        except error.XError:
            return None
        if reply is None or reply.property_type == X.NONE:
            return None
        return reply.value

    def _tree(self, xid):
        try:
            children = self._window(xid).query_tree().children
        except error.XError:
            return
        for child in children:
            yield child.id
            yield from self._tree(child.id)

    # -- finding windows -------------------------------------------------

    def wm_class(self, xid):
        """(instance, class) of WM_CLASS, or None."""
        raw = self._property(xid, "WM_CLASS", "STRING")
        if not raw:
            return None
        parts = bytes(raw).decode("latin-1").split("\0")
        return (parts[0], parts[1]) if len(parts) >= 2 else None

    def windows_of_class(self, instance):
        """Every window whose WM_CLASS instance is `instance`, mapped or not, helpers included."""
        return [xid for xid in self._tree(self.root.id)
                if (self.wm_class(xid) or (None,))[0] == instance]

    def app_windows(self, instance):
        """The application's own toplevel windows of that class.

        GDK gives every client an unmapped group-leader window with the same
        WM_CLASS (it names itself in WM_CLIENT_LEADER); it and override-redirect
        popups are not windows of the application in the desktop's sense.
        """
        found = []
        for xid in self.windows_of_class(instance):
            leader = self._property(xid, "WM_CLIENT_LEADER", "WINDOW")
            if leader and leader[0] == xid:
                continue
            try:
                if self._window(xid).get_attributes().override_redirect:
                    continue
            except error.XError:
                continue
            found.append(xid)
        return found

    def shown_windows(self, instance, pid=None):
        """The application's toplevel windows that are viewable, optionally only those of one process."""
        return [xid for xid in self.app_windows(instance)
                if self.is_viewable(xid) and (pid is None or self.pid(xid) == pid)]

    # -- properties ------------------------------------------------------

    def pid(self, xid):
        value = self._property(xid, "_NET_WM_PID", "CARDINAL")
        return int(value[0]) if value else None

    def title(self, xid):
        value = self._property(xid, "_NET_WM_NAME", "UTF8_STRING")
        if value is None:
            value = self._property(xid, "WM_NAME")
        if value is None:
            return None
        return value.decode("utf-8") if isinstance(value, bytes) else str(value)

    def decorations(self, xid):
        """The decorations field of _MOTIF_WM_HINTS, or None when the hints do not set it."""
        hints = self._property(xid, "_MOTIF_WM_HINTS")
        if hints is None or len(hints) < 3 or not hints[0] & _MWM_HINTS_DECORATIONS:
            return None
        return int(hints[2])

    def size_hints(self, xid):
        """Minimum and maximum size from WM_NORMAL_HINTS; None for a size the hints leave open."""
        try:
            hints = self._window(xid).get_wm_normal_hints()
        except error.XError:
            return None
        if hints is None:
            return None
        min_size = (hints.min_width, hints.min_height) if hints.flags & 16 else None  # PMinSize
        max_size = (hints.max_width, hints.max_height) if hints.flags & 32 else None  # PMaxSize
        return SizeHints(min_size, max_size)

    def geometry(self, xid):
        """Position on the screen and inner size."""
        try:
            geometry = self._window(xid).get_geometry()
            origin = self._window(xid).translate_coords(self.root, 0, 0)
        except error.XError:
            return None
        # translate_coords maps root's point (0,0) into the window, so the
        # window's own origin on the screen is the negation.
        return Rect(-origin.x, -origin.y, geometry.width, geometry.height)

    def screen_size(self):
        screen = self.display.screen()
        return screen.width_in_pixels, screen.height_in_pixels

    # -- state -----------------------------------------------------------

    def is_viewable(self, xid):
        """Mapped, with every ancestor mapped: what "shown" means to the X server."""
        try:
            return self._window(xid).get_attributes().map_state == X.IsViewable
        except error.XError:
            return False

    def wm_state(self, xid):
        """ICCCM WM_STATE as the window manager set it: "normal", "iconic", "withdrawn" or None."""
        value = self._property(xid, "WM_STATE", "WM_STATE")
        return _WM_STATES.get(int(value[0])) if value else None

    def net_wm_state(self, xid):
        value = self._property(xid, "_NET_WM_STATE", "ATOM") or []
        return {self.display.get_atom_name(a) for a in value}

    def pointer(self):
        """Where the pointer is on the screen, (x, y)."""
        reply = self.root.query_pointer()
        return reply.root_x, reply.root_y

    def has_input_focus(self, xid):
        """The keyboard focus is on the window or inside it."""
        focus = self.display.get_input_focus().focus
        current = focus.id if hasattr(focus, "id") else int(focus)
        while current not in (X.NONE, X.PointerRoot, self.root.id):
            if current == xid:
                return True
            try:
                current = self._window(current).query_tree().parent.id
            except error.XError:
                return False
        return False

    def active_window(self):
        """_NET_ACTIVE_WINDOW as the window manager announces it, or None."""
        value = self._property(self.root.id, "_NET_ACTIVE_WINDOW", "WINDOW")
        return int(value[0]) if value and value[0] else None

    def window_manager_ready(self):
        return self._property(self.root.id, "_NET_SUPPORTING_WM_CHECK", "WINDOW") is not None

    # -- requests --------------------------------------------------------

    def request_close(self, xid):
        """Send WM_DELETE_WINDOW, exactly as a window manager's close button does."""
        message = protocol.event.ClientMessage(
            window=self._window(xid), client_type=self.atom("WM_PROTOCOLS"),
            data=(32, [self.atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
        self._window(xid).send_event(message, event_mask=X.NoEventMask)
        self.display.sync()

    def request_minimize(self, xid):
        """Ask the window manager to iconify the window (ICCCM WM_CHANGE_STATE)."""
        message = protocol.event.ClientMessage(
            window=self._window(xid), client_type=self.atom("WM_CHANGE_STATE"),
            data=(32, [3, 0, 0, 0, 0]))  # IconicState
        self.root.send_event(
            message, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        self.display.sync()

    # -- pixels ----------------------------------------------------------

    def capture(self, xid=None, area=None):
        """The window's pixels as they are on the screen now.

        xid None means the whole screen; area, a Rect inside the window, keeps
        the capture small when a test samples many times a second.
        """
        window = self.root if xid is None else self._window(xid)
        if area is None:
            geometry = window.get_geometry()
            area = Rect(0, 0, geometry.width, geometry.height)
        reply = window.get_image(area.x, area.y, area.width, area.height, X.ZPixmap, 0xFFFFFFFF)
        return Image.from_x_pixels(area.width, area.height, reply.data,
                                   *self._pixel_layout(reply.depth))

    def _pixel_layout(self, depth):
        info = self.display.display.info
        bits = next(f.bits_per_pixel for f in info.pixmap_formats if f.depth == depth)
        if bits != 32:
            raise NotImplementedError(f"{bits} bits per pixel")
        visual = next(v for d in self.display.screen().allowed_depths if d.depth == depth
                      for v in d.visuals)
        shifts = [(mask & -mask).bit_length() - 1
                  for mask in (visual.red_mask, visual.green_mask, visual.blue_mask)]
        if info.image_byte_order == X.LSBFirst:
            offsets = tuple(s // 8 for s in shifts)
        else:
            offsets = tuple(3 - s // 8 for s in shifts)
        return 4, offsets


class MapWatcher:
    """Remembers every window mapped as a child of the root window from its creation on.

    A window shown for a few milliseconds is missed by any polling; the
    MapNotify event for it is not. Without a window manager every toplevel
    is a child of the root window.
    """

    def __init__(self, display_name):
        self.display = display.Display(display_name)
        root = self.display.screen().root
        root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.display.sync()
        self._mapped = []

    def mapped(self):
        """XIDs of all windows mapped so far, in order."""
        while self.display.pending_events():
            event = self.display.next_event()
            if event.type == X.MapNotify:
                self._mapped.append(event.window.id)
        return list(self._mapped)

    def close(self):
        self.display.close()
