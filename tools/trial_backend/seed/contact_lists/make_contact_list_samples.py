#!/usr/bin/python3
"""Writes the files for trying the contact import by hand on the trial stack
(run it here: /usr/bin/python3 make_contact_list_samples.py).

People at the seeded companies' domains are matched; the made-up domains of the rest are not.
"""
import csv
import openpyxl

matched = [
    ["grace.okafor@harbourlaneanalytics.example", "Grace", "Okafor", "Managing Director", "Harbour Lane Analytics"],
    ["priya.shah@harbourlaneanalytics.example", "Priya", "Shah", "Data Lead", "Harbour Lane Analytics"],
    ["ewan@thistleforge.example", "Ewan", "Reid", "Works Manager", "Thistle Forge"],
    ["kate.lister@penninevalleyfoods.example", "Kate", "Lister", "Buyer", "Pennine Valley Foods"],
    ["nia@wrekinvalleyjoinery.co.uk", "Nia", "Evans", "", "Wrekin Valley Joinery"],
    ["ops@tamarbridgesoftware.co.uk", "", "", "Operations", "Tamar Bridge Software"],
]
unmatched = [[f"person{i:02d}@unheard-of-{i % 7}.example", f"First{i}", f"Last{i}", "", ""] for i in range(60)]

with open("contacts_with_header_crlf.csv", "w", newline="", encoding="utf-8") as f:
    w = csv.writer(f, lineterminator="\r\n")
    w.writerow(["Email", "First Name", "Surname", "Job Title", "Company"])
    w.writerows(matched + unmatched)

with open("contacts_headerless_lf.csv", "w", newline="", encoding="utf-8") as f:
    csv.writer(f, lineterminator="\n").writerows(
        [r[:4] for r in matched[:3]] + [["someone@nowhere-in-particular.example", "Some", "One", "Owner"]])

wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Contacts"
ws.append(["Email", "First name", "Last name", "Position", "Organisation"])
for r in matched[3:] + unmatched[:2]:
    ws.append(r)
wb.save("contacts_small.xlsx")
