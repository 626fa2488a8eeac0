#!/usr/bin/python3
"""Rewrites the fixed calendar dates of the seed's recent history (deals, leads, activities on
deals, engagement events, campaigns, imports, enquiries, suggestions, people's timelines) as dates
relative to the day the trial backend starts ("@today-14T09:00:00Z"), so a fresh stack always
looks current. Each file is read against the day its story was written for, so every date keeps
its distance from the others and the story's order stays as it was. Register facts (incorporation,
accounts periods, officers, filings) and the watch list keep their calendar dates.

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


def relative(m, story):
    days = (datetime.date(int(m[3]), int(m[4]), int(m[5])) - story).days
    return '"%s"%s"@today%s%s"' % (m[1], m[2], "" if days == 0 else "%+d" % days, m[6] or "")


# The files are edited as text, so hand-written ones keep their layout.
for name, (story, keys) in FILES.items():
    path = os.path.join(SEED, name)
    with open(path, encoding="utf-8") as f:
        text = f.read()
    keyed = re.compile(r'"(%s)"(\s*:\s*)"(\d{4})-(\d{2})-(\d{2})(T[^"]*)?"' % "|".join(sorted(keys)))
    with open(path, "w", encoding="utf-8") as f:
        f.write(keyed.sub(lambda m: relative(m, story), text))
