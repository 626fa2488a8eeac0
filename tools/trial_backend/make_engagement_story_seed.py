#!/usr/bin/python3
"""Keeps the trial's one store of people's e-mail events telling one story, and SendGrid's own
figures of each send in step with it.

The events each person holds (seed/90_engagement.json, "GET /engagement/contact" → "byEmail") are
the facts, and the only ones: the backend works every figure of a person or a campaign out of them
when a screen asks (rules/people_events.cpp): opens, clicks, bounces and opt-outs, last engagement,
the scores, Top Contacts and each campaign's ranking, the verified counts, links, timeline and
recipients. So this script
- turns what older seeds stored beside the events into events: a person ranked or shown on their
  page with opens and clicks but no events of their own is given the Spring Newsletter's send and
  those opens and clicks by hand; a stored bounce type becomes its bounce's SMTP answer, a stored
  opt-out an unsubscribe event; then drops every stored figure (counts, scores, flags, last
  engagement) from the records, the rankings, the contact pages and their company cards;
- keeps who the engagement store names where no company holds them as a contact
  ("GET /trial/engagement/people"), and names on each contact page's company card the address that
  company holds;
- dates the sends by their events: Spring Newsletter went at the moment its messages were processed,
  and nobody opens it before then; everyone a campaign reached has its processed and delivered (or
  bounce) events; the mailshots the leads' contacts hold events of are single sends of their own,
  sent just before their first event to everyone who holds an event of it; Security Briefing and
  Partner Offer + Q&A are given to some of the people Spring Newsletter reached, as events;
- writes SendGrid's own figures of each send the store holds events of (seed/85_sendgrid.json: every
  event counted, scanners' opens and clicks included) and all e-mail's totals of the last 7 days. A
  sent campaign nobody holds events of keeps SendGrid's figures and has no verified ones.

Running it again on its own output changes nothing.
"""

import json
import os
import re
from collections import defaultdict

HERE = os.path.dirname(os.path.abspath(__file__))
SEED = os.path.join(HERE, "seed")
SPRING = "Spring Newsletter"
SECURITY = "Security Briefing"
PARTNER = "Partner Offer + Q&A"
HUMAN_AGENT = "Mozilla/5.0 (Windows NT 10.0) Firefox/128.0"
SCANNER_OPEN = "Mozilla/5.0 (via ggpht.com GoogleImageProxy)"
SCANNER_CLICK = "python-requests/2.31"
WEEK = 7 * 1440
SPRING_LINKS = ["https://kelvanto.example/spring?utm_source=sendgrid&utm_campaign=spring",
                "https://kelvanto.example/pricing?utm_source=sendgrid",
                "https://kelvanto.example/offers?utm_source=newsletter&utm_campaign=spring"]
SECURITY_LINKS = ["https://kelvanto.example/security-briefing.pdf", "https://kelvanto.example/contact?from=briefing"]
PARTNER_LINKS = ["https://partners.kelvanto.example/offer", "https://partners.kelvanto.example/qa"]
# What a record, a ranking row or a company card held beside the events in older seeds.
FIGURES = ("openCount", "clickCount", "leadScore", "engagementScore", "bounced", "bounceType", "unsubscribed",
           "lastEngagedAt")
PEOPLE = "GET /trial/engagement/people"


def ago(moment):
    m = re.fullmatch(r"@now(?:-(?:(\d+)d)?(?:(\d+)h)?(?:(\d+)m)?)?", moment)
    if not m:
        raise SystemExit("not a moment before the start: %s" % moment)
    return int(m[1] or 0) * 1440 + int(m[2] or 0) * 60 + int(m[3] or 0)


def moment(minutes):
    d, rest = divmod(minutes, 1440)
    h, m = divmod(rest, 60)
    text = "".join("%d%s" % (n, u) for n, u in ((d, "d"), (h, "h"), (m, "m")) if n)
    return "@now-" + text if text else "@now"


def automated(e):
    if e.get("isUnique") is False:
        return True
    agent = (e.get("userAgent") or "").lower()
    return any(x in agent for x in ("googleimageproxy", "python-requests", "bot", "curl"))


def human(e, kind):
    return e["eventType"] == kind and not automated(e)


def load(name):
    with open(os.path.join(SEED, name), encoding="utf-8") as f:
        return json.load(f)


def save(name, data):
    with open(os.path.join(SEED, name), "w", encoding="utf-8") as f:
        json.dump(data, f, indent=1, ensure_ascii=False)


engagement = load("90_engagement.json")
sendgrid = load("85_sendgrid.json")
dossiers = load("60_people.json")
held_contacts = load("61_company_contacts.json")["GET /contact-lists/company-contacts"]
people = engagement["GET /engagement/contact"]["byEmail"]
matrix = sendgrid["GET /sendgrid/campaign-matrix"]["campaigns"]
pages = dossiers["GET /contacts/person/by-address"]


def sort_events(rec):
    rec["events"].sort(key=lambda e: -ago(e["eventAt"]))


def campaign_events(rec, name):
    return [e for e in rec.get("events", []) if e.get("campaign") == name]


def domain(email):
    return email.lower().rpartition("@")[2]


# The companies of Company Contacts that hold an address, and the domains each company's contacts use.
holders = defaultdict(list)
domains = defaultdict(set)
for company in held_contacts["companies"] if isinstance(held_contacts, dict) else held_contacts:
    for c in company.get("contacts", []):
        holders[c["email"].lower()].append(company["companyNumber"])
        domains[company["companyNumber"]].add(domain(c["email"]))

# Who the engagement store names: the people of the old ranking (first run), else as kept.
ranking = engagement.pop("GET /engagement/top-contacts", {"all": []})
who = {row["email"].strip().lower(): row for row in ranking["all"]}
for email, person in engagement.get(PEOPLE, {}).get("byEmail", {}).items():
    who.setdefault(email, person)

# The address each company card of a contact page stands for: the one the card names, else the one
# at the company's domain, else one no other card of the person's stands for.
for page in pages.values():
    emails = [e.lower() for e in page.get("emails") or [page["email"]]]
    cards = page.get("companies", [])
    for card in cards:
        if not card.get("email"):
            at_domain = [e for e in emails if domain(e) in domains[card["companyNumber"]]
                         or card["companyNumber"] in holders.get(e, [])]
            if at_domain:
                card["email"] = at_domain[0]
    for card in cards:
        if not card.get("email"):
            taken = {c.get("email") for c in cards}
            free = [e for e in emails if e not in taken]
            card["email"] = free[0] if free else emails[0]

# Opens and clicks shown with no events behind them become events (below, with Spring Newsletter's).
spring_at = min(ago(e["eventAt"]) for rec in people.values() for e in campaign_events(rec, SPRING)
                if e["eventType"] == "processed")
stored = {}
for email, row in who.items():
    # A record's own counts were what every screen showed beside a ranking row's.
    row = people.get(email, row)
    if row.get("openCount") or row.get("clickCount"):
        stored[email] = (row.get("openCount", 0), row.get("clickCount", 0))
for page in pages.values():
    for card in page.get("companies", []):
        if card.get("openCount") or card.get("clickCount"):
            stored.setdefault(card["email"], (card.get("openCount", 0), card.get("clickCount", 0)))
for email, (opens, clicks) in stored.items():
    if people.get(email, {}).get("events"):
        continue
    rec = people.setdefault(email, {})
    rec["events"] = [{"eventType": "processed", "eventAt": moment(spring_at), "campaign": SPRING}]
    rec["openCount"], rec["clickCount"] = opens, clicks

# Spring Newsletter went when its messages were processed.
send_at = {c["name"]: ago(c["sendAt"]) for c in matrix if c.get("sendAt")}
send_at[SPRING] = spring_at
for key in ("GET /sendgrid/campaign-matrix", "GET /sendgrid/singlesends"):
    for c in sendgrid[key]["campaigns"]:
        if c["name"] == SPRING:
            c["sendAt"] = moment(spring_at)

for email, rec in people.items():
    mine = campaign_events(rec, SPRING)
    if not mine:
        continue
    rec.setdefault("events", [])
    # What "dropped" meant here was a bounced address: the mail never arrived.
    for e in mine:
        if e["eventType"] == "dropped":
            e["eventType"] = "bounce"
    # Nobody opens a mail before it was sent: an early open is moved to the days after the send.
    early = [e for e in mine if ago(e["eventAt"]) > spring_at]
    for i, e in enumerate(early):
        e["eventAt"] = moment(spring_at - 80 - i * 1435)
    bounced = any(e["eventType"] == "bounce" for e in mine)
    kinds = {e["eventType"] for e in mine}
    if "processed" not in kinds:
        rec["events"].append({"eventType": "processed", "eventAt": moment(spring_at), "campaign": SPRING})
    if not bounced and "delivered" not in kinds:
        rec["events"].append({"eventType": "delivered", "eventAt": moment(spring_at - 1), "campaign": SPRING})
    if bounced:
        # Mail that never arrived was never opened or clicked.
        rec["events"] = [e for e in rec["events"] if e["eventType"] not in ("open", "click")
                         or e.get("campaign") != SPRING]
        continue
    # The opens and clicks a record counted that its events lack, by hand, over the week after the
    # send.
    opens = sum(human(e, "open") for e in rec["events"])
    clicks = sum(human(e, "click") for e in rec["events"])
    missing_opens = max(0, rec.get("openCount", 0) - opens)
    missing_clicks = max(0, rec.get("clickCount", 0) - clicks)
    step = min(1210, 7 * 1440 // max(1, missing_opens, missing_clicks))
    for i in range(missing_opens):
        rec["events"].append({"eventType": "open", "eventAt": moment(spring_at - 150 - i * step),
                              "campaign": SPRING, "isUnique": True, "userAgent": HUMAN_AGENT,
                              "subject": "Spring news"})
    for i in range(missing_clicks):
        rec["events"].append({"eventType": "click", "eventAt": moment(spring_at - 152 - i * step),
                              "campaign": SPRING, "url": SPRING_LINKS[i % 3], "isUnique": True,
                              "userAgent": HUMAN_AGENT})

# Security Briefing and Partner Offer + Q&A went to some of the people Spring Newsletter reached.
reached = [email for email, rec in people.items()
           if any(e["eventType"] == "delivered" for e in campaign_events(rec, SPRING))]


def give(email, name, offset, kind, **extra):
    e = {"eventType": kind, "eventAt": moment(send_at[name] - offset), "campaign": name}
    e.update(extra)
    people[email]["events"].append(e)


given = {e.get("campaign") for rec in people.values() for e in rec.get("events", [])}
for i, email in enumerate(reached[:9] if SECURITY not in given else []):
    give(email, SECURITY, 0, "processed")
    give(email, SECURITY, 1, "delivered")
    # The corporate filters open the briefing and fetch both its links before anyone reads it.
    give(email, SECURITY, 2, "open", isUnique=True, userAgent=SCANNER_OPEN, subject="Security briefing")
    if i < 7:
        for n, url in enumerate(SECURITY_LINKS):
            give(email, SECURITY, 2 + n, "click", url=url, isUnique=True, userAgent=SCANNER_CLICK)
    if i % 3 == 0:
        give(email, SECURITY, 300 + i * 47, "open", isUnique=True, userAgent=HUMAN_AGENT, subject="Security briefing")

for i, email in enumerate(reached[3:15] if PARTNER not in given else []):
    give(email, PARTNER, 0, "processed")
    give(email, PARTNER, 1, "delivered")
    if i % 2 == 0:
        give(email, PARTNER, 90 + i * 61, "open", isUnique=True, userAgent=HUMAN_AGENT, subject="A partner offer")
    if i % 4 == 0:
        give(email, PARTNER, 95 + i * 61, "click", url=PARTNER_LINKS[(i // 4) % 2], isUnique=True,
             userAgent=HUMAN_AGENT)
    if i == 5:
        give(email, PARTNER, 3, "open", isUnique=True, userAgent=SCANNER_OPEN, subject="A partner offer")

# The mailshots the leads' contacts opened and clicked are single sends too: each went half an hour
# before its first event, to everyone who holds an event of it.
mailshots = sorted({e["campaign"] for rec in people.values() for e in rec.get("events", [])
                    if e.get("campaign") and e["campaign"] not in send_at})
next_id = 1 + max(int(c["id"].split("-")[1]) for c in matrix)
for name in mailshots:
    first = max(ago(e["eventAt"]) for rec in people.values() for e in campaign_events(rec, name))
    send_at[name] = first + 30
    sid = "ss-%03d" % next_id
    next_id += 1
    matrix.append({"id": sid, "name": name, "status": "triggered", "sendAt": moment(send_at[name]), "stats": {}})
    sendgrid["GET /sendgrid/singlesends"]["campaigns"].append(
        {"id": sid, "name": name, "status": "triggered", "sendAt": moment(send_at[name])})
    sendgrid["GET /sendgrid/singlesends/*/stats"]["byId"][sid] = {"stats": {}}
    for rec in people.values():
        mine = campaign_events(rec, name)
        if mine and not any(e["eventType"] == "processed" for e in mine):
            rec["events"].append({"eventType": "processed", "eventAt": moment(send_at[name]), "campaign": name})
            rec["events"].append({"eventType": "delivered", "eventAt": moment(send_at[name] - 1), "campaign": name})
# Newest send first, as SendGrid lists them; unsent ones (no send time, or an empty one) on top.
order = lambda c: (bool(c.get("sendAt")), ago(c["sendAt"]) if c.get("sendAt") else 0)
matrix.sort(key=order)
sendgrid["GET /sendgrid/singlesends"]["campaigns"].sort(key=order)

# What a record held beside its events is events now, or nothing: a stored bounce type is its
# bounce's SMTP answer, a stored opt-out an unsubscribe event.
REASONS = {"hard": "550 5.1.1 The email account that you tried to reach does not exist.",
           "soft": "421 4.7.0 Try again later."}
for email, rec in people.items():
    rec.setdefault("events", [])
    for e in rec["events"]:
        kind = rec.get("bounceType")
        if e["eventType"] == "bounce" and kind in REASONS and not (e.get("reason") or "").strip()[:1] in "45":
            e["reason"] = REASONS[kind]
    if rec.get("unsubscribed") and not any(e["eventType"] in ("unsubscribe", "group_unsubscribe")
                                           for e in rec["events"]):
        last = min(ago(e["eventAt"]) for e in rec["events"]) if rec["events"] else 0
        rec["events"].append({"eventType": "unsubscribe", "eventAt": moment(max(0, last - 5))})
    sort_events(rec)
    for key in FIGURES:
        rec.pop(key, None)

# The backend counts the people it recomputes; no reply of it is kept.
engagement.pop("POST /engagement/recompute-scores", None)

# Who the engagement store names where no company holds them as a contact, if they have events.
named = {}
for email, row in sorted(who.items()):
    if email in holders or not people.get(email, {}).get("events"):
        continue
    named[email] = {k: row[k] for k in ("contactName", "companyNumber", "companyName", "position") if k in row}
engagement[PEOPLE] = {"byEmail": named}

# Every event by campaign, with its person.
by_campaign = defaultdict(list)
for email, rec in people.items():
    for e in rec.get("events", []):
        if e.get("campaign"):
            by_campaign[e["campaign"]].append((email, e))


def relayed(events):
    """SendGrid's own figures of the events: every open and click, scanners' included."""
    count = lambda kind: sum(e["eventType"] == kind for _, e in events)
    distinct = lambda kind: len({email for email, e in events if e["eventType"] == kind})
    stats = {
        "requests": count("processed"), "delivered": count("delivered"), "opens": count("open"),
        "unique_opens": distinct("open"), "clicks": count("click"), "unique_clicks": distinct("click"),
        "bounces": count("bounce"), "bounce_drops": 0, "blocks": count("dropped"),
        "spam_reports": count("spamreport"), "spam_report_drops": 0,
        "unsubscribes": count("unsubscribe") + count("group_unsubscribe"), "invalid_emails": 0,
    }
    stats["requests"] = max(stats["requests"], stats["delivered"] + stats["bounces"])
    return stats


by_id = sendgrid["GET /sendgrid/singlesends/*/stats"]["byId"]
for c in matrix:
    c.pop("verified", None)
    if c.get("sendAt") and c["name"] in by_campaign:
        c["stats"] = relayed(by_campaign[c["name"]])
        if c["id"] in by_id:
            by_id[c["id"]]["stats"] = dict(c["stats"])

# The backend works these out from the events; older seeds kept copies.
for key in ("GET /engagement/campaign/truth", "GET /engagement/campaign/links", "GET /engagement/campaign/timeline",
            "GET /engagement/campaign/recipients", "GET /engagement/campaign/top-contacts"):
    sendgrid.pop(key, None)

# SendGrid's totals of all e-mail of the last 7 days.
recent = [(email, e) for email, rec in people.items() for e in rec.get("events", []) if ago(e["eventAt"]) <= WEEK]
sendgrid["GET /sendgrid/stats"]["totals"] = relayed(recent)

# A contact page's e-mail events and figures are the ones worked out from the engagement store's
# events of the person's addresses: the pages hold none of their own beside them.
for page in pages.values():
    if page.get("events"):
        page["events"] = []
    for card in page.get("companies", []):
        for key in FIGURES:
            card.pop(key, None)
    for key in ("opens", "clicks", "bounced"):
        page.get("totals", {}).pop(key, None)
engagement["_comment"] = (
    "Engagement: the one store of people's e-mail events. \"GET /engagement/contact\" holds each address's "
    "events (\"byEmail\"): the people of the company contacts (clicked, opened only, bounced hard, bounced "
    "without a type, delivered only, nothing at all), the contacts of the mailshot leads (their opens and clicks "
    "as their lead timelines show them; a scanner's are not counted, and the lead timelines show them as "
    "\"Link scanner: …\" entries; \"scannerChecked\": false marks events not yet looked over for scanner "
    "traffic) and the addresses of Grace Okafor's two companies. \"GET /trial/engagement/people\" names who "
    "no company holds as a contact. No figure is stored: rules/people_events.cpp works every count, score, "
    "ranking and campaign figure out of the events when a screen asks, and rules/engagement_rules.cpp answers "
    "these routes. make_engagement_story_seed.py keeps the story and 85_sendgrid.json in step.")
sendgrid["_comment"] = (
    "SendGrid relay: the campaign matrix (newest first: one never sent, one with an empty send time, the "
    "mailshots the leads' contacts opened and clicked, one with delivered 0, one named like a formula, one with "
    "+ and & in its name), the single sends (all but Summer Digest), their figures as SendGrid relays them, all "
    "e-mail's totals of the last 7 days, the account and the connection status. SendGrid's figures of every send "
    "the people hold events of, and the 7-day totals, are made from those events by make_engagement_story_seed.py "
    "(Spring Newsletter: automated clicks, swept contacts, links with query strings, two bounces; Security "
    "Briefing: no verified click beside the scanners' ones; Partner Offer + Q&A; the mailshots). The verified "
    "counts, links, timeline, recipients and rankings of a send are worked out from the people's events by "
    "rules/people_events.cpp; a sent campaign nobody holds events of has none. rules/sendgrid_rules.cpp answers "
    "these routes.")
dossiers["_"] = (
    "People: the dossiers the contact page reads, by any of the person's addresses (lower-cased). The people "
    "rules answer GET /contacts/person?email= from here and record added addresses. Each company card names "
    "the address that company holds (\"email\"); a page's e-mail events, and each card's opens, clicks and "
    "scores, are worked out from the engagement store's events of those addresses.")
save("60_people.json", dossiers)
save("90_engagement.json", engagement)
save("85_sendgrid.json", sendgrid)
