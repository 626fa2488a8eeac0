#!/usr/bin/python3
"""Rewrites the fixed calendar dates of the seed's recent history (deals, leads, activities on
deals, engagement events, campaigns, imports, enquiries, suggestions, people's timelines) as dates
relative to the moment the trial backend starts, so a fresh stack always looks current. Each file
is read against the day its story was written for, so every date keeps its distance from the others
and the story's order stays as it was. A moment (a date with its time) becomes its distance before
the start ("@now-14d2h25m"), measured from the story's latest moment (STORY_NOW), so nothing that
already happened reads as later than the clock, whatever the hour the stack starts; a bare day
becomes a day from the start's ("@today-14"). Register facts (incorporation, accounts periods,
officers, filings) and the watch list keep their calendar dates.

Run after any make_*.py that rewrites one of these files; dates already relative are left alone.
"""

import datetime
import json
import os
import re

SEED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "seed")

# File → (the day its story was written for, the keys whose dates are recent history).
STORY_2026 = datetime.date(2026, 12, 16)
STORY_2025 = datetime.date(2025, 3, 19)
# The campaigns were sent before the engagement events the contacts hold of them (90_engagement.json,
# whose first Spring Newsletter event is 28 days before its story's day).
STORY_SENDS = datetime.date(2025, 4, 3)
FILES = {
    "10_shell.json": (STORY_2026, {"at"}),
    "20_settings.json": (STORY_2026, {"updatedAt", "raisedAt", "decidedAt", "releasedAt"}),
    "50_leads.json": (STORY_2026, {"createdAt", "updatedAt"}),
    "60_people.json": (STORY_2025, {"eventAt", "updatedAt", "addedAt", "firstSeen", "lastSeen", "suppressedAt",
                                    "uploadedAt", "closedAt", "activityAt", "unsubbedAt"}),
    "70_pipeline.json": (STORY_2026, {"createdAt", "updatedAt", "nextActivityAt", "expectedClose", "closedAt",
                                      "activityAt", "dueAt"}),
    "75_import_finished.json": (STORY_2025, {"startedAt", "updatedAt", "processed_at", "hunter_looked_up_at"}),
    "80_person_import.json": (STORY_2025, {"uploadedAt", "updatedAt", "processedAt"}),
    "85_sendgrid.json": (STORY_SENDS, {"sendAt", "bucket", "firstAt", "lastAt"}),
    "90_engagement.json": (STORY_2026, {"lastEngagedAt", "eventAt"}),
    "96_admin_tools.json": (STORY_2026, {"updatedAt", "at", "receivedDateTime"}),
}


# Days something is due by, which stay ahead of the reader: read from the start's day.
DUE = {"nextActivityAt", "expectedClose", "dueAt"}
# The latest moment of every story, read from the start's day: it is the start itself.
STORY_NOW = datetime.timedelta(days=1, hours=9)


def relative(m, story):
    days = (datetime.date(int(m[3]), int(m[4]), int(m[5])) - story).days
    return '"%s"%s"@today%s%s"' % (m[1], m[2], "" if days == 0 else "%+d" % days, m[6] or "")


def before_start(m):
    at = datetime.timedelta(days=int(m[3] or 0), hours=int(m[4]), minutes=int(m[5]), seconds=int(m[6]))
    if m[7] and m[7] != "Z":
        sign = 1 if m[7][0] == "+" else -1
        at -= sign * datetime.timedelta(hours=int(m[7][1:3]), minutes=int(m[7][-2:]))
    ago = STORY_NOW - at
    if ago < datetime.timedelta(0):
        raise SystemExit("%s is later than the story's latest moment" % m[0])
    minutes = ago.seconds // 60
    text = "".join("%d%s" % (n, unit) for n, unit in ((ago.days, "d"), (minutes // 60, "h"), (minutes % 60, "m")) if n)
    return '"%s"%s"@now%s"' % (m[1], m[2], "-" + text if text else "")


# The files are edited as text, so hand-written ones keep their layout.
for name, (story, keys) in FILES.items():
    path = os.path.join(SEED, name)
    with open(path, encoding="utf-8") as f:
        text = f.read()
    keyed = re.compile(r'"(%s)"(\s*:\s*)"(\d{4})-(\d{2})-(\d{2})(T[^"]*)?"' % "|".join(sorted(keys)))
    text = keyed.sub(lambda m: relative(m, story), text)
    happened = "|".join(sorted(keys - DUE))
    moment = re.compile(r'"(%s)"(\s*:\s*)"@today([+-]\d+)?T(\d{2}):(\d{2}):(\d{2})(?:\.\d+)?(Z|[+-]\d{2}:\d{2})?"' % happened)
    text = moment.sub(before_start, text)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
