#!/usr/bin/python3
"""Makes the trial's campaign figures out of the people's own e-mail events, so one story of who was
sent what, who opened, clicked and bounced feeds every screen.

The events each person holds (seed/90_engagement.json, "GET /engagement/contact") are the facts:
- every person's stored open and click counts are their human opens and clicks (missing events are
  added to the send they belong to; someone whose mail never arrived opened nothing), and their last
  engagement is their latest human open or click;
- each campaign's send time is that of its messages: Spring Newsletter went at the moment its
  messages were processed, and nobody opens it before then;
- everyone a campaign reached has its processed and delivered (or bounce) events;
- Security Briefing and Partner Offer + Q&A are given to some of the same people, as events;
- the mailshots the leads' contacts hold events of are single sends of their own, sent just before
  their first event to everyone who holds an event of them;
- a contact page holds no e-mail events of its own (seed/60_people.json) beside the store's;
- from those events (seed/85_sendgrid.json): the campaign matrix's and the single sends' figures,
  the verified counts (people who opened or clicked by hand; opens and clicks a scanner or script
  made count as machine ones), the links, the timeline (the moments of the opens and clicks by hand,
  which the backend adds up by day), the recipients of each figure, each
  campaign's ranking, and all e-mail's totals and recipients of the last 7 days. A sent campaign
  nobody holds events of has no verified figures (the screens show "—").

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
people = engagement["GET /engagement/contact"]["byEmail"]
matrix = sendgrid["GET /sendgrid/campaign-matrix"]["campaigns"]
links_seed = sendgrid["GET /engagement/campaign/links"]["byCampaign"]


def sort_events(rec):
    rec["events"].sort(key=lambda e: -ago(e["eventAt"]))


def campaign_events(rec, name):
    return [e for e in rec.get("events", []) if e.get("campaign") == name]


# Who a person is, as the rankings and recipient lists name them.
who = {}
for row in engagement["GET /engagement/top-contacts"]["all"]:
    who.setdefault(row["email"].lower(), {k: row[k] for k in ("contactName", "companyNumber", "companyName",
                                                              "position") if k in row})
for lists in sendgrid["GET /engagement/campaign/recipients"]["byCampaign"].values():
    for rows in lists.values():
        for row in rows:
            who.setdefault(row["email"].lower(), {k: row[k] for k in ("contactName", "companyNumber",
                                                                      "companyName") if k in row})

# Spring Newsletter went when its messages were processed.
spring_at = min(ago(e["eventAt"]) for rec in people.values() for e in campaign_events(rec, SPRING)
                if e["eventType"] == "processed")
send_at = {c["name"]: ago(c["sendAt"]) for c in matrix if c.get("sendAt")}
send_at[SPRING] = spring_at
for key in ("GET /sendgrid/campaign-matrix", "GET /sendgrid/singlesends"):
    for c in sendgrid[key]["campaigns"]:
        if c["name"] == SPRING:
            c["sendAt"] = moment(spring_at)

spring_links = [l["url"] for l in links_seed[SPRING]]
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
    # The opens and clicks the record counts that its events lack, by hand, in the days after the send.
    opens = sum(human(e, "open") for e in rec["events"])
    clicks = sum(human(e, "click") for e in rec["events"])
    for i in range(max(0, rec.get("openCount", 0) - opens)):
        rec["events"].append({"eventType": "open", "eventAt": moment(spring_at - 150 - i * 1210),
                              "campaign": SPRING, "isUnique": True, "userAgent": HUMAN_AGENT,
                              "subject": "Spring news"})
    for i in range(max(0, rec.get("clickCount", 0) - clicks)):
        rec["events"].append({"eventType": "click", "eventAt": moment(spring_at - 152 - i * 1210),
                              "campaign": SPRING, "url": spring_links[i % 3], "isUnique": True,
                              "userAgent": HUMAN_AGENT})

# Security Briefing and Partner Offer + Q&A went to some of the people Spring Newsletter reached.
reached = [email for email, rec in people.items()
           if any(e["eventType"] == "delivered" for e in campaign_events(rec, SPRING))]


def give(email, name, offset, kind, **extra):
    e = {"eventType": kind, "eventAt": moment(send_at[name] - offset), "campaign": name}
    e.update(extra)
    people[email]["events"].append(e)


given = {e.get("campaign") for rec in people.values() for e in rec.get("events", [])}
security_links = [l["url"] for l in links_seed[SECURITY]]
for i, email in enumerate(reached[:9] if SECURITY not in given else []):
    give(email, SECURITY, 0, "processed")
    give(email, SECURITY, 1, "delivered")
    # The corporate filters open the briefing and fetch both its links before anyone reads it.
    give(email, SECURITY, 2, "open", isUnique=True, userAgent=SCANNER_OPEN, subject="Security briefing")
    if i < 7:
        for n, url in enumerate(security_links):
            give(email, SECURITY, 2 + n, "click", url=url, isUnique=True, userAgent=SCANNER_CLICK)
    if i % 3 == 0:
        give(email, SECURITY, 300 + i * 47, "open", isUnique=True, userAgent=HUMAN_AGENT, subject="Security briefing")

partner_links = [l["url"] for l in links_seed[PARTNER]]
for i, email in enumerate(reached[3:15] if PARTNER not in given else []):
    give(email, PARTNER, 0, "processed")
    give(email, PARTNER, 1, "delivered")
    if i % 2 == 0:
        give(email, PARTNER, 90 + i * 61, "open", isUnique=True, userAgent=HUMAN_AGENT, subject="A partner offer")
    if i % 4 == 0:
        give(email, PARTNER, 95 + i * 61, "click", url=partner_links[(i // 4) % 2], isUnique=True,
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

# Each person's counts are their events.
for email, rec in people.items():
    if "events" not in rec:
        continue
    sort_events(rec)
    rec["openCount"] = sum(human(e, "open") for e in rec["events"])
    rec["clickCount"] = sum(human(e, "click") for e in rec["events"])
    engaged = [ago(e["eventAt"]) for e in rec["events"] if human(e, "open") or human(e, "click")]
    if engaged:
        rec["lastEngagedAt"] = moment(min(engaged))
    elif "lastEngagedAt" in rec:
        rec["lastEngagedAt"] = None

# Every event by campaign, with its person.
by_campaign = defaultdict(list)
for email, rec in people.items():
    for e in rec.get("events", []):
        if e.get("campaign"):
            by_campaign[e["campaign"]].append((email, e))

FIGURE = {"open": "open", "click": "click", "bounce": "bounce", "delivered": "delivered",
          "unsubscribe": "unsubscribe", "group_unsubscribe": "unsubscribe", "spamreport": "unsubscribe"}


def score_of(email):
    rec = people.get(email, {})
    return rec.get("leadScore")


def recipients(events):
    """The people behind each figure: a person is listed under a figure when they have an event of
    it (opens and clicks by hand only), and each row counts all of their events in `events`."""
    rows = {}
    lists = defaultdict(list)
    for email, e in events:
        row = rows.get(email)
        if row is None:
            row = dict(who.get(email, {}))
            row.update({"email": email, "eventCount": 0, "opens": 0, "clicks": 0, "bounces": 0, "delivereds": 0})
            if score_of(email) is not None:
                row["leadScore"] = score_of(email)
            rows[email] = row
        kind = e["eventType"]
        row["eventCount"] += 1
        by_hand = kind not in ("open", "click") or not automated(e)
        if kind in ("open", "click") and by_hand:
            row["opens" if kind == "open" else "clicks"] += 1
        if kind == "bounce":
            row["bounces"] += 1
        if kind == "delivered":
            row["delivereds"] += 1
        at = ago(e["eventAt"])
        if "lastAt" not in row or at < ago(row["lastAt"]):
            row["lastAt"] = e["eventAt"]
        if "firstAt" not in row or at > ago(row["firstAt"]):
            row["firstAt"] = e["eventAt"]
        figure = FIGURE.get(kind) if by_hand else None
        if figure and email not in lists[figure]:
            lists[figure].append(email)
    return {f: [rows[email] for email in lists.get(f, [])]
            for f in ("delivered", "open", "click", "bounce", "unsubscribe")}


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


truths, links, timelines, lists, rankings = {}, {}, {}, {}, {}
for name, events in by_campaign.items():
    if name not in send_at:
        continue
    listed = recipients(events)
    lists[name] = listed
    machine = lambda kind: sum(e["eventType"] == kind and automated(e) for _, e in events)
    truths[name] = {"campaign": name, "recipients": len(listed["delivered"]),
                    "humanOpens": len(listed["open"]), "machineOpens": machine("open"),
                    "humanClicks": len(listed["click"]), "machineClicks": machine("click"),
                    "sweptContacts": len({email for email, e in events if e["eventType"] == "click" and automated(e)})}
    by_url = {}
    for email, e in events:
        if e["eventType"] != "click" or not e.get("url"):
            continue
        l = by_url.setdefault(e["url"], {"url": e["url"], "totalClicks": 0, "uniqueClicks": set(), "rawClicks": 0,
                                         "rawUnique": set()})
        l["rawClicks"] += 1
        l["rawUnique"].add(email)
        if not automated(e):
            l["totalClicks"] += 1
            l["uniqueClicks"].add(email)
    links[name] = sorted(({**l, "uniqueClicks": len(l["uniqueClicks"]), "rawUnique": len(l["rawUnique"])}
                          for l in by_url.values()), key=lambda l: -l["totalClicks"])
    # The moments of the opens and clicks by hand: the backend adds them up by the day they fall on
    # once it knows when it started.
    moments = defaultdict(lambda: [0, 0])
    for email, e in events:
        if e["eventType"] in ("open", "click") and not automated(e):
            moments[ago(e["eventAt"])][e["eventType"] == "click"] += 1
    timelines[name] = [{"bucket": moment(m), "opens": o, "clicks": c}
                       for m, (o, c) in sorted(moments.items(), reverse=True)]
    per = defaultdict(lambda: [0, 0])
    for email, e in events:
        if e["eventType"] in ("open", "click") and not automated(e):
            per[email][e["eventType"] == "click"] += 1
    ranking = []
    for email, (o, c) in per.items():
        row = dict(who.get(email, {}))
        row.update({"email": email, "openCount": o, "clickCount": c})
        if score_of(email) is not None:
            row["leadScore"] = score_of(email)
        if people[email].get("engagementScore") is not None:
            row["engagementScore"] = people[email]["engagementScore"]
        ranking.append(row)
    rankings[name] = ranking

for key in ("GET /sendgrid/campaign-matrix",):
    for c in sendgrid[key]["campaigns"]:
        if not c.get("sendAt") or (not c.get("stats") and c["name"] not in truths):
            continue
        if c["name"] in truths:
            t = truths[c["name"]]
            c["verified"] = {"opens": t["humanOpens"], "clicks": t["humanClicks"], "machine": t["machineOpens"]}
            c["stats"] = relayed(by_campaign[c["name"]])
        else:
            c.pop("verified", None)
by_id = sendgrid["GET /sendgrid/singlesends/*/stats"]["byId"]
for c in matrix:
    if c["name"] in truths and c["id"] in by_id:
        by_id[c["id"]]["stats"] = dict(c["stats"])

sendgrid["GET /engagement/campaign/truth"]["byCampaign"] = truths
sendgrid["GET /engagement/campaign/links"]["byCampaign"] = links
sendgrid["GET /engagement/campaign/timeline"]["byCampaign"] = timelines
sendgrid["GET /engagement/campaign/recipients"]["byCampaign"] = lists
sendgrid["GET /engagement/campaign/top-contacts"]["byCampaign"] = {
    n: r for n, r in rankings.items() if n != SPRING}
engagement["GET /engagement/top-contacts"]["byCampaign"][SPRING] = rankings[SPRING]

# All e-mail of the last 7 days.
recent = [(email, e) for email, rec in people.items() for e in rec.get("events", []) if ago(e["eventAt"]) <= WEEK]
sendgrid["GET /engagement/campaign/recipients"]["all"] = recipients(recent)
sendgrid["GET /sendgrid/stats"]["totals"] = relayed(recent)

# A contact page's e-mail events are the ones the engagement store holds of the person's addresses:
# the pages hold none of their own beside them.
dossiers = load("60_people.json")
for page in dossiers["GET /contacts/person/by-address"].values():
    if page.get("events"):
        page["events"] = []
save("60_people.json", dossiers)
save("90_engagement.json", engagement)
save("85_sendgrid.json", sendgrid)
