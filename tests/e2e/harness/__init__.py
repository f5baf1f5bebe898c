"""End-to-end test harness: a private X server and session bus per test, and tools to look at the program from outside."""

from .mocks import Call, MockService, Notification, NotificationServer
from .pixels import Image
from .processes import Process
from .session import Session
from .testcase import E2ETestCase, program_path
from .waiting import WaitTimeout, holds_throughout, wait_until
from .windows import X11, MapWatcher, Rect, SizeHints
from .xserver import SCREEN_HEIGHT, SCREEN_WIDTH
