#!/usr/bin/python3
"""Takes the README's screenshots of the real window, on an X screen.

Started by scripts/screenshots.sh inside a private D-Bus session. It starts Xvfb, openbox and the
accessibility bus with the real-display tier's session (tests/display-x11/drive.py), starts the
built plyfold, hands it sample documents as "Open with" does, and grabs the main window from the
screen once it has settled: the documents, one document opened into its pages, and the output
column after pages were chosen. The pictures are written to docs/ as PNG files.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "display-x11"))

from drive import BUTTON_ROLES, Failure, Session  # noqa: E402


def shoot(s, name, area, docs):
    """Grabs `area` (x, y, w, h) once the screen has settled, as docs/<name>.png."""
    s.park()
    grab = s.settle(name, area)
    png = s.to_png(grab)
    target = os.path.join(docs, name + ".png")
    subprocess.run(["convert", png, "-strip", target], check=True)
    print(f"  {target}", flush=True)


def window_area(s):
    x, y, w, h = s.geometry(s.window)
    return (x, y, w, h)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--docs", required=True)
    args = parser.parse_args()
    args.app = os.path.abspath(args.app)
    args.scale = 1
    work = tempfile.mkdtemp(prefix="plyfold-screenshots-")
    args.out = work
    s = Session(args)
    try:
        s.start()
        inputs = os.path.join(work, "in")
        os.makedirs(inputs)
        names = ["refcard-nf.pdf", "boxes.pdf", "habibi-rotated.pdf", "grid_example.pdf"]
        for name in names:
            shutil.copy(os.path.join(args.data, name), inputs)
        # A window of a size a reader takes in at a glance.
        s.x("xdotool", "windowsize", "--sync", s.window, "1000", "640")
        s.wait_geometry(1000, 640)
        subprocess.run([args.app, *names], env=s.app_env(), cwd=inputs, check=True, timeout=60)
        s.expect_output_pages(3 + 8 + 4 + 4)
        shoot(s, "documents", window_area(s), args.docs)

        first = s.headers()[1]
        if first["expand"] is None:
            raise Failure("the document has no expand button")
        s.click(s.centre(first["expand"]))
        deadline = time.time() + 10
        while len(s.page_checks()) < 8 and time.time() < deadline:
            time.sleep(0.2)
        # Leave out two pages of the open document, and type a range for another.
        checks = s.page_checks()
        s.click(s.centre(checks[1]))
        s.click(s.centre(checks[4]))
        s.expect_output_pages(17)
        shoot(s, "open-document", window_area(s), args.docs)

        refcard = s.headers()[0]
        s.click(s.centre(refcard["edit"]))
        s.key("ctrl+a")
        s.type("1, 3")
        s.key("Tab")
        s.expect_output_pages(16)
        # Open the first two documents of the output column into their pages.
        for index in (0, 1):
            _, output = s.areas()
            # The open buttons stand at the column's left edge; a page's remove button at its right.
            buttons = s.controls(output, BUTTON_ROLES)
            left = min((b[0][0] for b in buttons), default=0)
            arrows = sorted((b for b in buttons if b[0][0] < left + 20), key=lambda c: c[0][1])
            if len(arrows) <= index:
                raise Failure("the output column has no button to open a document")
            s.click(s.centre(arrows[index][0]))
            time.sleep(0.5)
        shoot(s, "output-column", window_area(s), args.docs)
    finally:
        s.stop()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
