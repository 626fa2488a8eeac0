#!/usr/bin/env python3
"""Writes the register replies of the companies the trial stack holds without watching them: every
company of Company Contacts that has no company page of its own, and the register search entries
that have none, so that each opens on its company page with the same contacts Company Contacts
shows. Made from those seeds the same way every run (no randomness).

    python3 tools/trial_backend/make_held_companies_seed.py

Writes tools/trial_backend/seed/41_held_companies.json.
"""
import glob
import json
import os
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SEED = os.path.join(HERE, "seed")
OUT = os.path.join(SEED, "41_held_companies.json")

TOWNS = [("4 Mill Lane", "Harrogate", "HG1 2PL"), ("17 Bridge Street", "Chester", "CH1 1NQ"),
         ("Unit 2, Riverside Park", "Stockport", "SK4 2JT"), ("9 Castle Hill", "Lancaster", "LA1 1YN"),
         ("31 High Street", "Lewes", "BN7 2LU"), ("6 Station Approach", "Kendal", "LA9 6BT")]


def digest(text):
    return zlib.crc32(text.encode("utf-8"))


def load_seed():
    seed = {}
    for path in sorted(glob.glob(os.path.join(SEED, "*.json"))):
        if os.path.abspath(path) == OUT:
            continue
        with open(path) as f:
            seed.update(json.load(f))
    return seed


def company_type(name):
    upper = name.upper()
    if upper.endswith(" LLP"):
        return "llp"
    return "ltd"


def profile(number, name, status, address, created):
    return {
        "company_number": number, "company_name": name, "company_status": status,
        "type": company_type(name), "date_of_creation": created, "sic_codes": [],
        "registered_office_address": address, "accounts": None,
        "date_of_cessation": None}


def backend_contact(c):
    return {"email": c["email"], "firstName": c.get("firstName"), "lastName": c.get("lastName"),
            "position": c.get("position"), "department": None, "seniority": None, "confidence": None,
            "type": "personal" if c.get("firstName") else "generic", "verificationStatus": None,
            "linkedin": None, "twitter": None, "phoneNumber": None, "isManual": True, "sources": []}


def pages(base, prof, contacts):
    return {
        base: prof,
        base + "/officers": {"items": []},
        base + "/filing-history": {"items": []},
        base + "/accounts-summary": {"available": False, "currency": None, "periods": [],
                                     "note": "No accounts have been read for this company yet."},
        base + "/contacts": {"contacts": contacts},
        base + "/activities": {"total": 0, "activities": []},
    }


def main():
    seed = load_seed()
    register = {c["company_number"] for c in seed["GET /trial/register"]["items"]}

    def held(number):
        return "GET /companies/" + number in seed or number in register

    out = {"_comment": "Made by tools/trial_backend/make_held_companies_seed.py; do not edit by hand. The "
                       "register record of every company Company Contacts holds without a company page, and of "
                       "the register search entries without one, so that each opens on its company page."}
    for c in seed["GET /contact-lists/company-contacts"]["companies"]:
        number = c["companyNumber"]
        if held(number):
            continue
        line, town, postcode = TOWNS[digest(number) % len(TOWNS)]
        created = "%04d-%02d-%02d" % (2005 + digest(number + "y") % 18, 1 + digest(number + "m") % 12,
                                      1 + digest(number + "d") % 28)
        address = {"address_line_1": line, "locality": town, "postal_code": postcode, "country": "England"}
        prof = profile(number, c["companyName"], c.get("companyStatus", "active"), address, created)
        out.update(pages("GET /companies/" + number, prof, [backend_contact(x) for x in c["contacts"]]))
    for hit in seed["GET /companies/search"]["items"]:
        number = hit["company_number"]
        if held(number) or "GET /companies/" + number in out:
            continue
        parts = [p.strip() for p in hit.get("address_snippet", "").split(",")]
        address = {"address_line_1": parts[0], "locality": parts[-2] if len(parts) > 2 else parts[-1],
                   "country": "England"}
        if len(parts) > 2:
            address["postal_code"] = parts[-1]
        prof = profile(number, hit["title"], hit.get("company_status", "active"), address,
                       hit.get("date_of_creation"))
        if prof["company_status"] == "dissolved":
            prof["date_of_cessation"] = "2023-06-20"
        out.update(pages("GET /companies/" + number, prof, []))
    with open(OUT, "w") as f:
        json.dump(out, f, indent=1, ensure_ascii=False)
        f.write("\n")


if __name__ == "__main__":
    main()
