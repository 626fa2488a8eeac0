#!/usr/bin/python3
"""Makes the sample SendGrid-style event exports for trying the engagement importers by hand:
sendgrid_events.csv (2,500 rows, LF line ends, a byte-order mark, unique_args JSON, a processed
column), the same as sendgrid_events.xlsx (converted with LibreOffice), and a header-less
clickers file. Run from anywhere; the files are kept beside this script."""

import csv
import json
import os
import random
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
SEED = os.path.join(HERE, "..", "seed", "61_company_contacts.json")

random.seed(2500)
people = [c["email"] for comp in json.load(open(SEED))["GET /contact-lists/company-contacts"]["companies"]
          for c in comp["contacts"]]
people += ["new.reader%d@example.org" % i for i in range(40)] + ["ops@kelvanto.example"]
events = ["processed", "delivered", "open", "open", "click", "bounce", "dropped", "spamreport"]
agents = ["Mozilla/5.0 (Windows NT 10.0) Firefox/128.0", "Mozilla/5.0 (via ggpht.com GoogleImageProxy)",
          "python-requests/2.31", ""]
header = ["email", "event", "email_domain", "processed", "sg_message_id", "marketing_campaign_name", "url",
          "reason", "useragent", "is_unique", "unique_args", "subject"]
rows = []
for i in range(2500):
    email = random.choice(people)
    ev = random.choice(events)
    send_at = 1764576000 + 86400 * random.randint(0, 3)
    args = {"singlesend_name": "Spring Newsletter", "send_at": send_at}
    rows.append([email, ev, email.split("@")[1], str(send_at + i), "msg%05d.filter" % i,
                 "" if i % 7 == 0 else "Spring Newsletter",
                 "https://kelvanto.example/offers?utm_source=newsletter&id=%d" % (i % 5) if ev == "click" else "",
                 "550 5.1.1 No such user" if ev in ("bounce", "dropped") else "",
                 random.choice(agents) if ev in ("open", "click") else "",
                 random.choice(["true", "false", ""]) if ev in ("open", "click") else "",
                 json.dumps(args), "Spring news"])
with open(os.path.join(HERE, "sendgrid_events.csv"), "w", newline="", encoding="utf-8-sig") as f:
    csv.writer(f, lineterminator="\n").writerows([header] + rows)
with open(os.path.join(HERE, "clickers_no_header.csv"), "w", newline="") as f:
    csv.writer(f, lineterminator="\n").writerows([[random.choice(people), "click"] for _ in range(60)])
subprocess.run(["soffice", "--headless", "--infilter=CSV:44,34,76,1,,0,false,true,false", "--convert-to", "xlsx",
                "--outdir", HERE, os.path.join(HERE, "sendgrid_events.csv")], check=True, stdout=subprocess.DEVNULL)
