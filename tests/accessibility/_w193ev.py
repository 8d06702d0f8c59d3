import sys, pyatspi, subprocess, os
from corvel_ui import run_on_outline, activate, pump, press, click
heard=[]
def run(app, tree):
    activate("reader"); pump(1)
    r = tree.getChildAtIndex(2)  # Shopping
    click(r.getChildAtIndex(1)); pump(1); press("Escape"); pump(1)
    for e in ("object:state-changed","object:property-change","focus:","object:children-changed","object:text-changed"):
        pyatspi.Registry.registerEventListener(lambda e: heard.append((e.type, e.source.name, e.source.description, e.detail1, str(e.any_data)[:40])), e)
    for key in sys.argv[3:]:
        del heard[:]
        press(key); pump(1.5)
        print("KEY", key)
        for h in heard: print("   ", h)
    subprocess.run(["import","-window","root","/tmp/w193_shots/ev.png"])
sys.exit(run_on_outline(run, window_manager=True))
