#!/usr/bin/env python3
"""Writes the deal pages of the trial stack into tools/trial_backend/seed/70_pipeline.json, so that
every seeded deal opens on its page with a detail (company facts, contacts, history, imported
fields), a timeline (notes, calls, meetings, e-mails, tasks, documents and stage changes) and its
sharing; plus the four team members. Of the board of that file only the closing dates of won and
lost deals change (every one is the move into its closed stage); no next-step time is stored, since
the backend works it out from the open activities. A timeline entry with a due time is a scheduled
activity: the backend moves it to the agenda when it starts, the one store of scheduled activities
that the deal page, the card's next step and Activities all read.

Contacts come from the company's seeded e-mail contacts (40_companies.json). Everything is made up
from the deal record the same way every run (no randomness), so the output changes only when this
script or the board changes.

    python3 tools/trial_backend/make_pipeline_pages_seed.py
"""
import json
import os
import re
import subprocess
import sys
from datetime import datetime, timedelta

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PIPELINE = os.path.join(ROOT, "tools/trial_backend/seed/70_pipeline.json")
COMPANIES = os.path.join(ROOT, "tools/trial_backend/seed/40_companies.json")

COMMENT = (
    "The deals pipeline: 8 stages (five open, one won, one lost, one hidden) and 40 deals on the watch "
    "list's companies, each with its deal page (detail, timeline, sharing), and four team members. The "
    "trial backend keeps them in memory (rules/pipeline_rules.cpp); an owner of \"trial-user\" stands "
    "for whoever is signed in. Deal 5009 may only be viewed, 5012 only edited. Timeline entries with a "
    "due time are scheduled activities: the backend moves them to the agenda of 72_activities.json. The "
    "deal pages are written by tools/trial_backend/make_pipeline_pages_seed.py."
)

TEAM = [
    {"uid": "uid-sam-colleague", "displayName": "Sam Okafor", "email": "sam.okafor@kelvanto.test"},
    {"uid": "uid-priya-colleague", "displayName": "Priya Shah", "email": "priya.shah@kelvanto.test"},
    {"uid": "uid-dan-colleague", "displayName": "Dan Whitfield", "email": "dan.whitfield@kelvanto.test"},
    {"uid": "uid-ellie-colleague", "displayName": "Ellie Marsh", "email": "ellie.marsh@kelvanto.test"},
]
NAMES = {m["uid"]: m["displayName"] for m in TEAM}

# Grants on a few deals; "comment" is a level this client does not know and must still show.
GRANTS = {
    5001: [{"uid": "uid-sam-colleague", "permission": "edit", "name": "Sam Okafor"}],
    5006: [{"uid": "uid-priya-colleague", "permission": "view", "name": "Priya Shah"},
           {"uid": "uid-dan-colleague", "permission": "manage", "name": "Dan Whitfield"}],
    5009: [{"uid": "trial-user", "permission": "view", "name": "You"}],
    5010: [{"uid": "uid-ellie-colleague", "permission": "comment", "name": "Ellie Marsh"}],
    5012: [{"uid": "trial-user", "permission": "edit", "name": "You"}],
    5013: [{"uid": "uid-sam-colleague", "permission": "view", "name": "Sam Okafor"}],
}

TECHNOLOGY = ["Xero, HubSpot", "Sage 50, Microsoft 365", "Shopify, Mailchimp", "QuickBooks, Google Workspace",
              "WordPress, Stripe", "Salesforce, Slack", None]
ORG_TYPES = ["ltd", "ltd", "plc", "llp"]
IMPORT_OWNERS = ["Jo Hartley", "Marcus Bell", "Anita Rao"]


def iso(t):
    return t.strftime("%Y-%m-%dT%H:%M:%SZ")


STORY = datetime(2026, 12, 16)
# The story's latest moment, which "@now" stands for (relative_seed_dates.py).
STORY_NOW = STORY + timedelta(days=1, hours=9)


def parse(text):
    # The board's dates are written from the day the stack starts (relative_seed_dates.py): read
    # them against the day the story was written for.
    m = re.match(r"^@today([+-]\d+)?T(.{8})", text)
    if m:
        day = STORY + timedelta(days=int(m.group(1) or 0))
        return datetime.strptime(day.strftime("%Y-%m-%dT") + m.group(2), "%Y-%m-%dT%H:%M:%S")
    m = re.match(r"^@now(?:-(?:(\d+)d)?(?:(\d+)h)?(?:(\d+)m)?)?$", text)
    if m:
        return STORY_NOW - timedelta(days=int(m.group(1) or 0), hours=int(m.group(2) or 0),
                                     minutes=int(m.group(3) or 0))
    return datetime.strptime(text[:19], "%Y-%m-%dT%H:%M:%S")


def jurisdiction(number):
    if number.startswith("SC"):
        return "scotland"
    if number.startswith("NI"):
        return "northern-ireland"
    return "england-wales"


def domain_of(contacts):
    for c in contacts:
        m = re.search(r"@(.+)$", c.get("email") or "")
        if m:
            return m.group(1)
    return None


def contacts_for(deal, company_contacts):
    """Zero to four contacts: one primary, a bounced one, an unsubscribed target prospect."""
    n = deal["dealId"] % 5
    if deal["dealId"] in (5005, 5001, 5006):
        n = max(n, 3)
    picked = company_contacts[:n]
    out = []
    primary = deal.get("primaryEmail")
    for i, c in enumerate(picked):
        row = {"email": c.get("email"), "firstName": c.get("firstName"), "lastName": c.get("lastName"),
               "position": c.get("position"), "phone": c.get("phoneNumber")}
        if c.get("linkedin"):
            row["linkedinUrl"] = "https://www.linkedin.com/in/" + c["linkedin"]
        row["leadScore"] = (deal["dealId"] * 7 + i * 13) % 100
        if i != 2:
            row["engagementScore"] = (deal["dealId"] * 3 + i * 29) % 100
        row["isPrimary"] = i == 0
        if i == 1:
            row["bounced"] = True
        if i == 2:
            row["targetProspect"] = True
            row["unsubscribed"] = True
        out.append({k: v for k, v in row.items() if v is not None})
    if primary and not any(c.get("email") == primary for c in out):
        for c in out:
            c["isPrimary"] = False
        out.insert(0, {"email": primary, "isPrimary": True, "leadScore": 40})
    return out


def timeline(deal, stages, contacts, start_id):
    """Oldest first; the backend answers newest first."""
    created = parse(deal["createdAt"])
    updated = parse(deal["updatedAt"])
    span = max((updated - created).days, 6)
    owner = NAMES.get(deal.get("ownerUid"), "You")
    who = contacts[0].get("firstName") or contacts[0].get("email") if contacts else "the office"
    rows = []

    def at(fraction, hour=10):
        return iso(created + timedelta(days=int(span * fraction), hours=hour - 9))

    def add(kind, when, **fields):
        row = {"type": kind, "activityAt": when, "createdBy": owner}
        row.update({k: v for k, v in fields.items() if v is not None})
        rows.append(row)

    imported = deal.get("pipedrivePipeline")
    if imported:
        add("note", at(0), subject="Imported from " + imported,
            body="Brought across with its history from the " + imported + " pipeline.")
        for i in range(3):
            add(["call", "email", "meeting"][i], iso(created - timedelta(days=400 - 90 * i)),
                subject=["Renewal chat", "Sent last year's pricing", "Account review"][i], done=True)
    else:
        add("note", at(0), subject="Deal raised", body="Raised from the watch list after an enquiry.")

    order = {s["stageId"]: i for i, s in enumerate(stages)}
    names = {s["stageId"]: s["name"] for s in stages}
    current = order.get(deal["stageId"], 0)
    open_ids = [s["stageId"] for s in stages if not s.get("isWon") and not s.get("isLost") and s.get("active", True)]
    path = [sid for sid in open_ids if order[sid] <= current]
    if deal["stageId"] not in path:
        path.append(deal["stageId"])
    steps = max(len(path) - 1, 1)
    for i in range(1, len(path)):
        add("stage_change", at(0.2 + 0.7 * i / steps, 15),
            subject=names[path[i - 1]] + " → " + names[path[i]])

    add("call", at(0.1, 11), subject="Intro call", body="Spoke to " + who + " about their set-up and timings.",
        done=True)
    add("email", at(0.15, 14), subject="Sent the overview pack", done=True)
    if current >= 2:
        add("meeting", at(0.35, 13), subject="Demo", body="Walked through the dashboards with the team.",
            done=True)
    if current >= 3:
        add("document", at(0.5, 16), subject="Proposal v2.pdf",
            link="https://docs.kelvanto.test/proposals/%d" % deal["dealId"])
    if deal.get("attentionReason"):
        add("note", at(0.95, 9), subject="Needs attention", body=deal["attentionReason"])
    status = deal.get("status", "open")
    if status == "open":
        due = updated + timedelta(days=30 + deal["dealId"] % 20)
        add("task", at(0.9, 12), subject="Follow up on the proposal", dueAt=iso(due.replace(hour=9, minute=0)),
            assignedTo=owner, done=False)
        if deal["dealId"] % 4 == 0:
            add("call", at(0.92, 12), subject="Check-in call",
                dueAt=iso((created + timedelta(days=span + 3)).replace(hour=14, minute=30)),
                assignedTo=owner, done=False)
    else:
        add("task", at(0.8, 12), subject="Send the final quote", done=True, assignedTo=owner)

    rows.sort(key=lambda r: r["activityAt"])
    for i, r in enumerate(rows):
        r["activityId"] = start_id + i
        r["dealId"] = deal["dealId"]
    return rows


def main():
    with open(PIPELINE) as f:
        seed = json.load(f)
    with open(COMPANIES) as f:
        companies = json.load(f)
    board = seed["GET /deals/board"]
    stages = sorted(board["stages"], key=lambda s: s["sortOrder"])
    out = {"_comment": COMMENT, "GET /deals/board": board, "GET /deals/users": {"users": TEAM}}
    next_id = 70001
    for deal in board["deals"]:
        did = deal["dealId"]
        number = deal["companyNumber"]
        profile = companies.get("GET /companies/%s" % number, {})
        company_contacts = companies.get("GET /companies/%s/contacts" % number, {}).get("contacts", [])
        contacts = contacts_for(deal, company_contacts)
        domain = domain_of(company_contacts)
        company = {
            "companyNumber": number,
            "companyName": deal["companyName"],
            "companyStatus": deal.get("companyStatus") or profile.get("company_status") or "active",
            "jurisdiction": jurisdiction(number),
            "registryRef": number,
        }
        if domain:
            company["website"] = "https://" + domain
        tech = TECHNOLOGY[did % len(TECHNOLOGY)]
        if tech:
            company["technology"] = tech
        if did == 5039:  # imported with a number nobody has checked against the register
            company["unverifiedNumber"] = True
        extra = {"orgType": profile.get("type") or ORG_TYPES[did % len(ORG_TYPES)]}
        if deal.get("pipedrivePipeline"):
            extra.update({"source": "pipedrive import", "pipedriveOwner": IMPORT_OWNERS[did % 3],
                          "pipedriveId": "PD-%d" % (did * 3 + 1000)})
        else:
            extra["source"] = "watch list"
        rows = timeline(deal, stages, contacts, next_id)
        next_id += 100
        # Every closed deal closed when it moved into its won or lost stage, never before it was made.
        if deal.get("status") in ("won", "lost"):
            deal["closedAt"] = [r for r in rows if r["type"] == "stage_change"][-1]["activityAt"]
        # The next step is worked out from the open activities when the backend starts.
        deal.pop("nextActivityAt", None)
        out["GET /deals/%d/detail" % did] = {
            "deal": extra,
            "company": company,
            "contacts": contacts,
            "history": {"companyActivities": (did * 11) % 37},
        }
        out["GET /deals/%d/activities" % did] = {"activities": rows}
        if did in GRANTS:
            out["GET /deals/%d/access" % did] = {"ownerUid": deal.get("ownerUid"), "grants": GRANTS[did]}
    with open(PIPELINE, "w") as f:
        json.dump(out, f, indent=1, ensure_ascii=False)
        f.write("\n")


if __name__ == "__main__":
    main()
    subprocess.run([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "relative_seed_dates.py")],
                   check=True)
