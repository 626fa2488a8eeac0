#!/usr/bin/python3
"""Writes seed/80_person_import.json (the Global Contact List's staging list for the trial
backend) and the people sheets for uploading by hand in samples/. Deterministic: run it again
after changing it. The xlsx comes from LibreOffice when it is installed."""
import csv
import io
import json
import os
import random
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
rng = random.Random(26)

FIRST = ["Ann", "Ben", "Cara", "Dev", "Elena", "Farid", "Grace", "Hugo", "Isla", "Jon", "Kemi", "Liam",
         "Maya", "Noor", "Owen", "Priya", "Quinn", "Rosa", "Sam", "Tara", "Umar", "Vik", "Wen", "Yusuf", "Zoe"]
LAST = ["Adams", "Bello", "Clarke", "Dixon", "Evans", "Fraser", "Gill", "Hughes", "Iqbal", "Jones", "Khan",
        "Lewis", "Moore", "Nolan", "Okafor", "Patel", "Reid", "Shah", "Turner", "Walsh", "Young"]
ROLES = ["Managing Director", "Finance Director", "Head of Operations", "Office Manager", "CTO",
         "Marketing Lead", "Sales Manager", "", "Company Secretary"]
SUFFIX = ["Ltd", "Limited", "Group Ltd", "& Co Ltd", "plc"]
WORDS = ["Harbour", "Quayside", "Northgate", "Millbrook", "Kestrel", "Bramble", "Copperfield", "Lantern",
         "Meridian", "Oakridge", "Pennine", "Riverside", "Saltmarsh", "Thistle", "Wexford", "Ashdown",
         "Beacon", "Cobalt", "Driftwood", "Elmstead", "Foxglove", "Granite", "Heron", "Ironbridge",
         "Juniper", "Kingfisher", "Larkspur", "Moorland", "Nettle", "Orchard", "Pebble", "Quarry",
         "Rowan", "Seaview", "Tannery", "Upland", "Vale", "Willow", "Yarrow", "Zephyr"]
TRADE = ["Analytics", "Digital", "Engineering", "Foods", "Logistics", "Design", "Consulting", "Builders"]

domains = []
for i, w in enumerate(WORDS):
    trade = TRADE[i % len(TRADE)]
    tld = [".co.uk", ".example", ".co.uk", ".com", ".de"][i % 5]
    domains.append({
        "domain": f"{w.lower()}{trade.lower()}{tld}",
        "org": f"{w} {trade} {SUFFIX[i % len(SUFFIX)]}",
        "number": f"{10000000 + i * 7919:08d}",
        "name": f"{w.upper()} {trade.upper()} {SUFFIX[i % len(SUFFIX)].upper()}",
    })

rows = []
pid = 1000
statuses = ["staged"] * 14 + ["processed"] * 3 + ["excluded", "notfound", "skipped", "failed", "suppressed"]
for di, d in enumerate(domains):
    size = [1, 3, 5, 8, 12, 16][di % 6]
    for k in range(size):
        if len(rows) >= 300:
            break
        first, last = rng.choice(FIRST), rng.choice(LAST)
        email = f"{first.lower()}.{last.lower()}{k}@{d['domain']}"
        status = rng.choice(statuses)
        row = {"id": pid, "emailKey": email, "organisation": d["org"] if rng.random() > 0.1 else d["org"].upper(),
               "fullName": f"{first} {last}", "emailWork": email, "status": status,
               "sourceFileName": "crm-export-2025.csv", "uploadedAt": "2025-03-02T10:15:00Z",
               "updatedAt": "2025-03-07T09:05:00Z"}
        role = rng.choice(ROLES)
        if role:
            row["position"] = role
        if status == "processed":
            row.update(companyNumber=d["number"], companyName=d["name"], listName="Spring mailshot",
                       processedAt="2025-03-05T14:00:00Z")
        if status == "staged" and di % 4 == 1:
            row.update(premapCompany=d["number"], premapName=d["name"], premapKind="suggested")
        if status == "staged" and di % 4 == 2:
            row.update(premapCompany=d["number"], premapName=d["name"], premapKind="committed")
        rows.append(row)
        pid += 1
# No domain, two bounces (one hard), one company in liquidation.
rows.append({"id": pid, "emailKey": "reception", "organisation": "Front desk", "fullName": "Reception",
             "status": "staged"})
rows[3].update(bounced=True, bounceType="hard")
rows[8].update(bounced=True, bounceType="soft")
rows[10].update(status="processed", companyNumber="SC123456", companyName="GRANITE BUILDERS LTD",
                companyStatus="liquidation", listName="Finance contacts")

seed = {
    "_": "Person import: the Global Contact List's staging list. The person-import rules keep it in "
         "memory and answer every /person-import request from it (make_person_import_seed.py writes it).",
    "GET /person-import": {"rows": rows, "companies": domains},
}
with open(os.path.join(HERE, "seed", "80_person_import.json"), "w") as f:
    json.dump(seed, f, indent=1, ensure_ascii=False)
    f.write("\n")

# A people CSV as other systems export it: CR LF rows, a byte-order mark, "Company Name, Full Name".
out = io.StringIO()
w = csv.writer(out, lineterminator="\r\n")
w.writerow(["Company Name", "Full Name", "Job Title", "Email", "Phone - Mobile"])
for i in range(40):
    d = domains[(i * 3) % len(domains)]
    first, last = FIRST[i % len(FIRST)], LAST[(i * 5) % len(LAST)]
    w.writerow([d["org"], f"{first} {last}", ROLES[i % len(ROLES)], f"{first.lower()}.{last.lower()}@{d['domain']}",
                f"07700 9{i:05d}"])
w.writerow(["Nobody Ltd", "No Address", "", "", ""])
samples = os.path.join(HERE, "samples")
with open(os.path.join(samples, "people_sample.csv"), "wb") as f:
    f.write(b"\xef\xbb\xbf" + out.getvalue().encode("utf-8"))
if shutil.which("soffice"):
    subprocess.run(["soffice", "--headless", "--convert-to", "xlsx", "--outdir", samples,
                    os.path.join(samples, "people_sample.csv")], check=True, capture_output=True)
print(len(rows), "people over", len(domains), "domains")
subprocess.run([sys.executable, os.path.join(HERE, "relative_seed_dates.py")], check=True)
