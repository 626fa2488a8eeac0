#!/usr/bin/env python3
"""Writes the company replies of the trial stack and of the seed test, so that every company of the
watch list seed opens on a full company page: profile, officers (one of them also among the
company's e-mail contacts), filings of several kinds, accounts over several years (one year read
from a PDF), e-mail contacts, contact lists and history.

The four companies written by hand keep their replies; they only gain officers, filings and
accounts where they have few. The others are made up from the watch list record, the same way every
run (no randomness), so the output changes only when this script or the watch list changes.

    python3 tools/trial_backend/make_company_seed.py

Writes tools/trial_backend/seed/40_companies.json and tests/fixtures/seed/companies.json (on the trial stack
only, the scanned year's accounts filing joins the filing history).
"""
import copy
import json
import os
import re
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WATCHLIST = os.path.join(ROOT, "tools/trial_backend/seed/30_watchlist.json")
TRIAL_OUT = os.path.join(ROOT, "tools/trial_backend/seed/40_companies.json")
FIXTURE_OUT = os.path.join(ROOT, "tests/fixtures/seed/companies.json")

HAND_MADE = ["09876543", "SC612345", "04567890", "11223344"]

FIRST = ["Amelia", "Oliver", "Isla", "George", "Ava", "Harry", "Mia", "Jack", "Sophie", "Charlie", "Grace",
         "Thomas", "Ella", "James", "Lily", "William", "Freya", "Arthur", "Evie", "Henry", "Ruby", "Alfie"]
LAST = ["Thornton", "Ashworth", "Pemberton", "Kaur", "Okafor", "Lindqvist", "Brennan", "Hughes", "Fairbairn",
        "Mensah", "Radcliffe", "Whitaker", "Costa", "Nakamura", "Gallagher", "Iqbal", "Drummond", "Ellery"]
TOWNS = [("Shrewsbury", "SY1 2AB"), ("Plymouth", "PL1 3RT"), ("Norwich", "NR2 1LT"), ("Leeds", "LS1 4DY"),
         ("Exeter", "EX1 1QA"), ("Inverness", "IV1 1HY"), ("Belfast", "BT1 5GS"), ("Ely", "CB7 4EW"),
         ("Malvern", "WR14 3AB"), ("Truro", "TR1 2HE"), ("Durham", "DH1 3NJ"), ("Reading", "RG1 1AZ")]


def digest(text):
    return zlib.crc32(text.encode("utf-8"))


def pick(items, key, salt=""):
    return items[digest(key + salt) % len(items)]


def domain_of(record):
    site = record.get("website")
    if site:
        return re.sub(r"^https?://(www\.)?", "", site).split("/")[0]
    slug = re.sub(r"[^a-z]", "", record["company_name"].lower().replace("limited", "").replace("ltd", ""))
    return slug[:22] + ".co.uk"


def company_type(number, name):
    if number.startswith("OC"):
        return "llp"
    if name.upper().endswith("PLC"):
        return "plc"
    return "ltd"


def year_of(iso):
    return int(iso[:4])


def profile(record):
    number = record["company_number"]
    name = record["company_name"].upper()
    town, postcode = pick(TOWNS, number)
    created = 2004 + digest(number) % 16
    last = record.get("accounts_last_made_up_to") or "2023-03-31T00:00:00Z"
    due = record.get("accounts_next_due") or "2025-03-31T00:00:00Z"
    return {
        "company_number": number,
        "company_name": name,
        "company_status": record.get("status") or "active",
        "type": company_type(number, name),
        "date_of_creation": "%d-%02d-%02d" % (created, 1 + digest(number + "m") % 12, 1 + digest(number + "d") % 27),
        "sic_codes": record.get("sic_codes") or ["82990"],
        "registered_office_address": {
            "address_line_1": "%d %s" % (1 + digest(number) % 120, pick(["High Street", "Mill Lane", "Station Road",
                                                                       "Church Street", "Quay Road"], number)),
            "locality": town,
            "postal_code": postcode,
            "country": "United Kingdom",
        },
        "accounts": {
            "last_accounts": {"made_up_to": last[:10], "type": "full"},
            "next_due": due[:10],
            "next_accounts": {"due_on": due[:10]},
            "overdue": bool(record.get("accounts_overdue")),
        },
        "date_of_cessation": None,
    }


def people(number):
    """Four people of one company: (first, last) pairs, distinct."""
    out = []
    i = 0
    while len(out) < 4:
        person = (pick(FIRST, number, str(i)), pick(LAST, number, "l" + str(i)))
        if person not in out and person[1] not in [p[1] for p in out]:
            out.append(person)
        i += 1
    return out


def officers(number, created):
    p = people(number)
    start = int(created[:4])
    items = [
        # In the register's form, and among the contacts below: the page offers "Possible contact".
        {"name": "%s, %s" % (p[0][1].upper(), p[0][0]), "officer_role": "director",
         "appointed_on": created, "resigned_on": None, "nationality": "British", "occupation": "Managing Director"},
        {"name": "%s, %s %s" % (p[1][1].upper(), p[1][0], pick(FIRST, number, "middle")),
         "officer_role": "director", "appointed_on": "%d-06-01" % (start + 2), "resigned_on": None,
         "nationality": "British", "occupation": "Finance Director"},
        {"name": "%s, %s" % (p[2][1].upper(), p[2][0]), "officer_role": "secretary",
         "appointed_on": created, "resigned_on": "%d-01-31" % (start + 4), "nationality": None, "occupation": None},
        {"name": "%s %s LIMITED" % (p[3][1].upper(), "HOLDINGS"), "officer_role": "corporate-director",
         "appointed_on": "%d-09-14" % (start + 3), "resigned_on": None, "nationality": None, "occupation": None},
    ]
    return {"items": items, "total_results": len(items)}


def filings(number, created, last_made_up):
    last_year = year_of(last_made_up)
    items = []
    for k in range(4):
        y = last_year - k
        items.append({"category": "accounts", "date": "%d-12-14" % y, "description": "accounts-with-accounts-type-full",
                      "description_values": {"made_up_date": "%d-%s" % (y, last_made_up[5:10])}, "type": "AA",
                      "document_id": "%sAA%d" % (number, y)})
        items.append({"category": "confirmation-statement", "date": "%d-04-15" % (y + 1),
                      "description": "confirmation-statement-with-no-updates", "type": "CS01",
                      "document_id": "%sCS%d" % (number, y + 1)})
    items += [
        {"category": "officers", "date": "%d-06-01" % (int(created[:4]) + 2),
         "description": "appoint-person-director-company-with-name-date", "type": "AP01",
         "document_id": "%sAP01" % number},
        {"category": "officers", "date": "%d-01-31" % (int(created[:4]) + 4),
         "description": "termination-secretary-company-with-name-termination-date", "type": "TM02",
         "document_id": "%sTM02" % number},
        {"category": "address", "date": "%d-03-09" % (int(created[:4]) + 5),
         "description": "change-registered-office-address-company-with-date-old-address-new-address",
         "type": "AD01", "document_id": "%sAD01" % number},
        {"category": "capital", "date": "%d-07-21" % (int(created[:4]) + 1),
         "description": "capital-allotment-shares", "type": "SH01", "document_id": "%sSH01" % number},
        {"category": "incorporation", "date": created, "description": "incorporation-company", "type": "NEWINC",
         "document_id": "%sINC" % number},
    ]
    items.sort(key=lambda f: f["date"], reverse=True)
    return {"items": items, "total_count": len(items)}


def accounts(number, last_made_up):
    scale = 300000 + digest(number) % 4000000
    periods = []
    for k in range(5):
        y = year_of(last_made_up) - k
        turnover = int(scale * (1 - 0.08 * k))
        profit = int(turnover * (0.02 + (digest(number + str(k)) % 9) / 100.0)) * (-1 if k == 3 else 1)
        periods.append({
            "made_up_to": "%d-%s" % (y, last_made_up[5:10]),
            "turnover": turnover,
            "profit_or_loss": profit,
            "net_assets": int(turnover * 0.3),
            "cash_at_bank": int(turnover * 0.12),
            "shareholders_funds": int(turnover * 0.3),
            "average_employees": 4 + digest(number) % 60 - k,
            # The oldest year was only filed as a scanned PDF: its figures are estimated.
            "source": "pdf" if k == 4 else ("mixed" if k == 2 else "ixbrl"),
        })
    return {"available": True, "currency": "GBP", "periods": periods}


def contact(email, first, last, position, confidence, domain, kind="personal"):
    return {"email": email, "firstName": first, "lastName": last, "position": position,
            "department": "management" if position else "finance", "seniority": "executive" if position else None,
            "confidence": confidence, "type": kind, "verificationStatus": "valid" if confidence > 80 else "accept_all",
            "linkedin": (first + last).lower() if first else None, "twitter": None, "phoneNumber": None,
            "isManual": False,
            "sources": [{"domain": domain, "uri": "https://%s/about" % domain, "extracted_on": "2024-02-11",
                         "last_seen_on": "2024-05-30", "still_on_page": True}]}


def contacts(number, domain):
    p = people(number)
    return {"contacts": [
        contact("%s.%s@%s" % (p[0][0].lower(), p[0][1].lower(), domain), p[0][0], p[0][1], "Managing Director", 96,
                domain),
        contact("%s@%s" % (p[3][0].lower(), domain), p[3][0], p[3][1], "Operations Manager", 84, domain),
        contact("accounts@%s" % domain, None, None, None, 71, domain, "generic"),
    ]}


def activities(number, domain, numeric_base):
    p = people(number)
    who = "%s %s" % p[0]
    email = "%s.%s@%s" % (p[0][0].lower(), p[0][1].lower(), domain)
    items = [
        {"activityId": numeric_base + 1, "companyNumber": number, "activityType": "call",
         "subject": "Intro call with the directors", "activityAt": "2024-05-14T10:30:00Z", "done": True,
         "doneAt": "2024-05-14T11:00:00Z", "durationMin": 30, "actorName": "Priya Shah"},
        {"activityId": numeric_base + 2, "companyNumber": number, "activityType": "email",
         "subject": "Sent the capability pack", "activityAt": "2024-05-15T09:05:00Z", "done": True,
         "actorName": "Priya Shah", "contactEmail": email, "contactName": who},
        {"activityId": numeric_base + 3, "companyNumber": number, "activityType": "meeting",
         "subject": "Site visit", "activityAt": "2024-07-02T13:00:00Z", "done": True, "durationMin": 90,
         "actorName": "Tom Reed"},
        {"activityId": numeric_base + 4, "companyNumber": number, "activityType": "linkedin",
         "subject": "Connected on LinkedIn", "activityAt": "2024-08-19T16:20:00Z", "done": True,
         "actorName": "Priya Shah", "contactName": who},
        {"activityId": numeric_base + 5, "companyNumber": number, "activityType": "note",
         "body": "Renewal of their current supplier is due next spring.\nKeen to see a pilot first.",
         "activityAt": "2024-09-30T16:45:00Z", "done": True, "actorName": "Tom Reed"},
        {"activityId": numeric_base + 6, "companyNumber": number, "activityType": "call",
         "subject": "Follow-up on pricing", "dueAt": "2025-01-20T14:00:00Z", "done": False,
         "assignedName": "Priya Shah"},
    ]
    counts = {"byType": {"call": 2, "email": 1, "meeting": 1, "linkedin": 1, "note": 1}, "total": len(items),
              "open": 1}
    return {"total": len(items), "activities": items}, counts


def lists_for(number, domain):
    p = people(number)
    return {"lists": {"%s.%s@%s" % (p[0][0].lower(), p[0][1].lower(), domain): ["Spring mailshot", "Directors"],
                      "accounts@%s" % domain: ["Finance contacts"]}}


def augment_hand_made(seed, number):
    """The hand-made companies: a matching officer, more kinds of filings, an estimated year."""
    base = "GET /companies/%s" % number
    prof = seed[base]
    officers_reply = seed[base + "/officers"]
    contact_list = seed[base + "/contacts"]["contacts"]
    named = [c for c in contact_list if c.get("firstName") and c.get("lastName")]
    if named:
        c = named[0]
        register_name = "%s, %s" % (c["lastName"].upper(), c["firstName"])
        same = [o for o in officers_reply["items"]
                if o["name"].upper().startswith(c["lastName"].upper() + ",") and c["firstName"] in o["name"]]
        if same:
            same[0]["name"] = register_name  # the name as the contact gives it, without middle names
        elif register_name not in [o["name"] for o in officers_reply["items"]]:
            officers_reply["items"].append({"name": register_name, "officer_role": "director",
                                            "appointed_on": prof["date_of_creation"], "resigned_on": None,
                                            "nationality": "British", "occupation": c.get("position")})
    # A few more people, so that the list has current and resigned officers of several kinds.
    for made_up in officers(number, prof["date_of_creation"])["items"][1:]:
        if len(officers_reply["items"]) >= 5:
            break
        if made_up["name"] not in [o["name"] for o in officers_reply["items"]]:
            officers_reply["items"].append(made_up)
    extra = [("officers", "appoint-person-director-company-with-name-date", "AP01"),
             ("address", "change-registered-office-address-company-with-date-old-address-new-address", "AD01"),
             ("capital", "capital-allotment-shares", "SH01")]
    items = seed[base + "/filing-history"]["items"]
    kinds = {f["category"] for f in items}
    for category, description, kind in extra:
        if category not in kinds:
            items.append({"category": category, "date": "%d-05-20" % (year_of(prof["date_of_creation"]) + 2),
                          "description": description, "type": kind, "document_id": number + kind})
    items.sort(key=lambda f: f["date"], reverse=True)
    for key in ("total_count", "total_results"):
        if key in seed[base + "/filing-history"]:
            seed[base + "/filing-history"][key] = len(items)
    if "total_results" in officers_reply:
        officers_reply["total_results"] = len(officers_reply["items"])
    periods = seed[base + "/accounts-summary"]["periods"]
    if not any(p.get("source") == "pdf" for p in periods):
        oldest = periods[-1]
        y = year_of(oldest["made_up_to"]) - 1
        periods.append({"made_up_to": "%d%s" % (y, oldest["made_up_to"][4:]),
                        "turnover": int((oldest.get("turnover") or 500000) * 0.9), "profit_or_loss": 12500,
                        "net_assets": 98000, "cash_at_bank": 41000, "shareholders_funds": 98000,
                        "average_employees": oldest.get("average_employees"), "source": "pdf"})
    domain = contact_list[0]["email"].split("@")[1]
    seed.setdefault("GET /contact-lists/for-company/%s" % number,
                    {"lists": {contact_list[0]["email"].lower(): ["Spring mailshot"],
                               "accounts@%s" % domain: ["Finance contacts"]}})


def add_scanned_accounts_filings(seed):
    """On the trial stack a year whose figures were read from a scanned PDF also has that accounts
    filing in the company's filing history, so its document can be downloaded, viewed and read
    again (tools/trial_backend/make_filing_pdfs.py writes the PDFs)."""
    for key in list(seed):
        if not key.endswith("/accounts-summary"):
            continue
        number = key.split("/")[2]
        history = seed.get("GET /companies/%s/filing-history" % number)
        if not history:
            continue
        filed = {(f.get("description_values") or {}).get("made_up_date") for f in history["items"]
                 if f.get("category") == "accounts"}
        for period in seed[key].get("periods", []):
            made_up = period.get("made_up_to")
            if period.get("source") != "pdf" or not made_up or made_up in filed:
                continue
            year, month = int(made_up[:4]), int(made_up[5:7]) + 9
            year, month = year + (month - 1) // 12, (month - 1) % 12 + 1
            history["items"].append({
                "category": "accounts", "date": "%d-%02d-14" % (year, month),
                "description": "accounts-with-accounts-type-full", "description_values": {"made_up_date": made_up},
                "type": "AA", "document_id": "%sAA%s" % (number, made_up[:4])})
        history["items"].sort(key=lambda f: f["date"], reverse=True)
        history["total_count"] = len(history["items"])


def main():
    with open(WATCHLIST) as f:
        watched = json.load(f)["GET /watchlist"]["items"]
    with open(FIXTURE_OUT) as f:
        fixture = json.load(f)

    for number in HAND_MADE:
        augment_hand_made(fixture, number)

    for index, record in enumerate(watched):
        number = record["company_number"]
        if number in HAND_MADE:
            # The register's next due date follows the watch list's, so a refresh changes nothing.
            due = record.get("accounts_next_due")
            held = fixture["GET /companies/%s" % number].get("accounts")
            if due and held:
                held["next_due"] = due[:10]
                held.setdefault("next_accounts", {})["due_on"] = due[:10]
                held["overdue"] = bool(record.get("accounts_overdue"))
            continue
        base = "GET /companies/%s" % number
        prof = profile(record)
        domain = domain_of(record)
        last_made_up = prof["accounts"]["last_accounts"]["made_up_to"]
        fixture[base] = prof
        fixture[base + "/officers"] = officers(number, prof["date_of_creation"])
        fixture[base + "/filing-history"] = filings(number, prof["date_of_creation"], last_made_up)
        fixture[base + "/accounts-summary"] = accounts(number, last_made_up)
        fixture[base + "/contacts"] = contacts(number, domain)
        history, counts = activities(number, domain, 90000 + index * 100)
        fixture[base + "/activities/counts"] = counts
        fixture[base + "/activities"] = history
        fixture["GET /contact-lists/for-company/%s" % number] = lists_for(number, domain)
        fixture["GET /hunter/domain?company=%s&limit=10" % prof["company_name"]] = {
            "candidates": [{"domain": domain, "confidence": 0.88, "organisation": record["company_name"]}]}
        fixture["GET /link-preview?url=https://%s" % domain] = {
            "ok": True, "url": "https://" + domain, "title": record["company_name"],
            "description": record["company_name"] + " \u2014 official website.", "image": None,
            "siteName": record["company_name"], "favicon": None}

    fixture["_comment"] = ("Register data, contacts, contact lists, activities and VAT checks of every company of "
                           "the watch list seed (tools/trial_backend/make_company_seed.py writes the made-up ones).")
    # The trial backend routes by path alone: replies that depend on a query stay in the fixture.
    trial = copy.deepcopy({k: v for k, v in fixture.items() if "?" not in k})
    add_scanned_accounts_filings(trial)
    for path, data, indent in ((FIXTURE_OUT, fixture, 2), (TRIAL_OUT, trial, 1)):
        with open(path, "w") as f:
            json.dump(data, f, indent=indent, ensure_ascii=False)
            f.write("\n")


if __name__ == "__main__":
    main()
