#!/usr/bin/env python3
"""The two entries of ZR45.INI that scripts/run.sh reads and writes.

    zr45ini.py server <ini>           prints "<IP> <Http port>" (empty IP: none)
    zr45ini.py standin <ini> <ready>  writes the stand-in's ports, address and
                                      certificate from its ready file

The file keeps the program's format: Windows-1252, CR LF, sections and keys
found regardless of case, every other line left as it is.
"""
import json
import socket
import sys

PORT_KEYS = ("Http", "Ftp1", "Ftp2", "Ftp3", "Ftp4")


def server_section():
    return socket.gethostname() + "ZR45Server"


def read_lines(path):
    try:
        with open(path, "rb") as f:
            text = f.read().decode("cp1252", errors="replace")
    except FileNotFoundError:
        return []
    return text.replace("\r\n", "\n").split("\n") if text else []


def write_lines(path, lines):
    while lines and lines[-1] == "":
        lines.pop()
    with open(path, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("cp1252", errors="replace"))


def section_range(lines, section):
    """First and end line index of the section's body, or None."""
    start = None
    for i, line in enumerate(lines):
        stripped = line.strip()
        if stripped.startswith("[") and stripped.endswith("]"):
            if start is not None:
                return start, i
            if stripped[1:-1].lower() == section.lower():
                start = i + 1
    return (start, len(lines)) if start is not None else None


def read_value(lines, section, key):
    found = section_range(lines, section)
    if found is None:
        return ""
    for line in lines[found[0]:found[1]]:
        name, sep, value = line.partition("=")
        if sep and name.strip().lower() == key.lower():
            return value
    return ""


def write_value(lines, section, key, value):
    found = section_range(lines, section)
    if found is None:
        if lines and lines[-1] != "":
            lines.append("")
        lines.extend(["[%s]" % section, "%s=%s" % (key, value)])
        return
    start, end = found
    for i in range(start, end):
        name, sep, _ = lines[i].partition("=")
        if sep and name.strip().lower() == key.lower():
            lines[i] = "%s=%s" % (name, value)
            return
    # After the section's last key, before blank lines that close it.
    while end > start and lines[end - 1].strip() == "":
        end -= 1
    lines.insert(end, "%s=%s" % (key, value))


def main(argv):
    if len(argv) == 2 and argv[0] == "server":
        lines = read_lines(argv[1])
        ip = read_value(lines, server_section(), "IP").strip()
        port = read_value(lines, "Ports", "Http").strip()
        print("%s %s" % (ip or "-", port if port.isdigit() else "8030"))
        return 0
    if len(argv) == 3 and argv[0] == "standin":
        with open(argv[2], encoding="utf-8") as f:
            ready = json.load(f)
        lines = read_lines(argv[1])
        for key, port in zip(PORT_KEYS, [ready["http"]] + list(ready["ftp"])):
            write_value(lines, "Ports", key, str(port))
        write_value(lines, server_section(), "IP", ready["host"])
        write_value(lines, server_section(), "Zertifikat", ready["certificate"])
        write_lines(argv[1], lines)
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
