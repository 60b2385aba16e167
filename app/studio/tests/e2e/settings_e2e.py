#!/usr/bin/env python3
"""End-to-end run of the settings window beside an open document: quarnel-studio on the
display and session bus it is started under, with the real core. Rows of the settings window
are picked through the test interface as a reader picks them, and the open preview page is
read back: text size, fonts, tables and themes reach it at once; a theme file written into
the themes folder is listed and applies; a broken one shows its warning. A screenshot is
kept after each step; on failure the application's log is printed."""

import ast
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from app_log import expect_quiet

STUDIO, OUT = Path(sys.argv[1]), Path(sys.argv[2])
DEST = "studio.quarnel.Studio"
TEST = ["--dest", DEST, "--object-path", "/studio/quarnel/Studio/Test"]

work = Path(tempfile.mkdtemp(prefix="quarnel-settings-e2e-"))
log_path = OUT / "settings-app.log"
step_no = 0
app = None


def gdbus(*args, timeout=60):
    r = subprocess.run(["gdbus", "call", "--session", *args], capture_output=True, text=True, timeout=timeout)
    if r.returncode != 0:
        raise RuntimeError(f"gdbus {' '.join(args)}: {r.stderr.strip()}")
    return r.stdout.strip()


def gv(text):
    """A string in GVariant's text form, so gdbus never reads it as another type."""
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def reply(text):
    # GVariant writes Booleans in lower case; nothing else here is a bare word.
    if text in ("(true,)", "(false,)"):
        return text == "(true,)"
    value = ast.literal_eval(text)
    return value[0] if isinstance(value, tuple) else value


def call(method, *args):
    return gdbus(*TEST, "--method", f"studio.quarnel.Studio.Test.{method}", *args)


def script(body):
    return json.loads(reply(call("RunScript", "0", gv(body))))


def pane(name):
    return json.loads(reply(call("SettingsPane", gv(name))))


def row(pane_name, title):
    for r in pane(pane_name)["rows"]:
        if r["title"] == title:
            return r
    return None


def choose(pane_name, title, value):
    chosen = reply(call("SettingsChoose", gv(pane_name), gv(title), gv(value)))
    expect(chosen is True, f"could not pick {value!r} in {title!r}: {row(pane_name, title)!r}")


def wait(what, check, timeout=20.0):
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        try:
            last = check()
            if last:
                return last
        except (RuntimeError, ValueError, SyntaxError, subprocess.TimeoutExpired) as e:
            last = e
        time.sleep(0.1)
    raise AssertionError(f"timed out waiting for {what} (last: {last!r})")


def expect(cond, message):
    if not cond:
        raise AssertionError(message)


def shot(name):
    global step_no
    step_no += 1
    subprocess.run(["import", "-window", "root", str(OUT / f"settings-{step_no:02d}-{name}.png")], check=False)


def page_variable(name):
    return script(f"return document.documentElement.style.getPropertyValue({json.dumps(name)}).trim()")


def page_classes():
    return script("return Array.from(document.documentElement.classList)")


def page_theme():
    return script("""const h = document.documentElement, s = document.getElementById('qnv-theme');
        return {id: h.getAttribute('data-qnv-theme'), kind: h.getAttribute('data-theme'),
                css: s ? s.textContent : ''}""")


# Stands in for the page's functions and records every call the app makes, in order, before
# handing it on; the app calls them by the global name, so the page cannot tell.
SPY = """if (!window.__qnvCalls) {
    const real = window.quarnelView, calls = [], spy = {};
    for (const [name, fn] of Object.entries(real))
        spy[name] = (...args) => { calls.push({name, args}); return fn.apply(real, args); };
    window.__qnvCalls = calls;
    window.quarnelView = Object.freeze(spy);
}
return window.quarnelView !== undefined && Array.isArray(window.__qnvCalls)"""


def page_calls():
    """The calls since the last look, oldest first."""
    return script("return window.__qnvCalls.splice(0)")


def calls_after(what, last="setKeyTimeout"):
    """The page calls one change sends. Every live change ends with the key time-out, sent
    from the same handler as the rest, so once it is there the set is complete; one more
    round trip to the page shows nothing was still on the way."""
    got = []
    wait(what, lambda: (got.extend(page_calls()), any(c["name"] == last for c in got))[1])
    got.extend(page_calls())
    return got


def call_names(calls):
    return sorted(c["name"] for c in calls)


def style_manager():
    return json.loads(reply(call("StyleManager")))


def stored(key):
    path = Path(os.environ["XDG_CONFIG_HOME"]) / "quarnel-studio" / "defaults.json"
    try:
        return json.loads(path.read_text())["values"].get(key)
    except (OSError, ValueError, KeyError):
        return None


def settings_on_screen():
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Settings$"], capture_output=True,
                          text=True).stdout.split()


def close_settings():
    found = settings_on_screen()
    expect(found, "the settings window is not on screen")
    subprocess.run(["xdotool", "windowfocus", "--sync", found[0]], check=True)
    subprocess.run(["xdotool", "key", "--clearmodifiers", "Escape"], check=True)
    wait("the settings window closed", lambda: not settings_on_screen())


def app_action(name):
    gdbus("--dest", DEST, "--object-path", "/studio/quarnel/Studio", "--method", "org.gtk.Actions.Activate", name,
          "[]", "{}")


def launch(doc, env):
    global app
    app = subprocess.Popen([str(STUDIO), str(doc)], stdout=open(log_path, "a"), stderr=subprocess.STDOUT, env=env)
    wait("the first window", lambda: call("ListWindows") and json.loads(reply(call("ListWindows"))), timeout=60)
    wait("the page's heading", lambda: script("const h = document.querySelector('h1'); return h && h.textContent"),
         timeout=120)
    wait("the page's reading values", lambda: page_variable("--qnv-font-size"), timeout=60)


# The colours the page's Mermaid diagram is drawn in: its node fill and stroke, its edge and its
# label, as the engine computes them once it is drawn.
DIAGRAM_COLOURS = """const svg = document.querySelector('figure[data-qnv-diagram="mermaid"] svg');
    if (!svg || !svg.querySelector('.node')) return null;
    const css = (sel, prop) => { const el = svg.querySelector(sel); return el ? getComputedStyle(el)[prop] : null; };
    return {nodeFill: css('.node rect, .node polygon', 'fill'), nodeStroke: css('.node rect, .node polygon', 'stroke'),
            edge: css('.flowchart-link, .edgePath path', 'stroke'), label: css('.nodeLabel, .node text', 'fill'),
            background: getComputedStyle(svg).backgroundColor}"""


def theme_file(name, kind, background):
    return f'version = 1\nname = "{name}"\nkind = "{kind}"\n\n[colors]\nbackground = "{background}"\n'


def write(path, text):
    # Written beside and renamed, as editors save: the library must never see half a file.
    tmp = path.with_name("." + path.name + ".tmp")
    tmp.write_text(text)
    os.replace(tmp, path)


# "View → Zoom": words joined by arrows; "Shift+Ctrl+G": modifiers joined to a key.
MENU_PATH = re.compile(r"(?:[A-Z][\w\u2026]*(?: [A-Z][\w\u2026]*)* \u2192 )+[A-Z][\w\u2026]*(?: [A-Z][\w\u2026]*)*")
KEY_COMBO = re.compile(r"\b(?:(?:Shift|Ctrl|Alt|Super)\+)+(?:[A-Za-z0-9]+\b|[^\s\w])")
MODIFIERS = {"Shift": "shift", "Ctrl": "control", "Control": "control", "Primary": "control", "Alt": "alt",
             "Super": "super"}
KEY_NAMES = {"+": "plus", "-": "minus", "\u2212": "minus", ",": "comma", "[": "bracketleft", "]": "bracketright"}


def parse_trigger(text):
    """GTK's "<Control><Shift>g" as modifiers and a key name, in lower case."""
    mods = frozenset(MODIFIERS.get(m, m.lower()) for m in re.findall(r"<(\w+)>", text))
    key = re.sub(r"<\w+>", "", text)
    return mods, KEY_NAMES.get(key, key).lower()


def parse_caption_key(text):
    *mods, key = re.split(r"\+(?=.)", text)
    return frozenset(MODIFIERS[m] for m in mods), KEY_NAMES.get(key, key).lower()


def main():
    global app
    docs = work / "docs"
    docs.mkdir()
    doc = docs / "doc.md"
    doc.write_text("# Settings Fixture\n\nA paragraph of text.\n\n| Name | Done |\n| --- | --- |\n| a | yes |\n"
                   "| b | no |\n\n```\ncode here\n```\n\n```mermaid\ngraph TD\n  A[Start] --> B[Read]\n```\n")
    themes = Path(os.environ["XDG_DATA_HOME"]) / "quarnel-studio" / "Themes"
    env = dict(os.environ, QUARNEL_STUDIO_TEST="1", ADW_DISABLE_PORTAL="1")
    # The defaults as they are, past the first launch only: the settings show their own.
    (Path(os.environ["XDG_CONFIG_HOME"]) / "quarnel-studio" / "defaults.json").write_text(
        json.dumps({"version": 1, "values": {"welcomeShown": True}}))
    launch(doc, env)
    expect(style_manager() == {"scheme": "default", "dark": False}, f"launched dark: {style_manager()!r}")

    # Ctrl+comma in the document window opens the settings window, through the app's
    # action the primary menu names too.
    actions = gdbus("--dest", DEST, "--object-path", "/studio/quarnel/Studio", "--method", "org.gtk.Actions.List")
    expect("'preferences'" in actions, f"no preferences action: {actions}")
    subprocess.run(["xdotool", "mousemove", "400", "500", "click", "1"], check=True)
    subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+comma"], check=True)
    wait("the settings window on screen", lambda: subprocess.run(
        ["xdotool", "search", "--onlyvisible", "--name", "^Settings$"], capture_output=True, text=True).stdout.strip())

    # Empty defaults show the defaults.
    call("ShowSettings")
    wait("the settings window", lambda: row("reading", "Appearance"))
    expect(row("reading", "Appearance")["selected"] == "Auto", row("reading", "Appearance"))
    expect(row("reading", "Keyboard navigation")["selected"] == "Off", row("reading", "Keyboard navigation"))
    expect(row("reading", "Reading width")["selected"] == "Medium", row("reading", "Reading width"))
    expect(row("general", "At launch")["selected"] == "Reopen windows, else Start window", row("general", "At launch"))
    shot("opened")

    # Every menu or key a caption names is one the document window offers: a menu path ends
    # a path through one of its menus, a key is one of its shortcuts or the app's.
    commands = json.loads(reply(call("Commands", "0")))
    offered_keys = {parse_trigger(k) for k in commands["keys"]}
    named = []
    for name in ("general", "reading", "live"):
        for label in pane(name)["labels"]:
            for path in MENU_PATH.findall(label):
                parts = [p.strip() for p in path.split("\u2192")]
                named.append(path)
                expect(any(m[-len(parts):] == parts for m in commands["menus"]),
                       f"{name}: {label!r} names the menu {path!r}, not among {commands['menus']!r}")
            for combo in KEY_COMBO.findall(label):
                named.append(combo)
                expect(parse_caption_key(combo) in offered_keys,
                       f"{name}: {label!r} names {combo!r}, not among {sorted(commands['keys'])!r}")
    expect({"Ctrl+Plus", "Ctrl+Minus"} <= set(named), f"the zoom keys are not named: {named!r}")

    # Text size: the page's base size follows at once, with the reading values and the key
    # time-out and nothing else; the display state only when large text (32 points) flips.
    expect(script(SPY) is True, "the page's functions could not be watched")
    page_calls()
    size = page_variable("--qnv-font-size")
    choose("reading", "Text size", "Huge")
    got = calls_after("the page calls of a larger text size")
    expect(call_names(got) == ["setKeyTimeout", "setReading"], f"Huge sent {got!r}")
    wait("a larger text size on the page", lambda: (v := page_variable("--qnv-font-size")) != size and v)
    expect(row("reading", "Text size")["selected"] == "Huge", row("reading", "Text size"))
    for pick, large in (("Giant", True), ("Huge", False)):
        choose("reading", "Text size", pick)
        got = calls_after(f"the page calls of {pick}")
        expect(call_names(got) == ["setDisplay", "setKeyTimeout", "setReading"], f"{pick} sent {got!r}")
        display = next(c for c in got if c["name"] == "setDisplay")
        expect(display["args"][0].get("largeText") is large, f"{pick}: {display!r}")
    page_calls()

    # Fonts: each offered is one the page carries, or names the family fontconfig gives its
    # generic, as the web view resolves it; nothing names another system's fonts.
    installed = {line.split(",")[0] for line in subprocess.run(["fc-list", ":", "family"], capture_output=True,
                                                               text=True, check=True).stdout.splitlines()}
    def fc_match(generic):
        return subprocess.run(["fc-match", "-f", "%{family[0]}", generic], capture_output=True, text=True,
                              check=True).stdout
    carried = {"Inter": "Inter Variable", "Source Serif 4": "Source Serif 4 Variable",
               "Atkinson Hyperlegible": "Atkinson Hyperlegible Next Variable", "JetBrains Mono": "JetBrains Mono Variable"}
    system = {"Text font": {f"System ({fc_match('sans-serif')})", f"Serif ({fc_match('serif')})"},
              "Code font": {f"System ({fc_match('monospace')})"}}
    for picker in ("Text font", "Code font"):
        items = row("reading", picker)["items"]
        expect(system[picker] <= set(items), f"{picker}: {items!r}, fontconfig gives {system[picker]!r}")
        for item in items:
            if item in carried:
                face = json.dumps(f'16px "{carried[item]}"')
                faces = script(f"return (await document.fonts.load({face})).length")
                expect(faces > 0, f"the page does not carry {carried[item]!r}")
            else:
                expect(item in system[picker] and item[item.index("(") + 1:-1] in installed,
                       f"{picker} offers {item!r}, not an installed family")
    serif = f"Serif ({fc_match('serif')})"
    body = page_variable("--qnv-font-body")
    choose("reading", "Text font", serif)
    wait("the serif stack on the page", lambda: (v := page_variable("--qnv-font-body")) != body and "serif" in v)
    choose("reading", "Code font", "JetBrains Mono")
    wait("JetBrains Mono on the page", lambda: "JetBrains Mono" in page_variable("--qnv-font-mono"))

    # Tables: each switch turns its class on the page.
    zebra = "Zebra rows and header band"
    tint = "Tint Yes / No / Unknown cells"
    expect(row("reading", zebra)["active"] is True and row("reading", tint)["active"] is False,
           (row("reading", zebra), row("reading", tint)))
    expect("qnv-table-zebra" in page_classes(), page_classes())
    choose("reading", zebra, "false")
    choose("reading", tint, "true")
    wait("the table classes", lambda: (c := page_classes()) and "qnv-table-zebra" not in c and "qnv-table-tint" in c)
    shot("text-and-tables")

    # Change highlights: stored as "scroll" and sent to the page as its change hold.
    page_calls()
    choose("live", "Change highlights", "Keep until scrolled past")
    got = calls_after("the page calls of the change hold")
    expect(call_names(got) == ["setChangeHold", "setKeyTimeout"], f"the change hold sent {got!r}")
    expect(next(c for c in got if c["name"] == "setChangeHold")["args"] == ["scroll"], got)
    expect(row("live", "Change highlights")["selected"] == "Keep until scrolled past", row("live", "Change highlights"))
    wait("the change hold in the defaults file", lambda: stored("changeHighlightHold") == "scroll")
    hold = script("return document.getElementById('qnv-content').getAttribute('data-qnv-hold')")
    expect(hold == "scroll", f"the page holds changes as {hold!r}")

    # A built-in dark theme.
    items = row("reading", "Theme")["items"]
    dark = next((i for i in items if i.startswith("Dark: ")), None)
    expect(dark, f"no dark theme offered: {items!r}")
    choose("reading", "Theme", dark)
    wait("a dark theme on the page", lambda: (t := page_theme())["kind"] == "dark" and t["id"] and t["css"])
    shot("dark-theme")

    # A theme file written into the folder is listed and applies; a save updates the page.
    themes.mkdir(parents=True, exist_ok=True)
    write(themes / "My Test.qnstheme.toml", theme_file("My Test", "light", "#123456"))
    wait("the new theme in the list", lambda: "Light: My Test" in row("reading", "Theme")["items"], timeout=30)
    choose("reading", "Theme", "Light: My Test")
    wait("the file's theme on the page",
         lambda: (t := page_theme())["id"] == "custom:My Test" and "#123456" in t["css"].lower())
    write(themes / "My Test.qnstheme.toml", theme_file("My Test", "light", "#654321"))
    wait("the saved theme on the page", lambda: "#654321" in page_theme()["css"].lower(), timeout=30)
    shot("custom-theme")

    # Broken after loading: its last good version stays on the page, with a warning.
    write(themes / "My Test.qnstheme.toml", 'version = 1\nname = "My Test\n')
    wait("the broken theme's warning", lambda: any("My Test" in l and "showing the last version that loaded" in l
                                                   for l in pane("reading")["labels"]), timeout=30)
    expect("#654321" in page_theme()["css"].lower(), "the page lost the last good version")
    # A file that never loaded is listed by its file name, with a warning of its own.
    write(themes / "Broken.qnstheme.toml", "this is [not toml\n")
    wait("the never-loaded file's warning",
         lambda: any("Broken" in l and "\u26a0" in l for l in pane("reading")["labels"]), timeout=30)
    shot("broken-themes")

    # Fixed again, it applies.
    write(themes / "My Test.qnstheme.toml", theme_file("My Test", "light", "#224466"))
    wait("the mended theme on the page", lambda: "#224466" in page_theme()["css"].lower(), timeout=30)
    expect(not any("My Test" in l and "last version" in l for l in pane("reading")["labels"]),
           "the mended theme's warning stayed")

    # Appearance: the whole app turns dark at once, the page with it. The default automatic
    # pair sends no theme: the page's own colours follow the colour scheme.
    auto = next(i for i in row("reading", "Theme")["items"] if i.startswith("Auto ("))
    choose("reading", "Theme", auto)
    wait("no theme on the page", lambda: page_theme()["id"] is None)
    dark_scheme = "return matchMedia('(prefers-color-scheme: dark)').matches"
    expect(script(dark_scheme) is False, "the page started dark")
    light_diagram = wait("the diagram drawn light", lambda: script(DIAGRAM_COLOURS), timeout=60)
    choose("reading", "Appearance", "Dark")
    # At once: the style manager is dark before the pick has returned.
    expect(style_manager() == {"scheme": "force-dark", "dark": True}, f"Dark: {style_manager()!r}")
    expect(row("reading", "Appearance")["selected"] == "Dark", row("reading", "Appearance"))
    wait("the page in the dark scheme", lambda: script(dark_scheme) is True)
    # The diagram is drawn again in the dark colours, not left light until a reload.
    live_dark_diagram = wait("the diagram drawn dark", lambda: (c := script(DIAGRAM_COLOURS)) and
                             c["edge"] != light_diagram["edge"] and c, timeout=60)
    shot("dark-appearance")
    choose("reading", "Appearance", "Auto")
    expect(style_manager() == {"scheme": "default", "dark": False}, f"Auto: {style_manager()!r}")
    wait("the page in the light scheme again", lambda: script(dark_scheme) is False)
    shot("done")

    # Closed, the settings window no longer holds the application: closing the document
    # window ends it.
    close_settings()
    expect(app.poll() is None, "the application ended with the settings window")

    # The app's preferences action, as the primary menu and the bus call it, opens the
    # window again; Dark is picked there for the next launch.
    app_action("preferences")
    wait("the settings window from the action", settings_on_screen)
    choose("reading", "Appearance", "Dark")
    close_settings()
    subprocess.run(["xdotool", "mousemove", "700", "500", "click", "1"], check=True)
    subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+w"], check=True)
    expect(app.wait(timeout=30) == 0, "the application did not end with its last window")
    expect(stored("appearance") == "dark", f"the appearance was not kept: {stored('appearance')!r}")

    # Launched again, the app is dark from its first window on, the page with it.
    launch(doc, env)
    expect(style_manager() == {"scheme": "force-dark", "dark": True}, f"launched with {style_manager()!r}")
    wait("the relaunched page in the dark scheme", lambda: script(dark_scheme) is True)
    fresh_dark_diagram = wait("the relaunched diagram drawn dark", lambda: (c := script(DIAGRAM_COLOURS)) and
                              c["edge"] != light_diagram["edge"] and c, timeout=60)
    expect(fresh_dark_diagram == live_dark_diagram,
           f"turned dark live {live_dark_diagram!r}, started dark {fresh_dark_diagram!r}")
    shot("dark-at-launch")
    app_action("quit")
    expect(app.wait(timeout=30) == 0, "the application did not quit")
    expect_quiet(log_path)
    print("settings window end-to-end: all steps passed")


try:
    OUT.mkdir(parents=True, exist_ok=True)
    log_path.write_text("")
    main()
except Exception:
    if log_path.exists():
        sys.stderr.write(log_path.read_text()[-6000:])
    raise
finally:
    if app and app.poll() is None:
        app.terminate()
        try:
            app.wait(timeout=20)
        except subprocess.TimeoutExpired:
            app.kill()
    shutil.rmtree(work, ignore_errors=True)
