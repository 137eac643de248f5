"""Walks zelm's windows through the accessibility bus (AT-SPI), as a screen
reader meets them, and fails unless every control the keyboard can reach
has a name, and no two such controls of one window share one.

    python3 accessible_tree.py            zelm started with --encrypt on a
                                          folder of one text file
    python3 accessible_tree.py says TEXT  some zelm's run window shows a line
                                          that starts with TEXT (what the
                                          screen says, read as a screen
                                          reader reads it)
    python3 accessible_tree.py says-whole TEXT
                                          the same, and every text of that
                                          window is whole (not elided) and
                                          inside it
    python3 accessible_tree.py report     zelm started with --decrypt on a
                                          folder of two an files of another
                                          PC's key: the report is read
    python3 accessible_tree.py read-error zelm started with --decrypt on a
                                          folder of a good an file, then
                                          an_b_… and an_c_… .docx that are
                                          no Word documents: the read-error
                                          screen and its report are read
    python3 accessible_tree.py key-notice CONF
                                          zelm started in the working folder
                                          of CONF, whose tt.hed gives no key:
                                          the notice names the kept file and
                                          the new key, in Japanese; after OK
                                          the main window comes
    python3 accessible_tree.py unwritable-folder
                                          zelm started with --decrypt on two
                                          good an files and one in a folder
                                          it cannot write: the summary and
                                          each file's result are read
"""
import glob
import os
import re
import sys
import time

import pyatspi

failures = []


def check(what, condition):
    print(("  ok: " if condition else "  FAILED: ") + what)
    if not condition:
        failures.append(what)


def wait_for(find, seconds=20):
    end = time.time() + seconds
    while time.time() < end:
        found = find()
        if found:
            return found
        time.sleep(0.3)
    return None


def zelm():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "zelm":
            return app
    return None


def nodes(node):
    yield node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from nodes(child)


def window(app, name):
    for i in range(app.childCount):
        child = app.getChildAtIndex(i)
        if child is not None and child.name == name:
            return child
    return None


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def focusable(root):
    return [n for n in nodes(root) if n.getState().contains(pyatspi.STATE_FOCUSABLE)
            and n.getState().contains(pyatspi.STATE_SHOWING)]


def names_every_control(root, what):
    controls = focusable(root)
    unnamed = [n.getRoleName() for n in controls if not n.name.strip()]
    check(f"{what}: every control the keyboard reaches has a name ({len(controls)} controls; unnamed: {unnamed})",
          controls and not unnamed)
    names = [n.name for n in controls]
    shared = sorted({name for name in names if names.count(name) > 1})
    check(f"{what}: no two controls share a name ({shared})", not shared)
    return controls


def press(root, name):
    for node in nodes(root):
        if node.name == name and node.getRoleName() in ("push button", "menu item"):
            node.queryAction().doAction(0)
            return True
    return False


def says(start, whole=False):
    def shown():
        for app in pyatspi.Registry.getDesktop(0):
            if app is None or app.name != "zelm":
                continue
            for i in range(app.childCount):
                top = app.getChildAtIndex(i)
                for node in nodes(top) if top is not None else ():
                    if node.getRoleName() == "label" and node.name.startswith(start) and showing(node):
                        return node, top
        return None
    found = wait_for(shown)
    check(f"a run window says {found[0].name if found else start + '…'}", found is not None)
    if found and whole:
        label, top = found
        inside = top.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        for node in nodes(top):
            if node.getRoleName() not in ("label", "push button") or not node.name.strip() or not showing(node):
                continue
            at = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            check(f"  {node.name!r} is whole (no …) and inside its window",
                  "…" not in node.name and at.x >= inside.x and at.y >= inside.y
                  and at.x + at.width <= inside.x + inside.width and at.y + at.height <= inside.y + inside.height)


def report():
    """A decryption refused by this PC's key: its summary and エラー内容確認."""
    def decryption():
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == "zelm" and window(app, "復号化"):
                return app, window(app, "復号化")
        return None
    found = wait_for(decryption)
    check("the decryption run window is there", found is not None)
    if found is None:
        return
    app, run = found
    press(run, "復号化実行")
    labels = lambda: [n.name for n in nodes(run) if n.getRoleName() == "label"]
    counts = wait_for(lambda: [line for line in labels() if line.startswith("正常終了:")])
    check(f"the summary's count line is read: {counts}", counts and counts[0].split() == ["正常終了:0", "エラー:2"])
    check(f"the summary says none was decrypted, not some: {labels()}",
          any(line.split("\n")[0] == "すべてエラー" for line in labels()))
    key_line = [line for line in labels() if line.startswith("どのファイルもこの PC の鍵では復号化できませんでした")]
    check(f"the summary says the key differs, and where this PC's key is: {key_line}",
          key_line and "tt.hed" in key_line[0])
    check("エラー内容確認 is there", press(run, "エラー内容確認"))
    viewer = wait_for(lambda: window(app, "実行結果(今回の復号化)"))
    check("the report's viewer opened, titled apart from the last encryption's log", viewer is not None)
    if viewer is None:
        return
    texts = [n for n in nodes(viewer) if n.getRoleName() in ("text", "terminal", "document text")]
    shown = texts[0].queryText().getText(0, -1) if texts else ""
    cause = "復号化できませんでした:この PC の鍵で暗号化されたファイルではないか、ファイルが壊れています"
    check(f"each file's line gives the cause ({shown.count(cause)} of 2 in {shown!r})", shown.count(cause) == 2)


def read_error():
    """A decryption that meets a file it cannot read: the file and the cause
    on the read-error screen, and エラー内容確認 with every file."""
    def decryption():
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == "zelm" and window(app, "復号化"):
                return app, window(app, "復号化")
        return None
    found = wait_for(decryption)
    check("the decryption run window is there", found is not None)
    if found is None:
        return
    app, run = found
    press(run, "復号化実行")
    labels = lambda: [n.name for n in nodes(run) if n.getRoleName() == "label" and showing(n)]
    shown = wait_for(lambda: "ファイル読み込みError" in labels() and labels())
    check(f"the read-error screen is read: {shown}", bool(shown))
    if not shown:
        return
    check("it names the file that could not be read", any(line.startswith("an_b_") for line in shown))
    check("and says why", "Word文書(.docx)ではありません" in shown)
    quit_button = [n for n in nodes(run) if n.name == "終了" and n.getRoleName() == "push button"]
    check("its 終了 is described by what the screen says",
          quit_button and "Word文書(.docx)ではありません" in quit_button[0].description)
    check("エラー内容確認 is there", press(run, "エラー内容確認"))
    viewer = wait_for(lambda: window(app, "実行結果(今回の復号化)"))
    check("the report's viewer opened", viewer is not None)
    if viewer is None:
        return
    texts = [n for n in nodes(viewer) if n.getRoleName() in ("text", "terminal", "document text")]
    report = texts[0].queryText().getText(0, -1) if texts else ""
    check(f"the file decrypted before it, the file and its cause, and the one not reached are listed ({report!r})",
          "\n正常終了\n" in report and "ファイル読み込みError:Word文書(.docx)ではありません" in report
          and "an_c_" in report and "未処理(実行が中断されました)" in report)


def key_notice(conf):
    """A key file that gives no key: the notice at start-up, read before the
    main window exists, names where the old file was kept and where the new
    key is, in Japanese; OK lets the main window come."""
    def notice():
        for app in pyatspi.Registry.getDesktop(0):
            if app is None or app.name != "zelm":
                continue
            for i in range(app.childCount):
                top = app.getChildAtIndex(i)
                for node in nodes(top) if top is not None else ():
                    if node.getRoleName() == "label" and node.name.startswith("鍵ファイルから鍵を読み取れなかった"):
                        return app, top, node.name
        return None
    found = wait_for(notice)
    check(f"the notice is read: {found[2] if found else None!r}", found is not None)
    if found is None:
        return
    app, box, text = found
    check(f"it is a box titled zelm ({box.name!r}, {box.getRoleName()})", box.name == "zelm")
    kept = sorted(glob.glob(os.path.join(conf, "tt.hed.unreadable-*")))
    check(f"the file that gave no key was kept aside ({kept})", len(kept) == 1)
    key = os.path.join(conf, "tt.hed")
    check("the notice names the kept file", len(kept) == 1 and kept[0] in text)
    check("and the new key file", key + "\n" in text or text.endswith(key))
    rest = text.replace(kept[0] if kept else key, "").replace(key, "")
    english = [w for w in re.findall(r"[A-Za-z]+(?:[ :][A-Za-z]+)*", rest) if w not in ("PC", "USB")]
    check(f"nothing in it is in English ({english})", not english)
    buttons = [n for n in nodes(box) if n.getRoleName() == "push button" and showing(n)]
    check(f"it has one button ({[n.name for n in buttons]})", len(buttons) == 1)
    if buttons:
        buttons[0].queryAction().doAction(0)
    def main_window():
        for i in range(app.childCount):
            top = app.getChildAtIndex(i)
            if top is not None and top.name == "zelm" and any(
                    n.name == "暗号化するフォルダーを選ぶ" for n in nodes(top)):
                return top
        return None
    check("after OK the main window is there", wait_for(main_window) is not None)


def unwritable_folder():
    """A decryption of a.an and b.an and of ro/x.an, in a folder it cannot
    write: a and b are decrypted, x fails with the folder as its cause."""
    def decryption():
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == "zelm" and window(app, "復号化"):
                return app, window(app, "復号化")
        return None
    found = wait_for(decryption)
    check("the decryption run window is there", found is not None)
    if found is None:
        return
    app, run = found
    labels = lambda: [n.name for n in nodes(run) if n.getRoleName() == "label" and showing(n)]
    check(f"its ready screen counts all three files: {labels()}", "選択された3ファイルを復号化します" in labels())
    press(run, "復号化実行")
    counts = wait_for(lambda: [line for line in labels() if line.startswith("正常終了:")])
    check(f"the summary counts two done and one failed: {counts}",
          counts and counts[0].split() == ["正常終了:2", "エラー:1"])
    check(f"its headline says some failed, not all: {labels()}",
          any(line.split("\n")[0] == "一部エラー" for line in labels()))
    check("エラー内容確認 is there", press(run, "エラー内容確認"))
    viewer = wait_for(lambda: window(app, "実行結果(今回の復号化)"))
    check("the report's viewer opened", viewer is not None)
    if viewer is None:
        return
    texts = [n for n in nodes(viewer) if n.getRoleName() in ("text", "terminal", "document text")]
    report = texts[0].queryText().getText(0, -1) if texts else ""
    entries = {entry.split("\n")[0]: entry.split("\n")[1:] for entry in report.split("\n\n") if entry}
    by_stem = {name.split("_")[1]: lines for name, lines in entries.items() if name.startswith("an_")}
    check(f"a and b were decrypted, x failed because its folder cannot be written ({report!r})",
          by_stem.get("a") == ["正常終了"] and by_stem.get("b") == ["正常終了"]
          and len(by_stem.get("x", [])) == 1 and "フォルダーに書き込めません" in by_stem["x"][0])


if len(sys.argv) > 2 and sys.argv[1] == "key-notice":
    key_notice(sys.argv[2])
    sys.exit(1 if failures else 0)
if len(sys.argv) > 1 and sys.argv[1] == "unwritable-folder":
    unwritable_folder()
    sys.exit(1 if failures else 0)
if len(sys.argv) > 1 and sys.argv[1] == "read-error":
    read_error()
    sys.exit(1 if failures else 0)
if len(sys.argv) > 2 and sys.argv[1] in ("says", "says-whole"):
    says(sys.argv[2], whole=sys.argv[1] == "says-whole")
    sys.exit(1 if failures else 0)
if len(sys.argv) > 1 and sys.argv[1] == "report":
    report()
    sys.exit(1 if failures else 0)

app = wait_for(zelm)
if app is None:
    print("accessibility check: zelm is not on the accessibility bus")
    sys.exit(1)

print("1. The main window")
main = wait_for(lambda: window(app, "zelm"))
controls = names_every_control(main, "main window")
check("the two folder buttons say which panel they belong to",
      {"暗号化するフォルダーを選ぶ", "復号化するフォルダーを選ぶ"} <= {n.name for n in controls})
panels = [n for n in nodes(main) if n.name in ("暗号化", "復号化") and n.getRoleName() == "label"]
check("the drop panels say what a drop on them does",
      len(panels) == 2 and all("ドロップ" in n.description for n in panels))

print("2. A run window: the ready screen, then the summary")
run = wait_for(lambda: window(app, "暗号化"))
check("the encryption run window is there", run is not None)
if run is not None:
    names_every_control(run, "ready screen")
    check("its labels are read: the count line",
          any(n.name.startswith("選択された") for n in nodes(run) if n.getRoleName() == "label"))
    check("it is announced as a window", run.getRoleName() in ("frame", "window", "dialog"))
    press(run, "暗号化実行")
    summary = wait_for(lambda: any(n.name == "正常終了" for n in nodes(run)))
    check("the summary's headline is read", bool(summary))
    names_every_control(run, "summary screen")
    order = [n for n in nodes(run) if showing(n) and n.getRoleName() in ("label", "push button") and n.name.strip()]
    names = [n.name for n in order]
    check(f"the result is read before 終了 ({names})",
          "正常終了" in names and "終了" in names and names.index("正常終了") < names.index("終了"))
    quit_button = [n for n in order if n.name == "終了"]
    check(f"終了 is described by the result ({quit_button[0].description if quit_button else None!r})",
          quit_button and "正常終了" in quit_button[0].description)

print("3. A viewer")
press(main, "操作方法(M)")
viewer = wait_for(lambda: window(app, "操作方法"))
check("the manual's viewer is there", viewer is not None)
if viewer is not None:
    check("it is announced as a window", viewer.getRoleName() in ("frame", "window", "dialog"))
    texts = [n for n in nodes(viewer) if n.getRoleName() in ("text", "terminal", "document text")]
    check("its text has a name", texts and all(n.name == "操作方法" for n in texts))

print(f"accessibility check: {len(failures)} failed")
sys.exit(1 if failures else 0)
