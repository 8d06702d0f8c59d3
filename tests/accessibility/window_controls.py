#!/usr/bin/env python3
"""What a screen reader calls the controls around the outline, through AT-SPI.

Usage: window_controls.py PROGRAM FIXTURE
Runs PROGRAM FIXTURE (tests/accessibility/fixtures/reader.cv3, with two named
styles), opens the utility drawer from the toolbar and the inspectors from the
Window menu and checks that every control of the toolbar, the drawer, the style
palette and the inspectors has a name a reader can say: not empty, not a bare
number or symbol. Then File > Page Setup…: its fields are named by the labels
shown beside them; File > Print…: its preview's controls have names too; and
the Save To and Open panels' pop-ups are labelled; the Find panel's "Not found" is heard as it shows. Run it inside dbus-run-session and xvfb-run.
"""
import re
import sys
import time

import pyatspi

from corvel_ui import check, click, descendants, press, pump, run_on_outline, type_text, wait_for

# The controls a reader announces by name when the focus or the pointer reaches them.
NAMED_ROLES = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_RADIO_BUTTON,
    pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_ENTRY, pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_COLUMN_HEADER,
    pyatspi.ROLE_TABLE_COLUMN_HEADER, pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_SLIDER,
    pyatspi.ROLE_TABLE_ROW_HEADER, pyatspi.ROLE_ROW_HEADER, pyatspi.ROLE_TOGGLE_BUTTON,
}
# A table's row headers reach a reader even where the window hides them (the palette's do).
HEADER_ROLES = {pyatspi.ROLE_TABLE_ROW_HEADER, pyatspi.ROLE_ROW_HEADER}
# A name made of digits and symbols only ("1", "+", "▾") says nothing.
MEANINGLESS = re.compile(r"^[\W\d_]*$")

def showing(node):
    state = node.getState()
    return state.contains(pyatspi.STATE_SHOWING) and state.contains(pyatspi.STATE_VISIBLE)


def inside_outline(node):
    """Rows and cells of an outline have their own checks."""
    parent = node.parent
    while parent is not None:
        if parent.getRole() in (pyatspi.ROLE_TREE, pyatspi.ROLE_TREE_TABLE):
            return True
        parent = parent.parent
    return False


def controls(app):
    found = []

    def walk(node, depth):
        if node is None or depth > 60:
            return
        role = node.getRole()
        single_line = role == pyatspi.ROLE_TEXT and not node.getState().contains(pyatspi.STATE_MULTI_LINE)
        if (role in NAMED_ROLES or single_line) and (showing(node) or role in HEADER_ROLES) and not inside_outline(node):
            found.append(node)
        for index in range(node.childCount):
            walk(node.getChildAtIndex(index), depth + 1)

    walk(app, 0)
    return found


def press_named(app, name):
    button = pyatspi.findDescendant(app, lambda n: n is not None and n.name == name and showing(n)
                                    and n.getRole() in (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON))
    if button is None:
        return False
    action = button.queryAction()
    for index in range(action.nActions):
        if action.getName(index) in ("Press", "press", "click", "Toggle", "toggle"):
            action.doAction(index)
            return True
    if action.nActions:
        action.doAction(0)
        return True
    return False


def choose_menu_item(app, name):
    """Triggers the menu bar's item of that name through its action, as a reader's user would."""
    item = pyatspi.findDescendant(app, lambda n: n is not None and n.name == name
                                  and n.getRole() in (pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM))
    if item is None:
        return False
    action = item.queryAction()
    if not action.nActions:
        return False
    action.doAction(0)
    return True


def read_controls(app, _):
    check(press_named(app, "Drawer"), "the toolbar's Drawer button")
    time.sleep(2.0)
    check(choose_menu_item(app, "Show Inspectors"), "the Window menu's Show Inspectors")
    time.sleep(2.0)
    inspector = next((w for w in (app.getChildAtIndex(i) for i in range(app.childCount))
                      if w is not None and "Inspector" in (w.name or "")), None)
    check(inspector is not None, "the inspectors' window shows: %r" % [
        (c.getRoleName(), c.name) for c in (app.getChildAtIndex(i) for i in range(app.childCount))])
    search = pyatspi.findDescendant(app, lambda n: n is not None and showing(n) and (
        n.getRole() == pyatspi.ROLE_ENTRY
        or (n.getRole() == pyatspi.ROLE_TEXT and not n.getState().contains(pyatspi.STATE_MULTI_LINE)
            and not inside_outline(n))))
    check(search is not None, "the drawer's search field shows")
    found = controls(app)
    check(len(found) >= 8, "toolbar, drawer and palette controls found: %d" % len(found))
    bars = [n for n in descendants(app) if n.getRole() == pyatspi.ROLE_TOOL_BAR and showing(n)]
    check(bars and all((n.name or "").strip() for n in bars), "the tool bars are named: %r" % [n.name for n in bars])
    for node in found:
        name = (node.name or "").strip()
        check(name and not MEANINGLESS.match(name),
              "a %s named %r (parent %s %r)" % (node.getRoleName(), name, node.parent.getRoleName(),
                                                 node.parent.name))
    print("controls:", sorted("%s:%s" % (n.getRoleName(), n.name) for n in found))
    # The palette's rows are the document's named styles, and their headers say so.
    headers = sorted(n.name for n in found if n.getRole() in HEADER_ROLES)
    check(headers == ["Aside", "Heading"], "the palette's row headers: %r" % headers)
    read_page_setup(app)
    read_print_panel(app)
    read_file_panels(app)
    read_panel_windows(app)


# The labels the Page Setup dialog shows beside its fields.
PAGE_SETUP_FIELDS = {"Width:", "Height:", "Header top:", "Top margin:", "Header bottom:", "Left margin:",
                     "Right margin:", "Footer top:", "Bottom margin:", "Footer bottom:", "Total width:"}


def labels_of(node):
    names = []
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            names += [relation.getTarget(i).name for i in range(relation.getNTargets())]
    return names


def read_page_setup(app):
    press("Escape")
    press("ctrl+shift+p")
    dialog = wait_for(lambda: next((w for w in (app.getChildAtIndex(i) for i in range(app.childCount))
                                    if w is not None and w.name == "Page Setup" and showing(w)), None), 20)
    if not check(dialog is not None, "File > Page Setup… shows its dialog"):
        return
    found = controls(dialog)
    fields = {n.name for n in found if n.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY)}
    check(PAGE_SETUP_FIELDS <= fields, "Page Setup's fields read as their labels; missing %r, read %r"
          % (sorted(PAGE_SETUP_FIELDS - fields), sorted(fields)))
    for node in found:
        name = (node.name or "").strip()
        check(name and not MEANINGLESS.match(name), "a Page Setup %s named %r" % (node.getRoleName(), name))
        # A pop-up's name is its value; its label comes as a relation.
        if node.getRole() == pyatspi.ROLE_COMBO_BOX:
            check(any(label.endswith(":") for label in labels_of(node)),
                  "the pop-up %r is labelled: %r" % (name, labels_of(node)))
    table = pyatspi.findDescendant(dialog, lambda n: n is not None and n.getRole() == pyatspi.ROLE_TABLE)
    check(table is not None and (table.name or "").strip(), "the printed columns' table has a name: %r"
          % (table.name if table else None))
    # The other tab, clicked as a person does: its pop-ups, the ruler's buttons and the two editors.
    tab = pyatspi.findDescendant(dialog, lambda n: n is not None and n.getRole() == pyatspi.ROLE_PAGE_TAB
                                 and n.name == "Headers & Footers")
    if check(tab is not None, "Page Setup has a Headers & Footers tab"):
        click(tab)
        editors = wait_for(lambda: sorted(n.name for n in texts_showing(dialog)) or None, 10)
        check(editors == ["Footer", "Header"], "the header and footer editors are named: %r" % (editors,))
        for node in controls(dialog):
            name = (node.name or "").strip()
            if node.getRole() == pyatspi.ROLE_COMBO_BOX:
                check(labels_of(node) or (node.description or "").strip(), "the pop-up %r says what it is for" % name)
            else:
                check(name and not MEANINGLESS.match(name), "a Headers & Footers %s named %r"
                      % (node.getRoleName(), name))
    press("Escape")


def read_file_panels(app):
    """File > Save To… and File > Open…: every pop-up says what it is for, as the label beside it does."""
    for keys, title in (("ctrl+alt+s", "Save To"), ("ctrl+o", "Open")):
        press(keys)
        dialog = wait_for(lambda: next((w for w in (app.getChildAtIndex(i) for i in range(app.childCount))
                                        if w is not None and w.name == title and showing(w)), None), 20)
        if check(dialog is not None, "the %s panel shows" % title):
            check_named(title, dialog)
        press("Escape")
        time.sleep(1.0)


def read_panel_windows(app):
    """The inspectors, Preferences and the Find panel come up as windows a reader names, not as fillers."""
    press("ctrl+comma")
    press("ctrl+f")
    for title in ("Inspector", "Preferences", "Find"):
        window = wait_for(lambda: next((w for w in (app.getChildAtIndex(i) for i in range(app.childCount))
                                        if w is not None and title in (w.name or "") and showing(w)), None), 20)
        if not check(window is not None, "the %s window shows" % title):
            continue
        check(window.getRole() in (pyatspi.ROLE_FRAME, pyatspi.ROLE_DIALOG, pyatspi.ROLE_WINDOW),
              "the %s window reads as a window: %s" % (title, window.getRoleName()))
        check_named(title, window)
        if title == "Preferences":
            read_preference_panes(window)
    find = [n.name for n in controls(window) if n.getRole() == pyatspi.ROLE_TEXT] if window else []
    check(find == ["Find:", "Replace with:"], "the Find panel's fields read as their labels: %r" % find)
    if window:
        read_find_status(window)


def labels_showing(window):
    return [n.name or "" for n in descendants(window) if n.getRole() == pyatspi.ROLE_LABEL and showing(n)]


def read_find_status(window):
    """The Find panel's status line reads only while it says something: no silent label before a search."""
    check(labels_showing(window) == ["Find:", "Replace with:"],
          "before a search the Find panel reads only its fields' labels: %r" % labels_showing(window))
    field = next((n for n in controls(window) if n.getRole() == pyatspi.ROLE_TEXT and n.name == "Find:"), None)
    if not check(field is not None, "the Find field shows"):
        return
    click(field)
    time.sleep(0.5)
    press("ctrl+a")
    type_text("no such words anywhere")
    heard = []
    pyatspi.Registry.registerEventListener(lambda e: heard.append(e.any_data), "object:announcement")
    press("Return")
    shown = wait_for(lambda: "Not found" in labels_showing(window), 10)
    check(shown, "a failed search reads its status: %r" % labels_showing(window))
    # The status line is said as it changes: a reader in the Find field is never sent to it.
    pump(1.0)
    check(heard == ["Not found"], "a failed search is heard: %r" % heard)
    # And again for the next search that fails, though the line reads as before.
    del heard[:]
    press("Return")
    pump(1.5)
    check(heard == ["Not found"], "a second failed search is heard too: %r" % heard)



def check_named(title, window):
    for node in controls(window):
        name = (node.name or "").strip()
        if node.getRole() == pyatspi.ROLE_COMBO_BOX:
            check(labels_of(node) or (node.description or "").strip(), "the %s pop-up %r says what it is for"
                  % (title, name))
        else:
            check(name and not MEANINGLESS.match(name), "a %s %s named %r" % (title, node.getRoleName(), name))


def read_preference_panes(window):
    """Each pane of Preferences, chosen by a click on its entry as a person does."""
    panes = pyatspi.findDescendant(window, lambda n: n is not None and n.getRole() == pyatspi.ROLE_LIST
                                   and n.name == "Panes")
    if not check(panes is not None and panes.childCount >= 5, "Preferences lists its panes"):
        return
    for index in range(panes.childCount):
        entry = panes.getChildAtIndex(index)
        click(entry)
        time.sleep(1.0)
        check_named("Preferences pane %s" % entry.name, window)


def texts_showing(dialog):
    """The multi-line text editors on screen in the dialog."""
    return [n for n in descendants(dialog) if n.getRole() == pyatspi.ROLE_TEXT
            and n.getState().contains(pyatspi.STATE_MULTI_LINE) and showing(n)]


def read_print_panel(app):
    press("ctrl+p")
    dialog = wait_for(lambda: next((w for w in (app.getChildAtIndex(i) for i in range(app.childCount))
                                    if w is not None and (w.name or "").startswith("Print") and showing(w)), None), 20)
    if not check(dialog is not None, "File > Print… shows its panel"):
        return
    found = controls(dialog)
    check(len(found) >= 10, "the print panel's controls found: %d" % len(found))
    for node in found:
        name = (node.name or "").strip()
        # A pop-up's name is its value; what it is for comes as a label or a description.
        if node.getRole() == pyatspi.ROLE_COMBO_BOX:
            check(labels_of(node) or (node.description or "").strip(), "the pop-up %r says what it is for" % name)
            continue
        check(name and not MEANINGLESS.match(name), "a print panel %s named %r (value %r)"
              % (node.getRoleName(), name, node.queryText().getText(0, -1) if node.getRole() == pyatspi.ROLE_TEXT
                 else ""))
    press("Escape")


if __name__ == "__main__":
    sys.exit(run_on_outline(read_controls, window_manager=True))
