#!/usr/bin/env python3
"""Writes import_sample.xlsx beside this script: a sheet of about 60 company names with technology
and region columns, for trying the company import against the trial stack.

The names come from the trial register (../seed/39_register.json, made by make_register_seed.py),
written the way people type them: mixed case, company forms left out or spelt differently. The
sheet also holds names given twice, blank rows and blank cells, a misspelt name, a name two
active companies share (NORTHWIND ENERGY), a dissolved exact match beside an active company of
a longer name (HERON TIDAL POWER) and a name the register does not hold.

    /usr/bin/python3 tools/trial_backend/samples/make_import_sample.py    # needs openpyxl
"""
import json
import os

from openpyxl import Workbook

HERE = os.path.dirname(os.path.abspath(__file__))
REGISTER = os.path.join(HERE, "..", "seed", "39_register.json")
OUT = os.path.join(HERE, "import_sample.xlsx")

TECHNOLOGY = {"WIND": "Onshore Wind", "SOLAR": "Solar PV", "HYDRO": "Hydro", "STORAGE": "Battery Storage",
              "BIOGAS": "Anaerobic Digestion", "HEAT": "Heat Network", "ENERGY": "Energy", "POWER": "Power",
              "GRID": "Grid", "RENEWABLES": "Renewables", "ENGINEERING": "Engineering",
              "CONSULTING": "Consultancy"}
FORMS = {"LIMITED", "LTD", "LTD.", "PLC", "LLP"}


def typed(name, i):
    """The name as someone might type it: title case, its form dropped or written another way."""
    words = name.split()
    if words[-1] in FORMS:
        form = words.pop()
        if i % 3 == 1:
            words.append("Ltd" if form.startswith("LIMITED") else "Limited" if form.startswith("LTD") else form)
    return " ".join(w.capitalize() if w.isalpha() else w for w in words)


def technology(name):
    for word in name.split():
        if word in TECHNOLOGY:
            return TECHNOLOGY[word]
    return ""


def main():
    with open(REGISTER, encoding="utf-8") as f:
        companies = json.load(f)["GET /trial/register"]["items"]
    regular = [c for c in companies if "NORTHWIND" not in c["company_name"] and "HERON" not in c["company_name"]]
    picked = regular[::4][:48]

    rows = []
    for i, c in enumerate(picked):
        region = c["registered_office_address"]["region"]
        # Some rows give the town, the whole country or nothing in place of the region.
        if i % 7 == 2:
            region = c["registered_office_address"]["locality"]
        elif i % 9 == 4:
            region = "UK"
        elif i % 11 == 6:
            region = ""
        rows.append((typed(c["company_name"], i), technology(c["company_name"]) if i % 8 != 5 else "", region))

    rows.insert(5, (rows[0][0], rows[0][1], rows[0][2]))           # the same name again
    rows.insert(17, (rows[9][0].upper(), rows[9][1], ""))             # again, in capitals
    rows.insert(12, ("", "", ""))                                     # a blank row
    rows.insert(30, ("   ", "Solar PV", "Cornwall"))                 # a name of spaces
    first = picked[2]["company_name"].split()
    rows.insert(22, ((first[0][:3] + first[0][4:]).capitalize() + " " + " ".join(w.capitalize() for w in first[1:2]),
                     technology(picked[2]["company_name"]), picked[2]["registered_office_address"]["region"]))
    rows.append(("Northwind Energy", "Onshore Wind", ""))            # two active companies of that name
    rows.append(("Heron Tidal Power", "Tidal", "Cornwall"))          # dissolved exact, active superset
    rows.append(("Glenmorrow Offshore Wind", "Offshore Wind", "Highland"))  # not in the register
    for c in (regular[1], regular[5]):
        rows.append((typed(c["company_name"], 1), technology(c["company_name"]),
                     c["registered_office_address"]["region"]))

    wb = Workbook()
    ws = wb.active
    ws.title = "Prospects"
    ws.append(["Company", "Technology", "Region"])
    for row in rows:
        ws.append(list(row))
    ws.column_dimensions["A"].width = 36
    ws.column_dimensions["B"].width = 22
    ws.column_dimensions["C"].width = 22
    wb.save(OUT)
    print("wrote %d rows to %s" % (len(rows), os.path.relpath(OUT, os.getcwd())))


if __name__ == "__main__":
    main()
