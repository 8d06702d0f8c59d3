#!/usr/bin/env python3
"""Prints what an OPML file says, as a reader using Python's expat sees it:
the opml element's attributes, the head's elements (other than what Corvel
makes afresh: expansionState and its column list), and every outline
element's depth and attributes, in document order, as JSON."""
import json
import sys
import xml.parsers.expat

def read(path):
    parser = xml.parsers.expat.ParserCreate()
    result = {"opml": None, "head": [], "rows": []}
    stack = []
    text = []

    def start(name, attributes):
        parent = stack[-1] if stack else None
        if parent is None:
            result["opml"] = dict(attributes)
        elif parent == "head" and len(stack) == 2:
            result["head"].append([name, dict(attributes), ""])
        elif name == "outline":
            depth = sum(1 for n in stack if n == "outline")
            result["rows"].append([depth, dict(attributes)])
        stack.append(name)
        text.clear()

    def end(name):
        stack.pop()
        if len(stack) == 2 and stack[-1] == "head":
            result["head"][-1][2] = "".join(text).strip()

    def characters(data):
        text.append(data)

    parser.StartElementHandler = start
    parser.EndElementHandler = end
    parser.CharacterDataHandler = characters
    with open(path, "rb") as f:
        parser.ParseFile(f)
    result["head"] = sorted((h for h in result["head"]
                             if h[0] != "expansionState" and not h[0].endswith(":columns")), key=lambda h: (h[0], h[2]))
    return result

if __name__ == "__main__":
    try:
        print(json.dumps(read(sys.argv[1]), ensure_ascii=False, sort_keys=True, indent=1))
    except xml.parsers.expat.ExpatError as e:
        sys.exit("expat: %s" % e)
