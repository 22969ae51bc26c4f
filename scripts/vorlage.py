#!/usr/bin/env python3
"""Seeds the stand-in's template company with the six reference files and
the document type of the tax-audit export.

    vorlage.py <stand-in data folder> [<bank list>]

A new company database loads its reference tables (IBK, IL, ITXT, IVA, IZA,
SPRACHE) from the files of the template folder companies/ZR99999. When that
folder holds no file yet, the starter set of tools/dataserver/vorlage is
copied in; the bank directory IBK.txt is then made from the Bundesbank's
bank code list when one is given and readable (Debian's ktoblzcheck ships
it), else the starter set's small list stays. A template folder that holds
files already is left alone: whoever runs the server may have put their
own there.
"""
import glob
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
STARTER = os.path.join(HERE, "..", "tools", "dataserver", "vorlage")
TEMPLATE = os.path.join("companies", "ZR99999")
# The tax-audit export copies its DTD from the company's "reserve" folder,
# where the template's files arrive.
NAMES = ("IBK.txt", "IL.txt", "ITXT.txt", "IVA.txt", "IZA.txt", "SPRACHE.txt", "gdpdu-01-08-2002.dtd")
BANK_LISTS = "/usr/share/ktoblzcheck/blz_*.txt"

# The Bundesbank's fixed-width record: bank code 8, main-office mark 1,
# name 58, postcode 5, place 35, short name 27, PAN 5, BIC 11.
CODE, MARK, NAME, BIC = slice(0, 8), slice(8, 9), slice(9, 67), slice(139, 150)


def bank_lines(path):
    """IBK lines "code;name;BIC" of the list's main offices, in Windows-1252."""
    lines = []
    with open(path, "rb") as f:
        for raw in f:
            record = raw.decode("latin-1").rstrip("\r\n")
            if len(record) < BIC.stop or record[MARK] != "1" or not record[CODE].isdigit():
                continue
            name = record[NAME].strip().replace(";", ",")
            line = f"{record[CODE]};{name};{record[BIC].strip()}"
            # The loader takes a final ";" as the line's end: a bank
            # without BIC needs one more to keep its third field.
            lines.append(line + ";" if line.endswith(";") else line)
    return lines


def newest_bank_list():
    lists = sorted(glob.glob(BANK_LISTS))
    return lists[-1] if lists else None


def seed(state, bank_list):
    folder = os.path.join(state, TEMPLATE)
    os.makedirs(folder, exist_ok=True)
    if any(os.path.isfile(os.path.join(folder, n)) for n in os.listdir(folder)):
        return False
    for name in NAMES:
        shutil.copyfile(os.path.join(STARTER, name), os.path.join(folder, name))
    if bank_list:
        try:
            lines = bank_lines(bank_list)
        except OSError:
            lines = []
        if lines:
            with open(os.path.join(folder, "IBK.txt"), "wb") as f:
                f.write(("\r\n".join(lines) + "\r\n").encode("cp1252", errors="replace"))
    return True


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    seed(argv[1], argv[2] if len(argv) == 3 else newest_bank_list())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
