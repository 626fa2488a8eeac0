#!/usr/bin/env python3
"""Writes the trial stack's company register: about 200 companies the register search, the company
profile, the officer list and the domain and contact finder answer for (rules/register_rules.cpp).

Names come with and without a company form; about one in six companies is dissolved; addresses
lie in several regions; every company has SIC codes, one to three directors and often a
secretary; about a third have a web domain, and half of those also e-mail contacts. A few names
are there on purpose for the import sample sheet: two active companies whose names differ only
in their form, and a dissolved company beside an active one of nearly the same name.

The output is the same every run (a fixed seed), so it changes only when this script changes.

    python3 tools/trial_backend/make_register_seed.py

Writes tools/trial_backend/seed/39_register.json.
"""
import json
import os
import random

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "tools/trial_backend/seed/39_register.json")

FIRST = ["Acre", "Beacon", "Bramble", "Calder", "Copper", "Dale", "Ember", "Fell", "Granite", "Heron",
         "Iron", "Juniper", "Kestrel", "Larch", "Meadow", "Moorland", "Northgate", "Oakridge", "Pennant",
         "Quarry", "Riverside", "Saltmarsh", "Tarn", "Upland", "Wyvern", "Willow", "Yarrow", "Curlew",
         "Skylark", "Windrush", "Holloway", "Marram", "Tidewater", "Brackley"]
SECOND = [("Wind", ["35110", "42220"]), ("Solar", ["35110", "43210"]), ("Hydro", ["35110", "42910"]),
          ("Energy", ["35110", "35140"]), ("Power", ["35110"]), ("Grid Services", ["35120", "42220"]),
          ("Renewables", ["35110", "71129"]), ("Heat", ["35300"]), ("Storage", ["35110", "35120"]),
          ("Engineering", ["71129"]), ("Consulting", ["70229", "71122"]), ("Biogas", ["35210"])]
FORMS = ["LIMITED", "LTD", "LTD.", "PLC", "LLP", ""]
PLACES = [
    ("4 Mill Lane", "Skipton", "North Yorkshire", "BD23 1AA"),
    ("18 Station Road", "Harrogate", "North Yorkshire", "HG1 1TE"),
    ("12 Quayside", "Newcastle upon Tyne", "Tyne and Wear", "NE1 3DX"),
    ("Unit 7 Harbour Road", "Aberdeen", "Aberdeenshire", "AB11 5BN"),
    ("9 George Street", "Edinburgh", "Midlothian", "EH2 2PF"),
    ("21 High Street", "Maidstone", "Kent", "ME14 1HJ"),
    ("3 Castle Street", "Cardiff", "South Glamorgan", "CF10 1BS"),
    ("88 Fore Street", "Truro", "Cornwall", "TR1 2QP"),
    ("10 King Street", "Manchester", "Greater Manchester", "M2 4LQ"),
    ("5 Fleet Street", "London", "Greater London", "EC4Y 1AA"),
    ("27 Donegall Place", "Belfast", "County Antrim", "BT1 5AD"),
]
SCOTTISH = {"Aberdeenshire", "Midlothian"}
PEOPLE = ["SMITH, Alice Mary", "JONES, Bryn", "PATEL, Chandra", "O'NEILL, Dara", "MACLEOD, Euan",
          "WRIGHT, Fiona", "HUGHES, Gareth", "KHAN, Hana", "OKAFOR, Ifeoma", "LINDQVIST, Johan",
          "BRENNAN, Kate", "THORNTON, Liam", "ASHWORTH, Morag", "NAKAMURA, Ren", "COSTA, Sofia"]
ROLES = ["director", "director", "director", "managing-director", "corporate-director"]

# Names the import sample relies on: (name, status, technology word kept in the name).
PLANTED = [
    ("NORTHWIND ENERGY LTD", "active"),        # ambiguous: the same name twice, both active
    ("NORTHWIND ENERGY LIMITED", "active"),
    ("HERON TIDAL POWER LIMITED", "dissolved"),  # a dissolved exact match beside an active superset
    ("HERON TIDAL POWER HOLDINGS LTD", "active"),
]


def slug(name):
    words = [w for w in name.lower().replace(".", "").split() if w not in ("limited", "ltd", "plc", "llp")]
    return "".join(c for c in "".join(words) if c.isalnum())


def company(rng, index, name, status):
    line, town, region, postcode = rng.choice(PLACES)
    if region in SCOTTISH:
        number = "SC%06d" % (710000 + index * 3)
    else:
        number = "%08d" % (13100000 + index * 7)
    created = "%04d-%02d-%02d" % (rng.randint(2004, 2022), rng.randint(1, 12), rng.randint(1, 28))
    tech = next((sic for word, sic in SECOND if word.split()[0].upper() in name.split()), ["35110"])
    officers = []
    for d in range(rng.randint(1, 3)):
        officers.append({"name": PEOPLE[(index + d * 4) % len(PEOPLE)], "officer_role": ROLES[(index + d) % len(ROLES)],
                         "appointed_on": created, "nationality": "British", "occupation": "Director"})
    if index % 3 == 0:
        officers.append({"name": PEOPLE[(index + 2) % len(PEOPLE)], "officer_role": "secretary",
                         "appointed_on": created})
    if index % 7 == 3:
        officers.append({"name": PEOPLE[(index + 5) % len(PEOPLE)], "officer_role": "director",
                         "appointed_on": created, "resigned_on": "2023-06-30"})
    form = name.split()[-1]
    c = {
        "company_number": number,
        "company_name": name,
        "company_status": status,
        "type": "plc" if form == "PLC" else "llp" if form == "LLP" else "ltd",
        "date_of_creation": created,
        "registered_office_address": {"address_line_1": line, "locality": town, "region": region,
                                      "postal_code": postcode, "country": "United Kingdom"},
        "sic_codes": tech[: 1 + index % 2],
        "accounts": {"next_due": "2025-%02d-28" % (1 + index % 12),
                     "last_accounts": {"made_up_to": "2023-%02d-30" % (1 + index % 11)},
                     "overdue": status == "active" and index % 11 == 4},
        "officers": officers,
    }
    if status == "dissolved":
        c["date_of_cessation"] = "2024-%02d-15" % (1 + index % 12)
    if index % 3 == 1:
        domain = slug(name) + ".example"
        c["domain"] = domain
        if index % 6 == 1:
            c["contacts"] = [
                {"email": "info@" + domain, "type": "generic", "confidence": 78},
                {"email": "%s@%s" % (officers[0]["name"].split(",")[1].split()[0].lower(), domain),
                 "first_name": officers[0]["name"].split(",")[1].split()[0],
                 "last_name": officers[0]["name"].split(",")[0].title(), "position": "Director",
                 "seniority": "executive", "type": "personal", "confidence": 91},
            ]
    return c


def main():
    rng = random.Random(2407)
    names = []
    for i, first in enumerate(FIRST):
        for j in range(6):
            word = SECOND[(i + j * 5) % len(SECOND)][0]
            form = FORMS[(i * 7 + j) % len(FORMS)]
            names.append(" ".join(p for p in (first.upper(), word.upper(), form) if p))
    names = names[:196]
    companies = []
    for index, name in enumerate(names):
        status = "dissolved" if index % 6 == 5 else "active"
        companies.append(company(rng, index, name, status))
    for k, (name, status) in enumerate(PLANTED):
        companies.append(company(rng, len(names) + k, name, status))
    seed = {
        "_comment": "Made by tools/trial_backend/make_register_seed.py; do not edit by hand. The register "
                    "companies rules/register_rules.cpp answers searches, profiles, officers, domains and "
                    "contacts from (the extra keys officers, domain and contacts are the register's own).",
        "GET /trial/register": {"items": companies},
    }
    with open(OUT, "w", encoding="utf-8") as f:
        json.dump(seed, f, indent=1, ensure_ascii=False)
        f.write("\n")
    print("wrote %d companies to %s" % (len(companies), os.path.relpath(OUT, ROOT)))


if __name__ == "__main__":
    main()
