#!/usr/bin/env python3
"""Writes the trial stack's finished company import and the workbook exported from it.

    seed/75_import_finished.json        "GET /trial/import": the backend's current import (its job
                                        and its rows in the stored form), which rules/import_rules.cpp
                                        starts the "/imports" store from
    samples/import_finished_export.xlsx the same rows as the import screen exports them ("Companies",
                                        "Officers" and "Contacts" sheets), for trying "Restore"

The import is a run over 40 rows of a prospects sheet that has ended: rows in every status a run
leaves (matched, to review, no match, will retry, skipped for a blank name, already known), with
officers, domains and contacts taken from the trial register (seed/39_register.json) on some.
The companies marked "already known" are those of the trial group "Renewables pipeline"
(tests/fixtures/seed/groups.json), so a run over them again finds them known too.

    /usr/bin/python3 tools/trial_backend/make_import_finished_seed.py    # needs openpyxl
"""
import datetime
import json
import os
import subprocess
import sys

from openpyxl import Workbook

HERE = os.path.dirname(os.path.abspath(__file__))
REGISTER = os.path.join(HERE, "seed", "39_register.json")
SEED_OUT = os.path.join(HERE, "seed", "75_import_finished.json")
XLSX_OUT = os.path.join(HERE, "samples", "import_finished_export.xlsx")

SOURCE_FILE = "renewables-prospects-march.xlsx"
STARTED = datetime.datetime(2025, 3, 3, 9, 12, 0, tzinfo=datetime.timezone.utc)
KNOWN_ERROR = "Already on your watch list or in a group"
FORMS = {"LIMITED", "LTD", "LTD.", "PLC", "LLP"}
TECHNOLOGY = {"WIND": "Onshore Wind", "SOLAR": "Solar PV", "HYDRO": "Hydro", "STORAGE": "Battery Storage",
              "BIOGAS": "Anaerobic Digestion", "HEAT": "Heat Network", "GRID": "Grid", "POWER": "Power"}

# Row plan: (status, how many). Matched rows use register companies in order; the others say why.
PLAN = [("done", 24), ("needsReview", 5), ("duplicate", 3), ("failed", 3), ("retriable", 2), ("skipped", 3)]
NO_MATCH = ["Glenmorrow Offshore Wind", "Brightwater Agri Energy"]


def iso(t):
    return t.astimezone(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%S.000Z")


def register_day(text):
    """A register date as the stored form writes it (a midnight without zone), or None."""
    try:
        d = datetime.date.fromisoformat(text or "")
    except ValueError:
        return None
    return d.isoformat() + "T00:00:00.000"


def plain_day(text):
    try:
        return datetime.date.fromisoformat(text or "").isoformat()
    except ValueError:
        return None


def typed(name, i):
    words = name.split()
    if words[-1] in FORMS:
        form = words.pop()
        if i % 3 == 1:
            words.append("Ltd" if form.startswith("LIMITED") else "Limited")
    return " ".join(w.capitalize() if w.isalpha() else w for w in words)


def technology(name):
    for word in name.split():
        if word in TECHNOLOGY:
            return TECHNOLOGY[word]
    return ""


def address(c):
    a = c.get("registered_office_address") or {}
    parts = [a.get(k) for k in ("address_line_1", "address_line_2", "locality", "region", "postal_code", "country")]
    return ", ".join(p for p in parts if p and p.strip()) or None


def officer(o):
    return {"name": o["name"], "officer_role": o.get("officer_role"), "appointed_on": plain_day(o.get("appointed_on")),
            "resigned_on": plain_day(o.get("resigned_on")), "nationality": o.get("nationality"),
            "occupation": o.get("occupation")}


def contact(c):
    return {"email": c["email"], "first_name": c.get("first_name"), "last_name": c.get("last_name"),
            "position": c.get("position"), "department": c.get("department"), "seniority": c.get("seniority"),
            "confidence": c.get("confidence"), "type": c.get("type"), "verification_status": None,
            "linkedin": None, "twitter": None, "phone_number": None, "sources": [], "is_manual": False}


def blank_row(n, name, tech, region, status, at):
    return {"source_row": n, "source_name": name, "source_technology": tech, "source_region": region,
            "status": status, "company_number": None, "company_name": None, "company_status": None,
            "date_of_creation": None, "sic_codes": [], "registered_office_address": None,
            "accounts_next_due": None, "accounts_last_made_up_to": None, "accounts_overdue": False,
            "officers": [], "match_confidence": 0, "error": None, "processed_at": iso(at),
            "hunter_domain": None, "hunter_contacts": [], "hunter_credits_used": 0, "hunter_error": None,
            "hunter_looked_up_at": None}


def matched_row(n, c, status, confidence, at, with_hunter):
    region = (c.get("registered_office_address") or {}).get("region") or ""
    accounts = c.get("accounts") or {}
    row = blank_row(n, typed(c["company_name"], n), technology(c["company_name"]), region if n % 5 else "", status, at)
    row.update({"company_number": c["company_number"], "company_name": c["company_name"],
                "company_status": c["company_status"], "date_of_creation": register_day(c.get("date_of_creation")),
                "sic_codes": c.get("sic_codes", []), "registered_office_address": address(c),
                "accounts_next_due": register_day(accounts.get("next_due")),
                "accounts_last_made_up_to": register_day((accounts.get("last_accounts") or {}).get("made_up_to")),
                "accounts_overdue": bool(accounts.get("overdue")),
                "officers": [officer(o) for o in c.get("officers", [])], "match_confidence": confidence})
    if with_hunter:
        row["hunter_looked_up_at"] = iso(at)
        if c.get("domain"):
            row["hunter_domain"] = c["domain"]
            row["hunter_contacts"] = [contact(x) for x in c.get("contacts", [])]
            row["hunter_credits_used"] = 1 if row["hunter_contacts"] else 0
    return row


def main():
    with open(REGISTER, encoding="utf-8") as f:
        companies = json.load(f)["GET /trial/register"]["items"]
    regular = [c for c in companies if "NORTHWIND" not in c["company_name"] and "HERON" not in c["company_name"]]
    # Consecutive register companies: a spread of active and dissolved, with and without domains.
    known = regular[0:12:4]
    pool = regular[12:]

    rows = []
    at = STARTED
    picked = iter(pool)
    confidences = [1.0, 0.97, 0.93, 0.9, 0.89, 0.86, 0.81, 0.78]
    review = [0.74, 0.68, 0.61, 0.59, 0.55]
    for status, count in PLAN:
        for k in range(count):
            n = len(rows)
            at = at + datetime.timedelta(seconds=37 + (n * 13) % 29)
            if status == "done":
                rows.append(matched_row(n, next(picked), status, confidences[k % len(confidences)], at, True))
            elif status == "needsReview":
                rows.append(matched_row(n, next(picked), status, review[k], at, False))
            elif status == "duplicate":
                row = matched_row(n, known[k], status, 0.95, at, False)
                row["error"] = KNOWN_ERROR
                rows.append(row)
            elif status == "failed":
                if k < len(NO_MATCH):
                    row = blank_row(n, NO_MATCH[k], "Offshore Wind" if k == 0 else "Anaerobic Digestion",
                                    "Highland" if k == 0 else "Norfolk", status, at)
                    row["error"] = 'No Companies House match for "%s"' % NO_MATCH[k]
                else:
                    row = blank_row(n, "Solent <Tidal> & Co", "Tidal", "Hampshire", status, at)
                    row["error"] = "Internal server error"
                rows.append(row)
            elif status == "retriable":
                # Rows the rate limit held back to the end of a finished run failed there: a row
                # still waiting for a retry would leave the run paused, not finished.
                c = next(picked)
                row = blank_row(n, typed(c["company_name"], n), technology(c["company_name"]), "", "failed", at)
                row["error"] = "Too many requests"
                rows.append(row)
            else:
                rows.append(blank_row(n, "" if k != 1 else "   ", "", "", status, at))

    # The sheet's order, not the plan's: statuses interleave as a run leaves them.
    order = sorted(range(len(rows)), key=lambda i: (i * 17) % len(rows))
    rows = [dict(rows[i], source_row=pos) for pos, i in enumerate(order)]
    finished = max(datetime.datetime.fromisoformat(r["processed_at"].replace("Z", "+00:00")) for r in rows)
    credits = sum(r["hunter_credits_used"] for r in rows)
    job = {"sourceFileName": SOURCE_FILE, "total": len(rows), "cursor": len(rows), "startedAt": iso(STARTED),
           "updatedAt": iso(finished), "hunterEnabled": True, "hunterCreditBudget": 50,
           "hunterCreditsUsed": credits}
    seed = {"_": "The company import the trial account finished last: its job and rows as the backend holds "
                 "them. rules/import_rules.cpp starts the /imports store from it. Made by "
                 "make_import_finished_seed.py; do not edit by hand.",
            "GET /trial/import": {"job": job, "rows": rows}}
    with open(SEED_OUT, "w", encoding="utf-8") as f:
        json.dump(seed, f, indent=1, ensure_ascii=False)
        f.write("\n")
    write_export(rows)
    print(f"{len(rows)} rows, {credits} credits -> {SEED_OUT}, {XLSX_OUT}")
    print("known numbers:", [c["company_number"] for c in known])


def cell_day(text):
    return text[:10] if text else ""


def write_export(rows):
    wb = Workbook()
    companies = wb.active
    companies.title = "Companies"
    companies.append(["Source name", "Source technology", "Source region", "Matched name", "Company number",
                      "Status", "Incorporated", "SIC codes", "Registered office", "Accounts next due",
                      "Accounts last made up to", "Directors", "Domain", "Contact emails", "Top contact",
                      "Hunter credits", "Match status", "Match confidence", "Error"])
    officers = wb.create_sheet("Officers")
    officers.append(["Company number", "Company name", "Director/Officer", "Role", "Appointed", "Resigned",
                     "Nationality", "Occupation"])
    contacts = wb.create_sheet("Contacts")
    contacts.append(["Company number", "Company name", "Email", "Name", "Position", "Department", "Seniority",
                     "Confidence", "Type", "Verification", "LinkedIn", "Phone", "Twitter", "Sources"])
    for r in sorted(rows, key=lambda x: x["source_row"]):
        label = r["company_name"] or r["source_name"]
        directors = "; ".join(o["name"] for o in r["officers"] if "director" in (o["officer_role"] or "").lower())
        people = r["hunter_contacts"]
        top = max(people, key=lambda c: c["confidence"] or 0) if people else None
        top_name = " ".join(x for x in (top["first_name"], top["last_name"]) if x) if top else ""
        companies.append([r["source_name"], r["source_technology"], r["source_region"], r["company_name"] or "",
                          r["company_number"] or "", r["company_status"] or "", cell_day(r["date_of_creation"]),
                          ", ".join(r["sic_codes"]), r["registered_office_address"] or "",
                          cell_day(r["accounts_next_due"]), cell_day(r["accounts_last_made_up_to"]), directors,
                          r["hunter_domain"] or "", "; ".join(c["email"] for c in people),
                          f"{top_name or top['email']} <{top['email']}>" if top else "",
                          str(r["hunter_credits_used"]) if r["hunter_credits_used"] else "", r["status"],
                          str(round(r["match_confidence"] * 100)) if r["match_confidence"] else "",
                          r["error"] or ""])
        for o in r["officers"]:
            officers.append([r["company_number"], label, o["name"], o["officer_role"] or "", o["appointed_on"] or "",
                             o["resigned_on"] or "", o["nationality"] or "", o["occupation"] or ""])
        for c in people:
            name = " ".join(x for x in (c["first_name"], c["last_name"]) if x)
            contacts.append([r["company_number"], label, c["email"], name, c["position"] or "",
                             c["department"] or "", c["seniority"] or "",
                             str(c["confidence"]) if c["confidence"] is not None else "", c["type"] or "", "", "",
                             "", "", ""])
    # Every cell as text, as the program writes its exports.
    for ws in wb.worksheets:
        for row in ws.iter_rows():
            for cell in row:
                if cell.value is None:
                    cell.value = ""
                cell.data_type = "s"
    wb.save(XLSX_OUT)


if __name__ == "__main__":
    main()
    subprocess.run([sys.executable, os.path.join(HERE, "relative_seed_dates.py")], check=True)
