"""The dialogs window_probe reads from outside the program ("dialogs")."""


def parse_dialogs(output):
    """Every shown dialog window in window_probe's output: [{"title": ..., "awareness": its DPI
    awareness (2: per monitor), "controls": [(class, checked, text), ...]}]."""
    found = []
    for line in output.splitlines():
        parts = line.split("\t")
        if parts[0] == "title" and len(parts) == 2:
            found.append({"title": parts[1], "controls": []})
        elif parts[0] == "awareness" and len(parts) == 2 and found:
            found[-1]["awareness"] = int(parts[1])
        elif len(parts) == 3 and found:
            found[-1]["controls"].append(tuple(parts))
    return found


def texts_and_buttons(dialog):
    """A dialog's static texts and its buttons' texts (without their Alt key marks), in order."""
    controls = dialog["controls"]
    return ([text for kind, _, text in controls if kind.lower() == "static"],
            [text.replace("&", "") for kind, _, text in controls if kind.lower() == "button"])
