#!/usr/bin/python3
"""Shows Quadrel for a few seconds on a private X server and saves a screenshot of its window.

Usage: headless_demo.py PROGRAM SCREENSHOT [program arguments...]
It uses the e2e test harness, so the X server, the session bus and the
program are all stopped again, by PID, whatever happens.
"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

from harness import Session, wait_until  # noqa: E402

APP_ID = "com.orvalis.quadrel"
SHOW_SECONDS = 6


def main():
    program_path, screenshot = sys.argv[1], sys.argv[2]
    with Session(name="headless-demo", tray=True) as session:
        program = session.launch(program_path, sys.argv[3:])
        try:
            window = wait_until(lambda: session.x11.shown_windows(APP_ID, program.pid), 60,
                                "the Quadrel window is shown")[0]
        except AssertionError:
            sys.stderr.write(program.stderr())
            raise
        print(f"headless demo: Quadrel is running on a private X server ({session.display_name}); "
              f"letting it work for {SHOW_SECONDS} s", flush=True)
        time.sleep(SHOW_SECONDS)  # a demo, not a test: it just gives the page time to appear
        session.x11.capture(window).save_png(screenshot)
    print(f"headless demo: screenshot of the window saved to {screenshot}")


if __name__ == "__main__":
    main()
